// The recording overlay: its countdown, the send and cancel closures behind
// the online check, the result texts and their fades, at 375 × 667 in a
// key window on the virtual clock, with pictures of each state.
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELChatRecordProgressHUD.h"

#include <gtest/gtest.h>

#include "Testing/Harness.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "app/Base/ZVAppHooks.h"
#include "ui/Category/UIColorHex.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/ChatBarTestSupport.h"

namespace {

namespace pt = platform::testing;
using HUD = QELChatRecordProgressHUD;

// Fixture around the one shared overlay. Its closures only count calls, so a test can tell a send
// from a cancel and notice a second one. Time moves only through the virtual clock: runUntilIdle
// lets queued work run, and advance drives the countdown and the fades.
class QELChatRecordProgressHUDTest : public chatbartest::ChatBarTest {
  protected:
    void SetUp() override {
        ChatBarTest::SetUp();
        // Set before each test, so one that ended while offline can't affect the next.
        ZVAppHooks::setHaveInternet(true);
    }
    void showCounting() {
        HUD::showforSend([this] { ++sends; }, [this] { ++cancels; });
        // The queued part of the show has to run before a test looks at the overlay or starts
        // timing it.
        pt::runUntilIdle();
    }
    void tapView(const Ref<UIView>& view) {
        finger.tap(centerOf(view));
        pt::runUntilIdle();
    }
    // A label showing `text` anywhere in the window (toasts set theirs as
    // attributed text).
    bool showsLabel(const std::string& text) const {
        // A std::function, because the lambda calls itself and needs a name to capture.
        std::function<bool(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
            // A hidden or fully transparent view rules out its whole subtree, as nothing inside it
            // can be seen. A label partway through a fade still counts.
            if (v->isHidden() || v->alpha() <= 0) return false;
            if (auto label = std::dynamic_pointer_cast<UILabel>(v);
                label && (label->text() == text ||
                          (label->attributedText() && label->attributedText()->string() == text)))
                return true;
            for (const auto& sub : v->subviews())
                if (walk(sub)) return true;
            return false;
        };
        return walk(window);
    }
    std::string centre() const { return HUD::sharedView()->centerLabel()->text(); }
    // The shared view outlives its showing, so being in a window, not existing, tells whether it
    // is up.
    bool onScreen() const { return HUD::sharedView()->window() != nullptr; }

