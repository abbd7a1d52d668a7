// The pay-password popup over a real window at 375 × 667 on the virtual
// clock: typing, pasting, the six-digit hand-over, the close button, the
// geometry on both screen kinds, and a picture of it.
#include "Automation/TreeDump.h"
#include "Automation/Typing.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UIScreen.h"
#include "modules/money/Screens/KBInputAlertView.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "ui/Popup/JTPopViewManager.h"

namespace {

// Shared ground for the popup tests: SetUp() puts a navigation stack on the window, open() lays
// the popup over it, and the two callbacks write into handed and cancels, so a test can tell a
// hand-over from a close.
class KBInputAlertViewTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        show(navigation(screen));
    }

    // Both callbacks capture this fixture, and they are set before show() so that no input can
    // arrive without a listener. The settle afterwards lets the popup come to rest before a test
    // taps or measures it.
    Ref<KBInputAlertView> open() {
        auto popup = alloc<KBInputAlertView>();
        popup->initWithTitle("请填写安全密码", "普通红包", "8.80");
        popup->setAutoBlock([this](const std::string& pin) { handed.push_back(pin); });
        popup->setCancelBlock([this] { ++cancels; });
        popup->show();
        settle(0.31);
        return popup;
    }

    Ref<vctest::LoggingController> screen;
    // A list rather than one string, so that a PIN handed over twice would show as a second entry.
    std::vector<std::string> handed;
    int cancels = 0;
};

TEST_F(KBInputAlertViewTest, DotsFollowTheDigitsAndTheSixthHandsThemOverOnce) {
    auto popup = open();
    // The steps share one field and build on each other, so their order matters: "1" gives 1 dot,
    // "2345" makes 5, the delete leaves "1234" with 4, and the last two must change nothing.
    struct Step {
        std::function<bool()> act;
        int dots;
    } steps[] = {
        {[] { return automation::typeText("1"); }, 1},
        {[] { return automation::typeText("2345"); }, 5},
        {[] { return automation::deleteBackward(); }, 4},
        {[] { return automation::typeText("a"); }, 4},  // not a digit: refused
        {[] { return automation::paste("5678"); }, 4},  // would make eight: refused whole
    };
    for (auto& s : steps) {
        s.act();
        EXPECT_EQ(popup->shownDots(), s.dots);
        EXPECT_TRUE(handed.empty());
    }
    EXPECT_EQ(popup->moneyTextView()->text(), "1234");
    // Four digits are held, so these two make exactly six; the hand-over follows from the count
    // alone, with no button pressed.
    automation::typeText("56");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], "123456");
    // The field no longer holds the digits; more typing reaches nobody.
    EXPECT_EQ(popup->moneyTextView()->text(), "");
    automation::typeText("7");
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(cancels, 0);
    settle(0.31);
    EXPECT_FALSE(JTPopViewManager::sharePopViewManager()->isShowPopView());
    EXPECT_FALSE(popup->superview());
}

TEST_F(KBInputAlertViewTest, TheCloseButtonTellsTheOwnerAndHandsNothing) {
    auto popup = open();
    automation::typeText("12");
    // Two digits are in the field first, so that closing has something to discard.
    finger.tap(centerOf(popup->cancelbtn()));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(popup->moneyTextView()->text(), "");
    settle(0.31);
    EXPECT_FALSE(JTPopViewManager::sharePopViewManager()->isShowPopView());
}

TEST_F(KBInputAlertViewTest, GeometryAndTheSecureField) {
    auto popup = open();
    // 187.5 - 141 gives a left edge of 46.5; with a width of 283 that leaves 45.5 on the right.
    EXPECT_EQ(popup->frame().origin.x, 375 / 2.0 - 141);
    EXPECT_EQ(popup->frame().origin.y, 75);
    EXPECT_EQ(popup->frame().size.width, 283);
    EXPECT_EQ(popup->frame().size.height, 220);
    for (int i = 0; i < 6; ++i) {
        auto box = popup->viewWithTag(KBInputAlertView::kFirstBoxTag + i);
        ASSERT_TRUE(box);
        // Neighbouring boxes are 43.5 apart: box 0 starts at 9.5, box 1 at 53, box 5 at 227.
        EXPECT_DOUBLE_EQ(box->frame().origin.x, 9.5 + 44 * i - 0.5 * i);
        EXPECT_EQ(box->frame().origin.y, 132);
    }
    EXPECT_EQ(popup->moneyLabel()->text(), "¥ 8.80");
    automation::typeText("135");
    // The tree dump shows the field's text as dots only.
    const std::string dump = automation::dumpTree();
    // The quotes belong to the search: a bare 135 could also match a coordinate in the dump.
    EXPECT_EQ(dump.find("\"135\""), std::string::npos) << dump;
    EXPECT_TRUE(popup->moneyTextView()->isSecureTextEntry());
}

TEST_F(KBInputAlertViewTest, PictureWithThreeDots) {
    auto popup = open();
    automation::typeText("135");
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("money-pay-popup.png")));
}

// On a notched screen the popup sits lower by the bottom safe-area inset.
TEST_F(KBInputAlertViewTest, PictureWithThreeDotsOnTheNotchedScreen) {
    // The screen is switched before the window is made, because the window from SetUp() was built
    // for the former screen; the new one then needs its own root controller before open().
    platform::testing::setScreen(platform::Screen375x812);
    window = makeWindow();
    window->setRootViewController(navigation(controller("tall")));
    settle();
    auto popup = open();
    EXPECT_EQ(popup->frame().origin.y, 75 + 34);
    automation::typeText("135");
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("money-pay-popup-812.png")));
}

}  // namespace
