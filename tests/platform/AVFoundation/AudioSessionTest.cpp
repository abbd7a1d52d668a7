// The shared audio session: category and activation (with the forced
// failures the recorder and the player must survive), the output route,
// and the notifications posted from other threads.
#include "AVFoundation/AudioSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "AudioToolbox/PcmSource.h"
#include "Foundation/NSNotificationCenter.h"
#include "Testing/Harness.h"

namespace {

namespace pt = platform::testing;

// Exercises the shared AVAudioSession through tables of category, activation, route and
// notification cases, with hooks in platform::testing that force failures, change the hardware
// state or post notifications. The tests use one session object, so each table test first puts it
// into a known state, then arms any hook, then makes the call it is about. That order matters,
// because a forced failure is spent on the next matching call. After a refusal the tests check
// both the error and that the earlier state survived.
class AudioSessionTest : public ::testing::Test {
  protected:
    pt::Harness harness;
    // Fetched after the harness is built, since members are initialised in the order they are
    // declared.
    Ref<AVAudioSession> session = AVAudioSession::sharedInstance();
};

struct CategoryCase {
    const char* name;
    // May be empty. It runs after the starting category is set, just before the call being tested.
    std::function<void()> arrange;
    std::string category;
    AVAudioSessionCategoryOptions options;
    bool ok;
    int64_t code;               // when !ok
    std::string categoryAfter;  // what the session reports afterwards
};

class CategoryTable : public AudioSessionTest,
                      public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryTable, SetsOrRefusesLeavingTheOldCategory) {
    const auto& c = GetParam();
    // No row asks for Ambient, so finding it afterwards proves that the old category was kept.
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryAmbient));
    // Arming a failure before the line above would spend it on the Ambient call instead.
    if (c.arrange) c.arrange();
    NSError error;
    EXPECT_EQ(session->setCategory(c.category, c.options, &error), c.ok);
    if (!c.ok) {
        EXPECT_EQ(error.domain, NSOSStatusErrorDomain);
        EXPECT_EQ(error.code, c.code);
    }
    EXPECT_EQ(session->category(), c.categoryAfter);
    // A forced failure is used up by the call that failed.
    EXPECT_TRUE(session->setCategory(AVAudioSessionCategoryPlayback));
}

// A forced failure reports the incompatible-category code unless the hook is given another, as
// with -50. An unknown name, and the speaker option without a recording category, are both refused
// as bad parameters.
const CategoryCase kCategoryCases[] = {
    {"Playback", nullptr, AVAudioSessionCategoryPlayback, 0, true, 0,
     AVAudioSessionCategoryPlayback},
    {"PlaybackDucking", nullptr, AVAudioSessionCategoryPlayback,
     AVAudioSessionCategoryOptionDuckOthers, true, 0, AVAudioSessionCategoryPlayback},
    {"PlayAndRecordToSpeaker", nullptr, AVAudioSessionCategoryPlayAndRecord,
     AVAudioSessionCategoryOptionDefaultToSpeaker, true, 0, AVAudioSessionCategoryPlayAndRecord},
    {"ForcedFailure", [] { pt::failNextSetCategory(); }, AVAudioSessionCategoryPlayAndRecord, 0,
     false, AVAudioSessionErrorCodeIncompatibleCategory, AVAudioSessionCategoryAmbient},
    {"ForcedFailureWithCode", [] { pt::failNextSetCategory(-50); }, AVAudioSessionCategoryPlayback,
     0, false, -50, AVAudioSessionCategoryAmbient},
    {"UnknownCategory", nullptr, "AVAudioSessionCategoryLoud", 0, false,
     AVAudioSessionErrorCodeBadParam, AVAudioSessionCategoryAmbient},
    {"SpeakerOptionWithoutRecording", nullptr, AVAudioSessionCategoryPlayback,
     AVAudioSessionCategoryOptionDefaultToSpeaker, false, AVAudioSessionErrorCodeBadParam,
     AVAudioSessionCategoryAmbient},
};