    int sends = 0;
    int cancels = 0;
};

TEST_F(QELChatRecordProgressHUDTest, BoxButtonsAndPicturesSitWhereTheyBelong) {
    showCounting();
    pt::advance(0.6);  // faded in
    auto hud = HUD::sharedView();
    ASSERT_TRUE(onScreen());
    EXPECT_EQ(centre(), "还可录音: 60秒");
    EXPECT_TRUE(CGRectEqualToRect(hud->frame(), CGRectMake(0, 0, 375, 667)));
    // The box is 200 points square and centred: (375 - 200) / 2 = 87.5 and (667 - 200) / 2 =
    // 233.5.
    EXPECT_TRUE(
        CGRectEqualToRect(inWindow(hud->edgeImageView()), CGRectMake(87.5, 233.5, 200, 200)));
    struct Place {
        const char* name;
        Ref<UIView> view;
        CGRect frame;  // in the box
    };
    // The buttons sit symmetrically in the 200-point box: 29 points, cancel to 89, a gap of 22,
    // send from 111 to 171, then 29 points again.
    const Place places[] = {
        {"centre", hud->centerLabel(), CGRectMake(10, 22, 180, 18)},
        {"cancel", hud->cancelBtn(), CGRectMake(29, 146, 60, 30)},
        {"send", hud->sendBtn(), CGRectMake(111, 146, 60, 30)},
        {"microphone", hud->vimageView(), CGRectMake(56, 72, 55, 55)},
        {"level", hud->imageView(), CGRectMake(127, 61, 38, 75)},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(CGRectEqualToRect(p.view->frame(), p.frame));
    }
    EXPECT_EQ(hud->sendBtn()->backgroundColor(), ColorWithHexString("#37D23B"));
    EXPECT_EQ(hud->cancelBtn()->backgroundColor(), ColorWithHexString("#EE0924"));
    // Eight pictures in 0.8 seconds show each for a tenth of a second.
    EXPECT_EQ(hud->imageView()->animationImages().size(), 8u);
    EXPECT_DOUBLE_EQ(hud->imageView()->animationDuration(), 0.8);
    // The two labels lie outside the box, which clips them.
    automation::Query title;
    title.text = "录音时间";
    EXPECT_FALSE(automation::find(title));
    // Nothing under the overlay takes a touch while it shows.
    EXPECT_EQ(window->hitTest(CGPointMake(10, 10), nullptr), hud);
    EXPECT_TRUE(snapshot("record_hud_counting.png"));
}

TEST_F(QELChatRecordProgressHUDTest, CountsWholeSecondsAndSendsAtZeroWhileOnline) {
    showCounting();
    EXPECT_EQ(HUD::seconds(), 0);
    pt::advance(1);
    EXPECT_EQ(HUD::seconds(), 1);
    EXPECT_EQ(centre(), "还可录音: 59秒");
    // This brings the count to 59 with one second left, where nothing may be sent yet; the next
    // tick reaches 60 and sends.
    pt::advance(58);
    EXPECT_EQ(sends, 0);
    pt::advance(1);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(centre(), "还可录音: 0秒");
    EXPECT_FALSE(HUD::sharedView()->isCounting());
    // Further time must neither send again nor take the text below zero, since counting stopped at
    // the limit.
    pt::advance(5);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(centre(), "还可录音: 0秒");
}

// The online check guards both the button and the automatic send at zero. Failing it uses nothing
// up: the overlay stays and a later tap still sends.
TEST_F(QELChatRecordProgressHUDTest, OfflineSendShowsTheToastAndKeepsRecording) {
    showCounting();
    pt::advance(0.6);  // the fade-in takes no touches
    ZVAppHooks::setHaveInternet(false);
    tapView(HUD::sharedView()->sendBtn());
    EXPECT_EQ(sends, 0);
    pt::advance(0.3);
    EXPECT_TRUE(showsLabel("当前断网断开, 无法发送消息"));
    EXPECT_TRUE(snapshot("record_hud_offline.png"));
    // 0.6 + 0.3 + 59.4 make 60.3 seconds, just past the last tick, so the automatic send has been
    // tried and refused by now.
    pt::advance(59.4);
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(centre(), "还可录音: 0秒");
    EXPECT_TRUE(onScreen());
    // Back online, the closures are still there.
    ZVAppHooks::setHaveInternet(true);
    tapView(HUD::sharedView()->sendBtn());
    EXPECT_EQ(sends, 1);
    // A send alone doesn't dismiss the overlay or drop the closures, so cancel still answers after
    // it.
    tapView(HUD::sharedView()->cancelBtn());
    EXPECT_EQ(cancels, 1);
}

TEST_F(QELChatRecordProgressHUDTest, ResultTextsFadeForTheirTime) {
    struct Case {
        std::function<void()> dismiss;
        const char* text;
        double fade;
        const char* picture;
    };
    const Case cases[] = {
        {[] { HUD::dismissWithProgressState(0); }, "录音成功", 1.0, "record_hud_success.png"},
        {[] { HUD::dismissWithProgressState(1); }, "录音失败", 1.0, "record_hud_failed.png"},
        {[] { HUD::dismissWithProgressState(2); }, "时间太短,请重试", 1.5, "record_hud_short.png"},
        {[] { HUD::dismissWithMessage("已取消录音"); }, "已取消录音", 1.0,
         "record_hud_cancelled.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        showCounting();
        pt::advance(2);
        c.dismiss();
        // Checked before the queue runs: the dismiss sets the text at once, while the fade begins
        // later.
        EXPECT_EQ(centre(), c.text);
        pt::runUntilIdle();
        pt::advance(0.3);
        EXPECT_TRUE(snapshot(c.picture));
        // Together with the 0.3 above, this stops 0.1 seconds before the fade ends, and the next
        // step lands 0.1 after it. For 1.5 seconds the checks fall at 1.4, still on screen, and
        // 1.6, gone.
        pt::advance(c.fade - 0.4);
        EXPECT_TRUE(onScreen());
        pt::advance(0.2);
        EXPECT_FALSE(onScreen());
        // More than a second has passed since the dismiss, so a count still running would read 3
        // or more. Getting 2 on every pass also shows that a new show starts from zero.
        EXPECT_EQ(HUD::seconds(), 2);  // kept after the dismiss
    }
}

// The dismiss drops the closures in work queued on the main queue, not in the call itself. A send
// in between still counts; after the queue has run, both actions do nothing. They are called
// directly, so touch handling during the fade plays no part.
TEST_F(QELChatRecordProgressHUDTest, ClosuresLastUntilTheDismissHasRun) {
    showCounting();
    HUD::dismissWithProgressState(0);
    HUD::sharedView()->sendAction();  // before the main queue's turn
    EXPECT_EQ(sends, 1);
    pt::runUntilIdle();
    HUD::sharedView()->sendAction();
    HUD::sharedView()->cancelAction();
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(QELChatRecordProgressHUDTest, AShowDuringTheFadeKeepsTheOverlayAndRestartsTheCount) {
    showCounting();
    pt::advance(3);
    HUD::dismissWithProgressState(0);
    pt::runUntilIdle();
    // Halfway through the 1.0-second fade.
    pt::advance(0.5);
    showCounting();
    // The first fade would have ended 0.5 seconds into this step, so a completion left over from
    // it would have removed the overlay. The new count falls between its first and second tick and
    // reads 1; carrying on from the old 3 would give more.
    pt::advance(1.5);
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(HUD::sharedView()->alpha(), 1.0);
    EXPECT_EQ(HUD::seconds(), 1);
    EXPECT_EQ(centre(), "还可录音: 59秒");
}

}  // namespace
