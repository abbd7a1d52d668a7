// The top banner: its frame per entrance style with and without a notch,
// how long it stays, the colour schemes, the clip of a tall text, and
// pictures of the four schemes.
#include "ui/Banner/JMNotifyView.h"

#include "QuartzCore/CABasicAnimation.h"
#include "Render/Renderer.h"
#include "UIKit/UILabel.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Present/PresentTestSupport.h"

namespace presentwidgets {
namespace {

// Banners are timed by the harness clock, which the tests move with advance, so no test waits in
// real time. The 5 s at the end outlast the longest lifetime checked here, about 3.13 s for style
// 0.
class BannerTest : public WidgetsTest {
  public:
    // Banners still up hold themselves through their pending exit; let
    // every one leave before the runtime ends.
    void TearDown() override { platform::testing::advance(5); }
    // Passes an explicit parent and a default configuration in which only the style is changed.
    // Showing a banner with the text alone takes another route, covered by the test of the
    // defaults.
    Ref<JMNotifyView> showStyle(int64_t style, const std::string& text = "已发送") {
        auto config = JMNotifyViewConfig::defaultNotifyConfig();
        config->setNotifyStyle(style);
        return JMNotifyView::showNotify(text, screen->view(), config);
    }
    // A banner that has left has lost its superview. The caller's Ref keeps the object alive, so
    // it can still be asked after it is gone.
    bool onScreen(const Ref<JMNotifyView>& banner) const {
        return banner->superview() == screen->view();
    }
};

// The height is 64 without a notch and 108 with one. Styles 0 and 7 are inset by 10 on each side,
// 375 - 20 = 355, and only style 0 is rounded. Style 2 starts one banner height down, at 64 or
// 108.
TEST_F(BannerTest, FramePerStyleAndNotch) {
    struct Row {
        const platform::ScreenPreset& preset;
        int64_t style;
        CGRect frame;
        bool rounded;
    };
    const Row rows[] = {
        {platform::Screen375x667, 0, CGRectMake(10, 0, 355, 64), true},
        {platform::Screen375x667, 1, CGRectMake(0, 0, 375, 64), false},
        {platform::Screen375x667, 2, CGRectMake(0, 64, 375, 64), false},
        {platform::Screen375x667, 7, CGRectMake(10, 0, 355, 64), false},
        {platform::Screen375x812, 0, CGRectMake(10, 0, 355, 108), true},
        {platform::Screen375x812, 2, CGRectMake(0, 108, 375, 108), false},
        {platform::Screen414x896, 1, CGRectMake(0, 0, 414, 108), false},
        {platform::Screen414x896, 2, CGRectMake(0, 108, 414, 108), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.preset.name) + " style " + std::to_string(row.style));
        useScreen(row.preset);
        auto banner = showStyle(row.style);
        ASSERT_TRUE(banner);
        // The banner itself has no size; its mainView carries the visible box, so geometry has to
        // be read there.
        EXPECT_EQ(banner->frame(), CGRectZero);
        EXPECT_EQ(banner->mainView()->frame(), row.frame);
        EXPECT_EQ(banner->mainView()->layer()->cornerRadius(), row.rounded ? 6 : 0);
        // The text sits 15 points in from each side, centred in height.
        const CGRect label = banner->label()->frame();
        EXPECT_DOUBLE_EQ(label.origin.x, 15);
        // For the 355 wide banner this gives 355 - 30 = 325.
        EXPECT_DOUBLE_EQ(label.size.width, row.frame.size.width - 30);
        EXPECT_NEAR(CGRectGetMidY(label), row.frame.size.height / 2, 1e-9);
        banner->removeFromSuperview();
    }
}

// A lifetime is the entrance plus 1.5 s of waiting plus 0.25 s of exit: 2.25 s for style 1, about
// 3.13 s for style 0 and 1.75 s for style 2, which has no entrance.
TEST_F(BannerTest, StaysForItsEntranceThenTheWaitThenTheExit) {
    struct Row {
        int64_t style;
        double entrance;
    };
    // Stiffness 60, mass 1, damping 10: ζω₀ = 5, so the spring settles to
    // 0.1 % in ln(1000) / 5 s.
    const Row rows[] = {
        {1, 0.5},
        {0, std::log(1000.0) / 5},
        {2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("style " + std::to_string(row.style));
        EXPECT_NEAR(JMNotifyView::entranceDuration(row.style), row.entrance, 1e-9);
        auto banner = showStyle(row.style);
        const double lifetime = row.entrance + 1.5 + 0.25;
        // The two checks bracket the end by 0.05 s on either side. For style 1 they fall at 2.20 s
        // and 2.30 s.
        platform::testing::advance(lifetime - 0.05);
        EXPECT_TRUE(onScreen(banner));
        platform::testing::advance(0.1);
        EXPECT_FALSE(onScreen(banner));
    }
    EXPECT_NEAR(JMNotifyView::entranceDuration(1) + 1.5 + 0.25, 2.25, 1e-12);
}

TEST_F(BannerTest, MovesOnlyWhereItsStyleSaysSo) {
    // Style 1 slides in over 0.5 s; style 2 stands still until it leaves.
    auto slide = showStyle(1);
    // Shown at the same moment as the first, so one clock serves both banners.
    auto still = showStyle(2);
    platform::testing::advance(0.25);
    // The model layer already holds the final position during an animation, so the moving value
    // has to come from the presentation layer. The position is the centre: a 64 high banner
    // resting at the top has it at 32.
    const CGFloat slideMid = slide->mainView()->layer()->presentationLayer()->position().y;
    EXPECT_LT(slideMid, 32);
    EXPECT_GT(slideMid, -64);
    // Style 2 rests with its top at 64, which puts its centre at 64 + 32 = 96.
    EXPECT_DOUBLE_EQ(still->mainView()->layer()->presentationLayer()->position().y, 96);
    // Half-way through its exit (1.5 s + 0.125 s) style 2 is on its way up.
    platform::testing::advance(1.25 + 0.125);
    // By now 0.25 + 1.25 + 0.125 = 1.625 s have passed, half of the 0.25 s exit that starts at 1.5
    // s.
    const CGFloat leaving = still->mainView()->layer()->presentationLayer()->position().y;
    EXPECT_LT(leaving, 96);
    EXPECT_GT(leaving, -64);
}

TEST_F(BannerTest, TwoBannersLeaveEachOnItsOwnSchedule) {
    auto first = showStyle(1);
    platform::testing::advance(1);
    auto second = showStyle(1);
    // A second banner covers the first at the same place; they are not stacked.
    EXPECT_EQ(first->mainView()->frame(), second->mainView()->frame());
    // The clock is now at 2.35 s. The first banner ended at 2.25 s, while the second, shown at 1
    // s, stays until 3.25 s.
    platform::testing::advance(1.35);
    EXPECT_FALSE(onScreen(first));
    EXPECT_TRUE(onScreen(second));
    platform::testing::advance(1);
    EXPECT_FALSE(onScreen(second));
}

TEST_F(BannerTest, ColourSchemesAndTheirOrderWithTheTextColour) {
    struct Row {
        int64_t type;
        const char* background;
        const char* text;
    };
    const Row rows[] = {
        {0, "#d6e9c6", "#2B5408"},
        {1, "#f2dede", "#843534"},
        {2, "#fcf8e3", "#66512c"},
        {3, "#d9edf7", "#245269"},
    };
    for (const Row& row : rows) {
        auto config = JMNotifyViewConfig::defaultNotifyConfig();
        // White belongs to none of the schemes, so the check below can tell that the scheme
        // replaced it.
        config->setTextColor(UIColor::whiteColor());
        config->setBackgroundColorType(row.type);
        EXPECT_EQ(config->backgroundColor(), colorWithHexString(row.background)) << row.type;
        // A scheme set after the text colour overwrites it …
        EXPECT_EQ(config->textColor(), colorWithHexString(row.text)) << row.type;
        // … and a text colour set afterwards wins.
        config->setTextColor(UIColor::whiteColor());
        EXPECT_EQ(config->textColor(), UIColor::whiteColor()) << row.type;
    }
    auto config = JMNotifyViewConfig::defaultNotifyConfig();
    EXPECT_EQ(config->textColor(), UIColor::blackColor());
    EXPECT_DOUBLE_EQ(config->textSize(), 16);
    EXPECT_DOUBLE_EQ(config->textLineSpace(), 2);
    EXPECT_DOUBLE_EQ(config->notifyViewWaitDuration(), 1.5);
    // Type 5 is outside the table: the background reads as that of type 0, but the text stays at
    // the default black instead of taking type 0's colour.
    config->setBackgroundColorType(5);
    EXPECT_EQ(config->backgroundColor(), colorWithHexString("#d6e9c6"));
    EXPECT_EQ(config->textColor(), UIColor::blackColor());
}

TEST_F(BannerTest, DefaultsComeFromTheKeyWindowAndTheScreenWidth) {
    useScreen(platform::Screen414x896);
    auto banner = JMNotifyView::showNotify("你好");
    ASSERT_TRUE(banner);
    // With no parent given, the banner goes into the window and not into the screen's view.
    EXPECT_EQ(banner->superview(), window);
    // The text grows with the screen width: 16 * 414 / 375 = 17.664.
    EXPECT_DOUBLE_EQ(banner->config()->textSize(), 16 * 414.0 / 375);
    EXPECT_EQ(banner->mainView()->backgroundColor(), colorWithHexString("#d6e9c6"));
}

TEST_F(BannerTest, TextTallerThanTheBannerIsClippedToIt) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "服务器通知：您的账户今日转账额度即将用完。";
    for (int64_t style : {0, 1, 2, 3}) {
        SCOPED_TRACE("style " + std::to_string(style));
        auto banner = showStyle(style, text);
        const CGRect label = banner->label()->frame();
        // Guards the premise: if the text fitted, the pixel check below would pass without any
        // clipping.
        ASSERT_GT(label.size.height, banner->mainView()->bounds().size.height);
        EXPECT_TRUE(banner->mainView()->clipsToBounds());
        // Nothing of the text is drawn in the band just under the banner:
        // every pixel there is the screen's own background.
        window->layoutIfNeeded();
        RenderOptions options;
        // At scale 1 a pixel is a point, so view coordinates can index the surface directly.
        options.scale = 1;
        auto surface = Renderer::renderWindow(window, options);
        const CGRect box = inWindow(banner->mainView());
        // Sampled far below the banner and the band under it, where only the background is drawn.
        const rendertest::RGBA background = rendertest::pixel(surface.get(), 2, 660);
        int inked = 0;
        // The band begins one row below the edge and is 39 rows high. For style 2, which ends at
        // 128, it covers rows 129 to 167.
        for (int y = int(CGRectGetMaxY(box)) + 1; y < int(CGRectGetMaxY(box)) + 40; ++y)
            for (int x = 0; x < 375; ++x)
                inked += !rendertest::near(rendertest::pixel(surface.get(), x, y), background, 2);
        EXPECT_EQ(inked, 0);
        if (style == 1) {
            EXPECT_TRUE(snapshot("banner-clipped-text.png"));
        }
        // The clock does not move in this loop, so a banner left up would still be there and could
        // paint over the band checked for the next style.
        banner->removeFromSuperview();
    }
}

TEST_F(BannerTest, PicturesOfTheFourSchemes) {
    const char* texts[] = {"转账成功", "网络连接失败，请稍后重试", "您的账户今日额度即将用完",
                           "对方已领取红包"};
    for (int64_t type = 0; type < 4; ++type) {
        auto config = JMNotifyViewConfig::defaultNotifyConfig();
        config->setBackgroundColorType(type);
        // Even types get the rounded, inset style 0 and odd ones the full-width style 2, so the
        // pictures show both shapes.
        config->setNotifyStyle(type % 2 == 0 ? 0 : 2);
        auto banner = JMNotifyView::showNotify(texts[type], screen->view(), config);
        // 1.4 lies after the end of style 0's spring, about 1.38 s, and before style 2 starts to
        // leave at 1.5 s.
        settle(1.4);
        EXPECT_TRUE(snapshot("banner-scheme-" + std::to_string(type) + ".png"));
        banner->removeFromSuperview();
    }
}

}  // namespace
}  // namespace presentwidgets
