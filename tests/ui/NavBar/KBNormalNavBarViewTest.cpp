// The plain navigation bar view: its frames on each screen width (design
// points, not scaled), its look, and its buttons driven by real taps.
#include <gtest/gtest.h>

#include "Automation/Query.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UIScreen.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"

namespace {

// Compares each part separately, so a failure names the one that is off. The values are unscaled
// points, so no wider tolerance is needed.
void expectRect(CGRect actual, CGRect expected) {
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

// The repository's resources, so text finds the pinned fonts.
void useRepositoryResources() {
    ::setenv("PHONECLIENT_RESOURCES", (rendertest::repositoryRoot() / "resources").c_str(), 1);
}

// Reads the width of the current screen, so the screen has to be set before this is called.
Ref<KBNormalNavBarView> makeBar() {
    auto bar = alloc<KBNormalNavBarView>();
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    bar->initWithFrame(CGRectMake(0, 0, w, 64));
    return bar;
}

TEST(KBNormalNavBarViewGeometryTest, FramesFollowTheScreenWidthUnscaled) {
    struct Row {
        const platform::ScreenPreset& screen;
        CGRect title;
        CGRect right;
    };
    // The title is 100 narrower than the screen and the right button starts 60 before its edge:
    // 375 gives 275 and 315, 414 gives 314 and 354. The two 414 screens differ in height only,
    // which must not matter.
    const Row rows[] = {
        {platform::Screen375x667, {{50, 20}, {275, 44}}, {{315, 22}, {50, 40}}},
        {platform::Screen414x896, {{50, 20}, {314, 44}}, {{354, 22}, {50, 40}}},
        {platform::Screen414x736, {{50, 20}, {314, 44}}, {{354, 22}, {50, 40}}},
    };
    // Set before any text is laid out, so that fonts are looked up in the right place. The
    // variable belongs to the process and stays set for later tests.
    useRepositoryResources();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.screen.name);
        platform::testing::Harness harness;
        platform::testing::setScreen(r.screen);
        auto bar = makeBar();
        // The indexing below needs three subviews, so a wrong count ends the test here.
        ASSERT_EQ(bar->subviews().size(), 3u);
        // In the order added: back button, title, right button.
        EXPECT_EQ(bar->subviews()[0], bar->leftButton());
        EXPECT_EQ(bar->subviews()[1], bar->titleLabel());
        EXPECT_EQ(bar->subviews()[2], bar->rightButton());
        // The buttons sit in the 44 points below the top 20, with 2 points free above and below:
        // 20 + 2 = 22, and 22 + 40 = 62 of 64.
        expectRect(bar->leftButton()->frame(), CGRectMake(0, 22, 50, 40));
        expectRect(bar->titleLabel()->frame(), r.title);
        expectRect(bar->rightButton()->frame(), r.right);
    }
}

TEST(KBNormalNavBarViewGeometryTest, LookAndSettings) {
    useRepositoryResources();
    platform::testing::Harness harness;
    platform::testing::setScreen(platform::Screen375x667);
    auto bar = makeBar();
    EXPECT_EQ(bar->backgroundColor(), ColorWithHexString("#EFEFF4"));
    const auto& title = bar->titleLabel();
    EXPECT_EQ(title->font(), UIFont::boldSystemFontOfSize(18));
    EXPECT_EQ(title->textColor(), UIColor::blackColor());
    EXPECT_EQ(title->textAlignment(), NSTextAlignment::Center);
    // A title that is too long is cut off without an ellipsis.
    EXPECT_EQ(title->lineBreakMode(), NSLineBreakMode::ByClipping);
    EXPECT_EQ(title->autoresizingMask(),
              UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    for (const auto& button : {bar->leftButton(), bar->rightButton()}) {
        EXPECT_EQ(button->buttonType(), UIButtonType::Custom);
        EXPECT_TRUE(button->isExclusiveTouch());
    }
    // The right button starts empty, so a screen that wants one must give it a title or image.
    EXPECT_FALSE(bar->rightButton()->currentTitle());
    EXPECT_FALSE(bar->rightButton()->currentImage());
    // A title a screen gives a button without a colour shows in white.
    bar->rightButton()->setTitle("整理", UIControlState::Normal);
    // Compared by colour components, so it does not matter how the colour object was made.
    EXPECT_EQ(bar->rightButton()->currentTitleColor().CGColor().rgba(),
              UIColor::whiteColor().CGColor().rgba());

    bar->setTitleWithString("发红包");
    EXPECT_EQ(title->text(), "发红包");
    // The title box grows and shrinks with the bar.
    bar->setFrame(CGRectMake(0, 0, 475, 84));
    bar->layoutIfNeeded();
    // The bar grew by 100 and 20 from 375 by 64. The title takes all of it, 275 + 100 and 44 + 20,
    // while its origin stays.
    expectRect(title->frame(), CGRectMake(50, 20, 375, 64));
}

// The bar on a screen whose system bar is hidden, placed as the screens
// place it: (0, top inset − 20, W, 64).
class KBNormalNavBarViewTapTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        show(screen);
        bar = makeBar();
        // The insets are read after the screen is shown, when they are known. With an inset of 20
        // the bar lands at y = 0, and a larger inset moves it down by the difference.
        bar->setFrame(CGRectMake(0, screen->view()->safeAreaInsets().top - 20, 375, 64));
        screen->view()->addSubview(bar);
        // Lets layout finish, so that taps aimed at a view's centre use its final place.
        settle();
    }
    // Sends a touch to the view's centre instead of calling the button, so hit testing, hidden
    // state and the handler are all exercised. The short wait lets the touch be handled before the
    // caller checks its counter.
    void tap(const Ref<UIView>& view) {
        finger.tap(centerOf(view));
        settle(0.1);
    }

    Ref<vctest::LoggingController> screen;
    Ref<KBNormalNavBarView> bar;
};