INSTANTIATE_TEST_SUITE_P(Audio, CategoryTable, ::testing::ValuesIn(kCategoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ActivationCase {
    const char* name;
    bool failFirst;
    bool activate;
    AVAudioSessionSetActiveOptions options;
    // The state right after the first attempt. When that attempt fails, it is the opposite of
    // activate.
    bool activeAfter;
};

class ActivationTable : public AudioSessionTest,
                        public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTable, ActivatesOrKeepsTheOldState) {
    const auto& c = GetParam();
    // Starts from the opposite state, so the call below is a real change and a failed one shows as
    // no change. DeactivateFails goes active, is refused and stays active, then goes inactive on
    // the second try.
    ASSERT_TRUE(session->setActive(!c.activate));
    // Must follow the call above, which would otherwise use up the failure.
    if (c.failFirst) pt::failNextSetActive();
    NSError error;
    // The result tells whether the call worked, not whether the session is active: a successful
    // deactivation also returns true.
    EXPECT_EQ(session->setActive(c.activate, c.options, &error), !c.failFirst);
    if (c.failFirst) {
        EXPECT_EQ(error.code, AVAudioSessionErrorCodeCannotInterruptOthers);
    }
    EXPECT_EQ(pt::isAudioSessionActive(), c.activeAfter);
    // The same request again without options. It must succeed, since the failure applied to one
    // call only.
    EXPECT_TRUE(session->setActive(c.activate));
    EXPECT_EQ(pt::isAudioSessionActive(), c.activate);
}

const ActivationCase kActivationCases[] = {
    {"Activate", false, true, 0, true},
    {"DeactivateNotifyingOthers", false, false,
     AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation, false},
    {"ActivateFails", true, true, 0, false},
    {"DeactivateFails", true, false, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Audio, ActivationTable, ::testing::ValuesIn(kActivationCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RouteCase {
    const char* name;
    const char* category;
    AVAudioSessionCategoryOptions options;
    AVAudioSessionPortOverride portOverride;
    const char* output;
};

class RouteTable : public AudioSessionTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTable, OutputFollowsCategoryAndOverride) {
    const auto& c = GetParam();
    ASSERT_TRUE(session->setCategory(c.category, c.options));
    // Has to come after setCategory, because setting a category drops the override.
    ASSERT_TRUE(session->overrideOutputAudioPort(c.portOverride));
    const auto route = session->currentRoute();
    ASSERT_EQ(route.outputs.size(), 1u);
    EXPECT_EQ(route.outputs[0].portType, c.output);
}

// Only PlayAndRecord plays at the ear by default. Either the override or the default-to-speaker
// option moves it to the speaker, and the other categories shown use the speaker anyway.
const RouteCase kRouteCases[] = {
    {"SoloAmbient", AVAudioSessionCategorySoloAmbient, 0, AVAudioSessionPortOverrideNone,
     AVAudioSessionPortBuiltInSpeaker},
    {"Playback", AVAudioSessionCategoryPlayback, 0, AVAudioSessionPortOverrideNone,
     AVAudioSessionPortBuiltInSpeaker},
    {"PlayAndRecordAtTheEar", AVAudioSessionCategoryPlayAndRecord, 0,
     AVAudioSessionPortOverrideNone, AVAudioSessionPortBuiltInReceiver},
    {"PlayAndRecordOverriddenToSpeaker", AVAudioSessionCategoryPlayAndRecord, 0,
     AVAudioSessionPortOverrideSpeaker, AVAudioSessionPortBuiltInSpeaker},
    {"PlayAndRecordSpeakerByDefault", AVAudioSessionCategoryPlayAndRecord,
     AVAudioSessionCategoryOptionDefaultToSpeaker, AVAudioSessionPortOverrideNone,
     AVAudioSessionPortBuiltInSpeaker},
};

INSTANTIATE_TEST_SUITE_P(Audio, RouteTable, ::testing::ValuesIn(kRouteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSessionTest, NewCategoryDropsTheSpeakerOverride) {
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryPlayAndRecord));
    ASSERT_TRUE(session->overrideOutputAudioPort(AVAudioSessionPortOverrideSpeaker));
    // Setting the very same category again is enough to clear the override, so sound returns to
    // the receiver.
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryPlayAndRecord));
    EXPECT_EQ(session->currentRoute().outputs.at(0).portType, AVAudioSessionPortBuiltInReceiver);
    NSError error;
    // A value that is no known override is refused as a bad parameter.
    EXPECT_FALSE(session->overrideOutputAudioPort(12345, &error));
    EXPECT_EQ(error.code, AVAudioSessionErrorCodeBadParam);
}

