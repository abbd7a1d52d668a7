// System sounds: completion on the main thread once the sound's duration
// has passed on the virtual clock, the vibration counted, every play logged
// and sent to the sink.
#include "AudioToolbox/SystemSound.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/AudioToolbox/AudioFixtures.h"
#include "AudioToolbox/AudioSink.h"
#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Testing/Harness.h"

namespace {

namespace pt = platform::testing;

// Filled in through the void* handed over with the completion, so a record has to stay alive until
// its sound has completed or its completion is removed. The time is in seconds on the platform
// clock.
struct CompletionRecord {
    int calls = 0;
    SystemSoundID id = 0;
    bool onMain = false;
    double at = 0;
};

// Registered as the completion callback, with a CompletionRecord behind data. The thread is tested
// in here because only the callback itself can tell where it runs; the test body reads the answer
// later.
void recordCompletion(SystemSoundID id, void* data) {
    auto* r = static_cast<CompletionRecord*>(data);
    ++r->calls;
    r->id = id;
    r->onMain = platform::isMainThread();
    r->at = double(platform::clock().monotonicNs()) / 1e9;
}

// Converts the clock the same way as recordCompletion, so a start taken here can be subtracted
// from a record's time.
double now() {
    return double(platform::clock().monotonicNs()) / 1e9;
}

class SystemSoundTest : public ::testing::Test {
  protected:
    std::string fixture(const std::string& name, const audiotest::Bytes& bytes) {
        const std::string path = harness.home() + "/" + name;
        audiotest::writeFile(path, bytes);
        return path;
    }
    pt::Harness harness;
};

struct SoundCase {
    const char* name;
    const char* file;
    // Kept as a function so that the encoding runs inside the test body and not while the static
    // table is being initialized.
    std::function<audiotest::Bytes()> make;
    double seconds;
};

class SystemSoundTable : public SystemSoundTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SystemSoundTable, CompletesOnMainAfterItsDuration) {
    const auto& c = GetParam();
    auto sink = std::make_shared<platform::audio::WavFileSink>();
    // The sink is in place before anything plays, and the test keeps its own reference to ask it
    // for the written files afterwards.
    platform::audio::setAudioSink(sink);
    const std::string path = fixture(c.file, c.make());
    SystemSoundID id = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path), &id), noErr);
    CompletionRecord record;
    ASSERT_EQ(
        AudioServicesAddSystemSoundCompletion(id, nullptr, nullptr, recordCompletion, &record),
        noErr);
    // The clock does not move between this reading and the play, which is why the logged time can
    // be compared for equality below.
    const double start = now();
    // Played from a background thread; the completion still comes on main.
    std::thread([id] { AudioServicesPlaySystemSound(id); }).join();

    // The two advances stop at 0.9 and 1.1 times the nominal length. For the 1.5 second WAV that
    // is 1.35 s with no call yet and 1.65 s with exactly one; for the 0.6 second MP3 the upper
    // stop is 0.66 s, so its padding has to fit into 0.06 s.
    pt::advance(c.seconds * 0.9);
    EXPECT_EQ(record.calls, 0) << "not before the sound has ended";
    pt::advance(c.seconds * 0.2);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.id, id);
    EXPECT_TRUE(record.onMain);

    const auto log = pt::SoundLog::entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].soundID, id);
    EXPECT_EQ(log[0].file, path);
    EXPECT_DOUBLE_EQ(log[0].time, start);
    ASSERT_EQ(sink->files().size(), 1u);
    // The completion comes when the decoded sound (an MP3 with its
    // encoder's padding runs a little longer than its tone) has played.
    const auto played = audiotest::readSoundFile(sink->files()[0]);
    const double playedSeconds = double(played.frames()) / played.rate;
    // The nominal length gets a loose tolerance because a codec may pad the tone; the completion
    // time is then held to within a millisecond of the length actually written to the sink.
    EXPECT_NEAR(playedSeconds, c.seconds, 0.1);
    EXPECT_NEAR(record.at - start, playedSeconds, 0.001);
}

