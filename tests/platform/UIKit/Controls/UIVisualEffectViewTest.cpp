// Effect views: a translucent panel per blur style behind a content view
// that covers the bounds and hosts what is shown on top (a HUD's label).
#include "ControlsTestSupport.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIVisualEffectView.h"

using namespace controlstest;

namespace {

Ref<UIVisualEffectView> effectView(UIBlurEffectStyle style, CGRect frame) {
    auto v = alloc<UIVisualEffectView>();
    v->initWithEffect(UIBlurEffect::effectWithStyle(style));
    v->setFrame(frame);
    return v;
}

}  // namespace

class VisualEffectViewTest : public ControlsTest {};

TEST_F(VisualEffectViewTest, ContentViewCoversTheBoundsAndHostsTheContent) {
    auto v = effectView(UIBlurEffectStyle::Dark, CGRectMake(50, 60, 120, 80));
    window->addSubview(v);
    ASSERT_TRUE(v->contentView());
    EXPECT_EQ(v->subviews(), std::vector<Ref<UIView>>{v->contentView()});
    EXPECT_EQ(v->contentView()->frame(), CGRectMake(0, 0, 120, 80));

    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(10, 30, 100, 20));
    label->setText("Loading 加载中");
    v->contentView()->addSubview(label);
    EXPECT_EQ(label->superview(), v->contentView());
    EXPECT_EQ(label->window(), window);

    v->setFrame(CGRectMake(0, 0, 200, 150));
    window->layoutIfNeeded();
    EXPECT_EQ(v->contentView()->frame(), CGRectMake(0, 0, 200, 150));
    // Taps on the content reach it through the panel.
    EXPECT_EQ(window->hitTest(CGPointMake(100, 100), nullptr), v->contentView());
}

// The picture a person checks: a rounded dark-grey translucent bezel with
// white text on it.
TEST_F(VisualEffectViewTest, DrawsATranslucentPanelUnderItsContent) {
    struct Case {
        const char* name;
        UIBlurEffectStyle style;
        bool light;
    };
    const Case cases[] = {
        {"extra light", UIBlurEffectStyle::ExtraLight, true},
        {"light", UIBlurEffectStyle::Light, true},
        {"dark", UIBlurEffectStyle::Dark, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = effectView(c.style, CGRectMake(0, 0, 100, 60));
        window->addSubview(v);
        auto panel = picture(v, std::string("effect-view-") + c.name + ".png");
        ASSERT_TRUE(panel);
        const RGBA p = at(panel, 50, 30);
        EXPECT_GT(p.a, 150) << p;
        EXPECT_LT(p.a, 250) << p;
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
        EXPECT_EQ(p.r > 200, c.light) << p;
        EXPECT_EQ(p.r < 60, !c.light) << p;
    }

    // As a HUD bezel: rounded corners, a white label in the content view.
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    auto bezel = effectView(UIBlurEffectStyle::Dark, CGRectMake(0, 0, 120, 60));
    bezel->layer()->setCornerRadius(10);
    window->addSubview(bezel);
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(10, 18, 100, 24));
    label->setText("Loading");
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(NSTextAlignment::Center);
    bezel->contentView()->addSubview(label);
    auto hud = picture(bezel, "effect-view-hud.png");
    ASSERT_TRUE(hud);
    EXPECT_EQ(at(hud, 0.5, 0.5).a, 0) << "outside the rounded corner";
    EXPECT_GT(at(hud, 5, 5).a, 150);
    bool textShows = false;
    for (CGFloat x = 10; x < 110; x += 0.5)
        for (CGFloat y = 20; y < 40; y += 0.5) textShows = textShows || at(hud, x, y).r > 200;
    EXPECT_TRUE(textShows) << "the label's white text on the dark panel";

    // Without an effect there is no panel.
    bezel->setEffect(nullptr);
    auto bare = picture(bezel, "effect-view-none.png");
    EXPECT_EQ(at(bare, 5, 5).a, 0);
}