TEST_F(AudioSessionTest, InputVolumeAndPermissionFollowTheHooks) {
    // The level a test starts with before any hook has changed it.
    EXPECT_FLOAT_EQ(session->outputVolume(), 0.5f);
    pt::setOutputVolume(0.25f);
    EXPECT_FLOAT_EQ(session->outputVolume(), 0.25f);
    // Out of range on purpose: the session reports 3.0 as the maximum, 1.0.
    pt::setOutputVolume(3.0f);
    EXPECT_FLOAT_EQ(session->outputVolume(), 1.0f);

    EXPECT_TRUE(session->isInputAvailable());
    // Without a capture source there is no input, and even a recording category then lists none in
    // its route.
    platform::audio::setCaptureSource(nullptr);
    EXPECT_FALSE(session->isInputAvailable());
    ASSERT_TRUE(session->setCategory(AVAudioSessionCategoryPlayAndRecord));
    EXPECT_TRUE(session->currentRoute().inputs.empty());

    EXPECT_EQ(session->recordPermission(), AVAudioSessionRecordPermissionGranted);
    pt::setRecordPermission(AVAudioSessionRecordPermissionDenied);
    // Optional, so that no answer yet differs from a refusal. The callback writes to it by
    // reference, so it has to run before this test returns.
    std::optional<bool> answer;
    session->requestRecordPermission([&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer.has_value()) << "answers later, on the main queue";
    // The pending answer is delivered here, on the test's own thread.
    pt::runUntilIdle();
    EXPECT_EQ(answer, false);
}

struct NotificationCase {
    const char* name;
    std::function<void()> post;
    const char* notification;
    // Compared as a whole, so an extra key fails as much as a missing one. The start of an
    // interruption carries no option key.
    JsonValue userInfo;
    bool activeAfter;
};

class NotificationTable : public AudioSessionTest,
                          public ::testing::WithParamInterface<NotificationCase> {};

// Posted from another thread, as the phone posts them; the object is the
// shared session so observers that filter on it hear them.
TEST_P(NotificationTable, PostsFromTheCallingThreadWithTheSessionAsObject) {
    const auto& c = GetParam();
    ASSERT_TRUE(session->setActive(true));
    std::vector<NSNotification> seen;
    // The observer fills the list on the posting thread while the test reads it from its own, so
    // both take the lock.
    std::mutex mutex;
    // A null queue makes the observer run on the posting thread as part of the post. That is why
    // joining the thread is enough below and no main queue has to be run.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        c.notification, session, nullptr, [&](const NSNotification& n) {
            std::lock_guard lock(mutex);
            seen.push_back(n);
        });
    std::thread poster(c.post);
    poster.join();
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].userInfo, c.userInfo);
    EXPECT_EQ(seen[0].objectRef(), session);
    // The session was active beforehand. Only the start of an interruption turns it off; the other
    // rows leave it on.
    EXPECT_EQ(pt::isAudioSessionActive(), c.activeAfter);
}

// The type is 1 when an interruption begins and 0 when it ends. At the end the option is 1 if
// playback should resume and 0 if not.
const NotificationCase kNotificationCases[] = {
    {"InterruptionBegan",
     [] { pt::postInterruption(true); },
     AVAudioSessionInterruptionNotification,
     {{AVAudioSessionInterruptionTypeKey, 1}},
     false},
    {"InterruptionEndedResume",
     [] { pt::postInterruption(false, true); },
     AVAudioSessionInterruptionNotification,
     {{AVAudioSessionInterruptionTypeKey, 0}, {AVAudioSessionInterruptionOptionKey, 1}},
     true},
    {"InterruptionEnded",
     [] { pt::postInterruption(false, false); },
     AVAudioSessionInterruptionNotification,
     {{AVAudioSessionInterruptionTypeKey, 0}, {AVAudioSessionInterruptionOptionKey, 0}},
     true},
    {"NewDevice",
     [] { pt::postRouteChange(AVAudioSessionRouteChangeReasonNewDeviceAvailable); },
     AVAudioSessionRouteChangeNotification,
     {{AVAudioSessionRouteChangeReasonKey, 1}},
     true},
    {"OldDeviceGone",
     [] { pt::postRouteChange(AVAudioSessionRouteChangeReasonOldDeviceUnavailable); },
     AVAudioSessionRouteChangeNotification,
     {{AVAudioSessionRouteChangeReasonKey, 2}},
     true},
};

INSTANTIATE_TEST_SUITE_P(Audio, NotificationTable, ::testing::ValuesIn(kNotificationCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
