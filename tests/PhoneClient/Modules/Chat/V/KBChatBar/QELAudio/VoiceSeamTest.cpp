// The seam with the chat screen, driven by a small stand-in for its voice
// glue: touch the voice button (overlay, then recorder), let time pass on
// the virtual clock, tap "发送" or "取消", and play the clip that came out.
#include <gtest/gtest.h>

#include <filesystem>

#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/PcmSource.h"
#include "Automation/ClockPump.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELChatRecordProgressHUD.h"
#include "UIKit/UIButton.h"
#include "app/Base/ZVAppHooks.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using HUD = QELChatRecordProgressHUD;

// What the chat screen does with the overlay and the recorder: send and
// cancel stop the recorder; the finish turns a long enough file into a voice
// message and deletes anything else.
struct ChatVoiceGlue {
    Ref<QELAudioRecorder> recorder = alloc<QELAudioRecorder>();
    // Both overlay callbacks set this just before they stop the recorder, and the finish block
    // reads it and then resets it. When the recording ends by itself, nobody has set it, so it is
    // still false and the clip counts as one to send.
    bool cancel = false;
    std::vector<Ref<KBChatBaseMessage>> sent;
    std::vector<std::string> deleted;

    ChatVoiceGlue() {
        recorder->setEncoderType(QELAudioRecorder::kMP3);
        recorder->setMaxSeconds(60);
        // The block keeps a raw pointer to this glue, so the glue must not be copied or moved once
        // it is built.
        recorder->recordFinishBlock = [this](QELAudioRecorder& r) {
            const std::string path = r.filePath() + "/" + r.filename();
            if (cancel) {
                HUD::dismissWithMessage("已取消录音");
                deleted.push_back(path);
                fs::remove(path);  // tolerates a file already gone
            } else if (HUD::seconds() > 1) {
                // The overlay's count decides whether a take is long enough, while the length put
                // into the message below comes from the recorder.
                HUD::dismissWithProgressState(0);
                auto m = alloc<KBChatBaseMessage>();
                m->localaddress = path;
                // The cast drops any fraction: about 3.1 s pass before the send tap in the first
                // test, and it expects 3.
                m->voiceLength = int64_t(r.seconds());
                sent.push_back(m);
            } else {
                HUD::dismissWithMessage("录音时间太短");
                deleted.push_back(path);
                fs::remove(path);
            }
            // Without this reset, a take that ends at the time limit after a cancelled one would
            // be thrown away too.
            cancel = false;
        };
        recorder->recordErrorBlock = [](QELAudioRecorder&, const NSError&) {
            HUD::dismissWithProgressState(1);
        };
    }
    void touchVoiceButton() {
        // Both callbacks set the flag before stopRecording, because the finish block that reads it
        // runs as a result of the stop.
        HUD::showforSend(
            [this] {
                cancel = false;
                recorder->stopRecording();
            },
            [this] {
                cancel = true;
                recorder->stopRecording();
            });
        recorder->startRecording();
    }
};

class VoiceSeamTest : public chatbartest::ChatBarTest {
  protected:
    void SetUp() override {
        ChatBarTest::SetUp();
        // The setting is global and one test below switches it off, so it is put back before each
        // test.
        ZVAppHooks::setHaveInternet(true);
        // A generated tone stands in for the microphone.
        platform::audio::setCaptureSource(std::make_shared<platform::audio::SineSource>(440, 0.5));
        sink = std::make_shared<platform::audio::WavFileSink>();
        platform::audio::setAudioSink(sink);
    }
    void pass(double seconds) { automation::advanceVirtual(seconds); }
    void tap(const Ref<UIView>& view) {
        finger.tap(centerOf(view));
        pt::runUntilIdle();
    }
    size_t recordings() const {
        size_t n = 0;
        // With the error code, a folder that does not exist yet counts as 0 instead of throwing.
        std::error_code ec;
        for (auto it = fs::directory_iterator(QELAudioRecorder::recordingsFolder(), ec);
             !ec && it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

    ChatVoiceGlue chat;
    std::shared_ptr<platform::audio::WavFileSink> sink;
};

TEST_F(VoiceSeamTest, RecordThreeSecondsSendAndPlayItBack) {
    chat.touchVoiceButton();
    // After 0.6 s no second has come off the countdown yet, so the label shows the full 60.
    pass(0.6);
    EXPECT_EQ(HUD::sharedView()->centerLabel()->text(), "还可录音: 60秒");
    pass(2.5);
    tap(HUD::sharedView()->sendBtn());
    ASSERT_EQ(chat.sent.size(), 1u);
    EXPECT_EQ(chat.sent[0]->voiceLength, 3);
    EXPECT_EQ(HUD::sharedView()->centerLabel()->text(), "录音成功");
    pass(1.2);
    EXPECT_FALSE(HUD::sharedView()->window());

    auto player = QELAudioPlayer::playerWithAudioFile(chat.sent[0]);
    player->play();
    ASSERT_EQ(player->status(), QELAudioPlayer::kPlaying);
    // 3.5 s outlasts the clip of about three seconds, so the player has reached its end by itself
    // before stop is called.
    pass(3.5);
    EXPECT_EQ(player->status(), QELAudioPlayer::kFinished);
    player->stop();
}

TEST_F(VoiceSeamTest, TooShortAndCancelledRecordingsLeaveNoFile) {
    struct Case {
        const char* name;
        double wait;
        bool cancel;
        const char* text;
    };
    // The first case taps send after 0.6 + 0.2 = 0.8 s, which is not above one second. The second
    // waits 2.6 s, long enough to be sent, so its discard can come from the cancel flag alone.
    for (const Case c : {Case{"within the first second", 0.2, false, "录音时间太短"},
                         Case{"cancelled", 2.0, true, "已取消录音"}}) {
        SCOPED_TRACE(c.name);
        chat.touchVoiceButton();
        pass(0.6 + c.wait);
        tap(c.cancel ? HUD::sharedView()->cancelBtn() : HUD::sharedView()->sendBtn());
        EXPECT_EQ(HUD::sharedView()->centerLabel()->text(), c.text);
        EXPECT_TRUE(chat.sent.empty());
        EXPECT_EQ(recordings(), 0u);
        // Gives the overlay time to go away before the next round shows it again.
        pass(1.2);
    }
}

TEST_F(VoiceSeamTest, OfflineAtTheEndOfTheCountdownKeepsRecordingUntilSentOnline) {
    chat.touchVoiceButton();
    pass(0.6);
    ZVAppHooks::setHaveInternet(false);
    // 0.6 + 59.7 = 60.3 s have passed: the countdown shows 0, yet the recorder runs on while
    // offline.
    pass(59.7);
    EXPECT_EQ(HUD::sharedView()->centerLabel()->text(), "还可录音: 0秒");
    EXPECT_TRUE(chat.recorder->isRecording());
    EXPECT_TRUE(chat.sent.empty());
    // The writer's own limit ends the capture after 60 s and delivers it.
    pass(0.5);
    // Nobody taps here, so the clip arrives through the finish block with the cancel flag false
    // and takes the send branch.
    ASSERT_TRUE(pt::waitFor([&] { return !chat.sent.empty(); }));
    ASSERT_EQ(chat.sent.size(), 1u);
    EXPECT_EQ(chat.sent[0]->voiceLength, 60);
}

}  // namespace
