// The commands screens share: forcing the network state, reading the
// pasteboard, the switch and image facts of the dump, and the virtual
// clock's advance moving recording and playing along with it.
#include "Automation/ControlCommands.h"

#include <atomic>
#include <mutex>

#include "AVFoundation/AudioPlayer.h"
#include "AudioToolbox/AudioQueue.h"
#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/PcmSource.h"
#include "AudioToolbox/WavCodec.h"
#include "Automation/TreeDump.h"
#include "Core/Json.h"
#include "DrivingTestSupport.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextField.h"

using namespace drivingtest;

namespace {

// Hands the command over as text and parses the text that comes back, without a socket in between.
// The command has been carried out by the time this returns, so a test can check its effects
// directly.
JsonValue run(const JsonValue& command) {
    return JsonValue::parse(automation::runControlCommand(command.dump()));
}

class ControlCommandsTest : public DrivingTest {};

// What a reachability target reports, as the app's network watches read it.
SCNetworkReachabilityFlags flagsSeen() {
    auto target = SCNetworkReachabilityCreateWithName(nullptr, "127.0.0.1");
    SCNetworkReachabilityFlags flags = 0;
    EXPECT_TRUE(SCNetworkReachabilityGetFlags(target, &flags));
    return flags;
}

TEST_F(ControlCommandsTest, NetworkForcesWhatEveryWatchSees) {
    struct Row {
        const char* state;
        bool reachable, wwan;
    };
    // Mobile counts as reachable and carries the WWAN flag as well, so only the two flags together
    // tell the three states apart.
    const Row rows[] = {{"offline", false, false}, {"mobile", true, true}, {"online", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(run({{"cmd", "network"}, {"state", row.state}}),
                  (JsonValue{{"ok", true}, {"state", row.state}}));
        // Read through a target created after the command, which shows that the forced state also
        // holds for targets that did not exist when it was set.
        const auto flags = flagsSeen();
        EXPECT_EQ(bool(flags & kSCNetworkReachabilityFlagsReachable), row.reachable);
        EXPECT_EQ(bool(flags & kSCNetworkReachabilityFlagsIsWWAN), row.wwan);
        EXPECT_EQ(run({{"cmd", "network"}}), (JsonValue{{"ok", true}, {"state", row.state}}))
            << "without a state it tells the state";
    }
    EXPECT_EQ(
        run({{"cmd", "network"}, {"state", "wifi"}}),
        JsonValue::parse(R"({"ok":false,"error":"\"state\" must be online, offline or mobile"})"));

    // A scheduled watch hears of the change on the next turn.
    auto target = SCNetworkReachabilityCreateWithName(nullptr, "example.test");
    // Static because a lambda passed as a plain function pointer cannot capture locals. Statics
    // outlive the test body, so the count is set back before use.
    static std::atomic<int> calls{0};
    static std::atomic<SCNetworkReachabilityFlags> last{0};
    calls = 0;
    ASSERT_TRUE(SCNetworkReachabilitySetCallback(
        target,
        [](SCNetworkReachabilityRef, SCNetworkReachabilityFlags flags, void*) {
            ++calls;
            last = flags;
        },
        nullptr));
    ASSERT_TRUE(
        SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(), "default"));
    // Scheduling may itself bring a first call. That is drained here and the count zeroed, so the
    // 1 expected below belongs to the change to offline alone.
    platform::testing::runUntilIdle();
    calls = 0;
    run({{"cmd", "network"}, {"state", "offline"}});
    platform::testing::runUntilIdle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(last.load() & kSCNetworkReachabilityFlagsReachable);
    SCNetworkReachabilityUnscheduleFromRunLoop(target, NSRunLoop::mainRunLoop(), "default");
}

// Writes what was pressed into one list.
class InputViewPresses : public NSObject {
    PF_CLASS(InputViewPresses, NSObject)
  public:
    std::vector<std::string> log;
    void emoji() { log.push_back("emoji"); }
    void under() { log.push_back("under"); }
};

TEST_F(ControlCommandsTest, PointTapReachesTheInputViewAboveTheKeyWindow) {
    auto presses = alloc<InputViewPresses>();
    // A button under the whole key window: a touch the keyboard does not
    // take lands here.
    auto under = add<UIButton>(window, window->bounds(), "under");
    under->addTarget(presses, &InputViewPresses::under, UIControlEvents::TouchUpInside);
    auto field = add<UITextField>(window, CGRectMake(10, 10, 200, 30), "field");
    auto panel = alloc<UIView>();
    panel->initWithFrame(CGRectMake(0, 0, 320, 200));
    auto emoji = add<UIButton>(panel, CGRectMake(20, 20, 44, 44), "emoji");
    emoji->addTarget(presses, &InputViewPresses::emoji, UIControlEvents::TouchUpInside);
    // The panel takes the place of the normal keys, so it is set before the field becomes first
    // responder and brings the keyboard window up.
    field->setInputView(panel);
    ASSERT_TRUE(field->becomeFirstResponder());
    platform::testing::runUntilIdle();
    auto keyboard = platform::Keyboard::current().window();
    ASSERT_TRUE(keyboard && !keyboard->isHidden());

    // The button's centre in the key window's coordinates (the keyboard
    // sits at the screen's bottom, which may lie past the key window).
    const CGPoint inKeyboard = emoji->convertPointToView(CGPointMake(22, 22), nullptr);
    const CGRect k = keyboard->frame(), w = window->frame();
    // The button's centre, (22,22) in its own 44 by 44 bounds, lies at (42,42) in the panel.
    // Adding the keyboard window's origin gives screen coordinates, and taking off the key
    // window's origin gives the coordinates the tap command expects.
    const JsonValue onEmoji = {k.origin.x + inKeyboard.x - w.origin.x,
                               k.origin.y + inKeyboard.y - w.origin.y};
    EXPECT_EQ(run({{"cmd", "tap"}, {"point", onEmoji}}), JsonValue::parse(R"({"ok":true})"));
    // The button beneath fills the whole key window, so an exact match also proves that the touch
    // did not reach both windows.
    EXPECT_EQ(presses->log, (std::vector<std::string>{"emoji"}));

    // Above the keyboard the key window still takes the touch.
    presses->log.clear();
    // The point is clear of the text field, which ends at y 40, so the button beneath is what it
    // hits.
    run({{"cmd", "tap"}, {"point", {100, 100}}});
    EXPECT_EQ(presses->log, (std::vector<std::string>{"under"}));

    // Once the keyboard is down, nothing of it takes touches any more.
    presses->log.clear();
    field->resignFirstResponder();
    platform::testing::runUntilIdle();
    run({{"cmd", "tap"}, {"point", onEmoji}});
    // Only the absence of the emoji press is checked: the same point may now hit the button
    // beneath or lie outside the key window, and either is fine.
    EXPECT_TRUE(std::find(presses->log.begin(), presses->log.end(), "emoji") == presses->log.end());
}

TEST_F(ControlCommandsTest, PasteboardTellsWhatTheAppCopied) {
    // With nothing copied the reply holds null, which a client can tell from a copied empty
    // string.
    EXPECT_EQ(run({{"cmd", "pasteboard"}}), JsonValue::parse(R"({"ok":true,"string":null})"));
    UIPasteboard::generalPasteboard()->setString("复制的消息 👍");
    EXPECT_EQ(run({{"cmd", "pasteboard"}}), (JsonValue{{"ok", true}, {"string", "复制的消息 👍"}}));
}

TEST_F(ControlCommandsTest, DumpShowsSwitchesAndTheNamesOfImages) {
    auto on = add<UISwitch>(window, CGRectMake(10, 10, 51, 31), "on");
    on->setOn(true);
    auto off = add<UISwitch>(window, CGRectMake(10, 50, 51, 31), "off");
    auto named = UIImage::imageNamed("network_error");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name(), "network_error");
    EXPECT_EQ(named->resizableImageWithCapInsets({2, 2, 2, 2})->name(), "network_error")
        << "a derived image keeps the name";
    auto picture = add<UIImageView>(window, CGRectMake(10, 90, 40, 40), "picture");
    picture->setImage(named);
    auto drawn = add<UIImageView>(window, CGRectMake(60, 90, 40, 40), "drawn");
    // An image rebuilt from the bare bitmap no longer knows its name, which gives the table below
    // a view whose line must show no image at all.
    drawn->setImage(UIImage::imageWithCGImage(named->CGImage()));
    auto button = add<UIButton>(window, CGRectMake(10, 140, 60, 40), "button");
    button->setImage(UIImage::imageNamed("icon_bt_default"), UIControlState::Normal);
    button->setBackgroundImage(named, UIControlState::Normal);
    window->layoutIfNeeded();