TEST_F(KBNormalNavBarViewTapTest, EachButtonCallsItsOwnHandlerOnce) {
    // The handlers capture these counters by reference and stay on the bar after the test body
    // ends, so no tap may come later than that.
    int left = 0, right = 0;
    // Without handlers a press does nothing (and the screen stays).
    tap(bar->leftButton());
    tap(bar->rightButton());
    EXPECT_EQ(window->rootViewController(), screen);

    // Set only after the taps without handlers, so the counts below come from the later taps
    // alone.
    bar->setLeftBtnPressedHandler([&] { ++left; });
    bar->setRightBtnPressedHandler([&] { ++right; });
    ASSERT_TRUE(bar->leftBtnPressedHandler());
    tap(bar->leftButton());
    EXPECT_EQ(left, 1);
    // Checking the other counter as well would catch two buttons wired to the same handler.
    EXPECT_EQ(right, 0);
    tap(bar->rightButton());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
}

// Found and tapped by what it says, as a person would.
TEST_F(KBNormalNavBarViewTapTest, ARestyledRightButtonTappedByItsTitle) {
    int right = 0;
    bar->rightButton()->setTitle("红包记录", UIControlState::Normal);
    bar->setRightBtnPressedHandler([&] { ++right; });
    settle();
    automation::Query q;
    q.text = "红包记录";
    // Limits the search to what is on screen, as a text that cannot be seen could not be tapped by
    // a person.
    q.visibleOnly = true;
    const auto shown = automation::find(q);
    ASSERT_TRUE(shown);
    finger.tap(automation::centreInWindow(shown));
    settle(0.1);
    // The tap went to the centre of whatever carried the text, so the count shows that the touch
    // reached the button.
    EXPECT_EQ(right, 1);
}

TEST_F(KBNormalNavBarViewTapTest, HidingPartsKeepsTheOthersWorking) {
    int left = 0, right = 0;
    bar->setLeftBtnPressedHandler([&] { ++left; });
    bar->setRightBtnPressedHandler([&] { ++right; });

    // The title lies between the buttons, and hiding it must not disturb either of them.
    bar->setTitleViewHidden(true);
    EXPECT_TRUE(bar->titleLabel()->isHidden());
    tap(bar->leftButton());
    tap(bar->rightButton());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);

    // A hidden button takes no touches.
    bar->setRightButtonHidden(true);
    tap(bar->rightButton());
    // Still 1 from the tap made before the button was hidden.
    EXPECT_EQ(right, 1);
    bar->setLeftButtonHidden(true);
    tap(bar->leftButton());
    EXPECT_EQ(left, 1);
    bar->setLeftButtonHidden(false);
    tap(bar->leftButton());
    // Showing the button again is enough: its handler was kept while it was hidden, so the count
    // goes from 1 to 2.
    EXPECT_EQ(left, 2);
}

TEST_F(KBNormalNavBarViewTapTest, Picture) {
    screen->view()->setBackgroundColor(UIColor::whiteColor());
    bar->setTitleWithString("发红包");
    bar->rightButton()->setTitle("红包记录", UIControlState::Normal);
    bar->rightButton()->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
    bar->rightButton()->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    auto second = makeBar();
    second->setFrame(CGRectMake(0, 200, 375, 64));
    // Too long for the 275 points of the title box, so the picture shows how the text is cut.
    second->setTitleWithString("一个很长很长很长很长很长很长很长很长的标题不加省略号");
    screen->view()->addSubview(second);
    settle();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("navbar-view.png")));
    // The comparison depends on exact glyph shapes, so it is skipped without the pinned fonts. The
    // snapshot above is written either way.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    RenderOptions options;
    // One pixel per point fixes the size of the image that is compared with the stored one.
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    PC_EXPECT_GOLDEN(surface.get(), "ui/navbar-view.png");
}

}  // namespace