const SoundCase kSoundCases[] = {
    {"Mp3", "newmsg.mp3",
     [] { return audiotest::encodeMp3(audiotest::tone(880, 22050, 1, 0.6), 22050, 1); }, 0.6},
    {"Wav", "ding.wav",
     [] { return audiotest::encodeWav(audiotest::tone(880, 8000, 1, 1.5), 8000, 1); }, 1.5},
    {"Amr", "voice.amr", [] { return audiotest::encodeAmr(audiotest::tone(300, 8000, 1, 0.4)); },
     0.4},
};

// The case name becomes the suffix of the test name, so it has to be unique in the table and use
// only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Audio, SystemSoundTable, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemSoundTest, RemovedOrDisposedCompletionNeverRuns) {
    const std::string path =
        fixture("a.wav", audiotest::encodeWav(audiotest::tone(440, 8000, 1, 0.5), 8000, 1));
    SystemSoundID removed = 0, disposed = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path), &removed), noErr);
    ASSERT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path), &disposed), noErr);
    EXPECT_NE(removed, disposed);
    CompletionRecord record;
    // Both sounds report to the same record, so a single zero at the end covers the removed and
    // the disposed one.
    for (auto id : {removed, disposed})
        AudioServicesAddSystemSoundCompletion(id, nullptr, nullptr, recordCompletion, &record);
    // Both sounds are already playing when the completion is removed or the sound disposed, so
    // this covers calls that were pending and not just later plays.
    AudioServicesPlaySystemSound(removed);
    AudioServicesPlaySystemSound(disposed);
    AudioServicesRemoveSystemSoundCompletion(removed);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(disposed), noErr);
    // One second is well past the end of the half-second sound.
    pt::advance(1);
    EXPECT_EQ(record.calls, 0);
    // A disposed sound is gone: playing it does nothing.
    AudioServicesPlaySystemSound(disposed);
    // The two entries are the plays made before the disposal; the third play adds none.
    EXPECT_EQ(pt::SoundLog::entries().size(), 2u);
}

TEST_F(SystemSoundTest, VibrationIsCountedAndCompletes) {
    CompletionRecord record;
    ASSERT_EQ(AudioServicesAddSystemSoundCompletion(kSystemSoundID_Vibrate, nullptr, nullptr,
                                                    recordCompletion, &record),
              noErr);
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
    AudioServicesPlayAlertSound(kSystemSoundID_Vibrate);
    // Both ways of playing count as a vibration, and they do so at once, before the clock moves.
    // The sound log stays empty because it holds no vibrations.
    EXPECT_EQ(pt::SoundLog::vibrations(), 2);
    EXPECT_TRUE(pt::SoundLog::entries().empty());
    pt::advance(1);
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(record.id, kSystemSoundID_Vibrate);
}

struct BadSoundCase {
    const char* name;
    std::function<audiotest::Bytes()> make;  // nullptr: no file at all
};

class BadSoundTable : public SystemSoundTest, public ::testing::WithParamInterface<BadSoundCase> {};

TEST_P(BadSoundTable, IsRefusedAsUnsupported) {
    const auto& c = GetParam();
    std::string path = harness.home() + "/missing.mp3";
    // A case without a maker has an empty function, which tests false, so the path keeps pointing
    // at a file that was never written.
    if (c.make) path = fixture("sound.mp3", c.make());
    // An arbitrary value that must still be there after the refusal: a failed create leaves the
    // caller's id alone.
    SystemSoundID id = 77;
    EXPECT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path), &id),
              kAudioServicesUnsupportedPropertyError);
    EXPECT_EQ(id, 77u);
}

const BadSoundCase kBadSoundCases[] = {
    {"Missing", nullptr},
    {"Garbage", [] { return audiotest::Bytes(300, 0x42); }},
    {"Id3Only", [] { return audiotest::withId3({}); }},
};

INSTANTIATE_TEST_SUITE_P(Audio, BadSoundTable, ::testing::ValuesIn(kBadSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