    automation::DumpOptions options;
    struct Row {
        // The first text must appear in the view's line and the second must not. An empty first
        // text is found in any line, and an empty second one is skipped, so a row can check just
        // one side.
        Ref<UIView> view;
        std::string shows, lacks;
    };
    const Row rows[] = {
        {on, " on=1", " on=0"},
        {off, " on=0", " on=1"},
        {picture, " image=\"network_error\"", "bgimage"},
        {drawn, "", "image="},
        {button, " image=\"icon_bt_default\" bgimage=\"network_error\"", ""},
    };
    for (const auto& row : rows) {
        // With the view as root, the first line of the dump describes the view itself. Cutting
        // there keeps lines of its subviews, such as those inside a button, from satisfying or
        // spoiling the check.
        options.root = row.view;
        const std::string dump = automation::dumpTree(options);
        const std::string first = dump.substr(0, dump.find('\n'));
        SCOPED_TRACE(first);
        EXPECT_NE(first.find(row.shows), std::string::npos);
        if (!row.lacks.empty()) {
            EXPECT_EQ(first.find(row.lacks), std::string::npos);
        }
    }

    // The replies of find and wait say the same.
    const JsonValue found = run({{"cmd", "find"}, {"className", "UISwitch"}});
    // The views come in the order they were added to the window, so the switch that is on is
    // first.
    ASSERT_EQ(found["views"].size(), 2u) << found;
    EXPECT_EQ(found["views"][0]["on"], true);
    EXPECT_EQ(found["views"][1]["on"], false);
    EXPECT_EQ(run({{"cmd", "wait"}, {"id", "picture"}})["view"]["image"], "network_error");
}

// Counts what the recording queue delivers, putting each buffer back.
struct Recorded {
    // Guards the count, which the queue's callback changes and the test body reads.
    std::mutex mutex;
    int buffers = 0;
};

void recorded(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer, const AudioTimeStamp*,
              UInt32, const AudioStreamPacketDescription*) {
    auto* r = static_cast<Recorded*>(user);
    {
        std::lock_guard lock(r->mutex);
        ++r->buffers;
    }
    // Without this the recording would stop after the three buffers it starts with. The lock is
    // already released here, so the queue is not called while it is held.
    AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
}

// Counts the frames the player hands on.
class CountingSink : public platform::audio::AudioSink {
  public:
    // Shared by all streams of this sink: each stream only keeps a pointer to it, so the sink has
    // to outlive the streams it opened.
    std::atomic<size_t> frames{0};
    std::unique_ptr<platform::audio::AudioSinkStream> open(int, int) override {
        struct Stream : platform::audio::AudioSinkStream {
            std::atomic<size_t>* frames;
            void write(const int16_t*, size_t n) override { *frames += n; }
        };
        auto s = std::make_unique<Stream>();
        s->frames = &frames;
        return s;
    }
};

TEST_F(ControlCommandsTest, AdvanceMovesRecordingAndPlayingWithTheClock) {
    // The sine source and the counting sink are set before the queue and the player are started,
    // so both run on them from the beginning.
    platform::audio::setCaptureSource(std::make_shared<platform::audio::SineSource>(440));
    auto sink = std::make_shared<CountingSink>();
    platform::audio::setAudioSink(sink);

    // Recording: 8 kHz mono in buffers of a tenth of a second.
    AudioStreamBasicDescription format;
    format.mSampleRate = 8000;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    format.mBytesPerPacket = 2;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 2;
    format.mChannelsPerFrame = 1;
    format.mBitsPerChannel = 16;
    Recorded recording;
    AudioQueueRef queue = nullptr;
    ASSERT_EQ(AudioQueueNewInput(&format, recorded, &recording, nullptr, nullptr, 0, &queue),
              noErr);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBufferRef b = nullptr;
        // 1600 bytes are 800 frames of 2 bytes, which is 0.1 s at 8000 frames a second.
        ASSERT_EQ(AudioQueueAllocateBuffer(queue, 1600, &b), noErr);
        ASSERT_EQ(AudioQueueEnqueueBuffer(queue, b, 0, nullptr), noErr);
    }
    ASSERT_EQ(AudioQueueStart(queue, nullptr), noErr);

    // Playing: a two-second clip at 8 kHz.
    platform::audio::PcmBuffer clip;
    clip.sampleRate = 8000;
    clip.channels = 1;
    // 16000 mono samples at 8000 a second make the two seconds; the sample value does not matter,
    // as the sink only counts.
    clip.samples.assign(16000, 1000);
    const auto wav = platform::audio::encodeWAV(clip);
    auto player = AVAudioPlayer::initWithData(NSData(wav.data(), wav.size()));
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->play());

    // Half a second fills 0.5 / 0.1 = 5 buffers and plays 0.5 × 8000 = 4000 frames. Both are
    // checked right after the command, so the work has to be done before its reply.
    EXPECT_EQ(run({{"cmd", "advance"}, {"seconds", 0.5}})["ok"], true);
    {
        std::lock_guard lock(recording.mutex);
        EXPECT_EQ(recording.buffers, 5) << "one buffer each tenth of a second";
    }
    EXPECT_EQ(sink->frames.load(), 4000u) << "half a second of the clip played";
    EXPECT_TRUE(player->isPlaying());

    // The clock now stands 2.5 s after the start: 25 buffers in all, while the clip ended at 2 s
    // and stays at its 16000 frames.
    EXPECT_EQ(run({{"cmd", "advance"}, {"seconds", 2}})["ok"], true);
    {
        std::lock_guard lock(recording.mutex);
        EXPECT_EQ(recording.buffers, 25);
    }
    EXPECT_EQ(sink->frames.load(), 16000u);
    EXPECT_FALSE(player->isPlaying());

    // The queue holds a pointer to the local record, so it is disposed of, at once and not after
    // draining, before that record goes out of scope.
    ASSERT_EQ(AudioQueueDispose(queue, true), noErr);
    EXPECT_EQ(run({{"cmd", "advance"}, {"seconds", 1}})["ok"], true) << "nothing follows any more";
    std::lock_guard lock(recording.mutex);
    // Still the count from before the disposal, though the clock moved on by the time of ten more
    // buffers.
    EXPECT_EQ(recording.buffers, 25);
}

}  // namespace
