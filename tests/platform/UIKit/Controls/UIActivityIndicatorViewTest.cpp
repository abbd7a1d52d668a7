// Activity indicators: sizes and colours per style, the hidden state around
// start and stop, the endless rotation on the layer while spinning, and the
// still glyph of fading spokes.
#include <cmath>

#include "ControlsTestSupport.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/UIActivityIndicatorView.h"

using namespace controlstest;

namespace {

Ref<UIActivityIndicatorView> indicator(UIActivityIndicatorViewStyle style) {
    auto v = alloc<UIActivityIndicatorView>();
    v->initWithActivityIndicatorStyle(style);
    return v;
}

// The z rotation of the layer as drawn now, in [0, 2π).
double shownRotation(const Ref<UIView>& view) {
    const CATransform3D t = view->layer()->presentationLayer()->transform();
    const double a = std::atan2(t.m12, t.m11);
    return a < 0 ? a + 2 * M_PI : a;
}

}  // namespace

class ActivityIndicatorTest : public ControlsTest {};

TEST_F(ActivityIndicatorTest, StylesGiveTheirSizeAndColour) {
    struct Case {
        const char* name;
        UIActivityIndicatorViewStyle style;
        CGSize size;
        UIColor colour;
    };
    const Case cases[] = {
        {"white large", UIActivityIndicatorViewStyle::WhiteLarge, {37, 37}, UIColor::whiteColor()},
        {"white", UIActivityIndicatorViewStyle::White, {20, 20}, UIColor::whiteColor()},
        {"gray", UIActivityIndicatorViewStyle::Gray, {20, 20}, UIColor::grayColor()},
        {"medium", UIActivityIndicatorViewStyle::Medium, {20, 20}, UIColor::grayColor()},
        {"large", UIActivityIndicatorViewStyle::Large, {37, 37}, UIColor::grayColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = indicator(c.style);
        EXPECT_EQ(v->frame(), CGRectMake(0, 0, c.size.width, c.size.height));
        EXPECT_EQ(v->intrinsicContentSize(), c.size);
        EXPECT_EQ(v->sizeThatFits(CGSizeMake(300, 300)), c.size);
        EXPECT_EQ(v->color(), c.colour);
        v->setColor(UIColor::redColor());
        EXPECT_EQ(v->color(), UIColor::redColor());
        v->setColor(std::nullopt);
        EXPECT_EQ(v->color(), c.colour);
    }
    // A later style change resizes what it asks for, not its frame.
    auto v = indicator(UIActivityIndicatorViewStyle::Gray);
    v->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(v->intrinsicContentSize(), CGSizeMake(37, 37));
    EXPECT_EQ(v->frame().size, CGSizeMake(20, 20));
}

TEST_F(ActivityIndicatorTest, HiddenWhileStoppedOnlyWhenItHidesWhenStopped) {
    struct Case {
        const char* name;
        bool hidesWhenStopped;
        bool hiddenBefore, hiddenWhileSpinning, hiddenAfter;
    };
    const Case cases[] = {
        {"hides (the default)", true, true, false, true},
        {"stays", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = indicator(UIActivityIndicatorViewStyle::Gray);
        EXPECT_TRUE(v->hidesWhenStopped());
        v->setHidesWhenStopped(c.hidesWhenStopped);
        window->addSubview(v);
        EXPECT_FALSE(v->isAnimating());
        EXPECT_EQ(v->isHidden(), c.hiddenBefore);
        v->startAnimating();
        EXPECT_TRUE(v->isAnimating());
        EXPECT_EQ(v->isHidden(), c.hiddenWhileSpinning);
        v->stopAnimating();
        EXPECT_FALSE(v->isAnimating());
        EXPECT_EQ(v->isHidden(), c.hiddenAfter);
    }
    // Changed while stopped, the flag shows or hides the wheel at once;
    // while spinning it waits for the stop.
    auto v = indicator(UIActivityIndicatorViewStyle::White);
    v->setHidesWhenStopped(false);
    EXPECT_FALSE(v->isHidden());
    v->setHidesWhenStopped(true);
    EXPECT_TRUE(v->isHidden());
    v->startAnimating();
    v->setHidesWhenStopped(true);
    EXPECT_FALSE(v->isHidden());
}

TEST_F(ActivityIndicatorTest, SpinsForeverOnItsLayerUntilStopped) {
    auto v = indicator(UIActivityIndicatorViewStyle::WhiteLarge);
    window->addSubview(v);
    EXPECT_FALSE(v->layer()->animationForKey(kUIActivityIndicatorRotationKey));

    v->startAnimating();
    auto spin = std::dynamic_pointer_cast<CABasicAnimation>(
        v->layer()->animationForKey(kUIActivityIndicatorRotationKey));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
    EXPECT_TRUE(spin->repeatsForever());

    // A quarter turn a quarter second in, and still turning long after.
    platform::testing::advance(0.25);
    EXPECT_NEAR(shownRotation(v), M_PI / 2, 1e-6);
    platform::testing::advance(600.25);
    EXPECT_NEAR(shownRotation(v), M_PI, 1e-6);
    EXPECT_TRUE(v->layer()->animationForKey(kUIActivityIndicatorRotationKey));

    // Taken out of the window and back, it goes on spinning.
    v->removeFromSuperview();
    window->addSubview(v);
    EXPECT_TRUE(v->layer()->animationForKey(kUIActivityIndicatorRotationKey));

    v->stopAnimating();
    EXPECT_FALSE(v->layer()->animationForKey(kUIActivityIndicatorRotationKey));
    EXPECT_FALSE(v->layer()->hasAnimations());
    platform::testing::advance(0.3);
    EXPECT_NEAR(shownRotation(v), 0, 1e-9);

    // Stopped, it does not come back with the window.
    v->removeFromSuperview();
    window->addSubview(v);
    EXPECT_FALSE(v->layer()->hasAnimations());
}

// The still glyph: the spoke pointing up is the strongest, the one just
// clockwise of it (the last of the trail) the faintest.
TEST_F(ActivityIndicatorTest, DrawsTwelveSpokesFadingRoundTheWheel) {
    auto v = indicator(UIActivityIndicatorViewStyle::Gray);
    v->setHidesWhenStopped(false);
    window->addSubview(v);
    auto glyph = picture(v, "activity-indicator.png", 3);
    ASSERT_TRUE(glyph);
    // Spoke k of the trail lies at −90° − 30°·k, between radii 5 and 9.
    const auto spokeAlpha = [&](int k) {
        const double a = -M_PI / 2 - k * M_PI / 6;
        return at(glyph, 10 + 7 * std::cos(a), 10 + 7 * std::sin(a), 3).a;
    };
    EXPECT_GT(spokeAlpha(0), 230);
    EXPECT_LT(spokeAlpha(11), 80);
    EXPECT_GT(spokeAlpha(11), 20);
    for (int k = 1; k < 12; ++k) EXPECT_LT(spokeAlpha(k), spokeAlpha(k - 1)) << k;
    // Nothing at the hub or between spokes.
    EXPECT_EQ(at(glyph, 10, 10, 3).a, 0);
    EXPECT_EQ(at(glyph, 10 + 8 * std::cos(-M_PI / 2 + M_PI / 12),
                 10 + 8 * std::sin(-M_PI / 2 + M_PI / 12), 3)
                  .a,
              0);

    // A colour of its own paints the spokes.
    v->setColor(UIColor::redColor());
    auto red = picture(v, "activity-indicator-red.png", 3);
    const RGBA top = at(red, 10, 3, 3);
    EXPECT_TRUE(near(top, kRed, 3)) << top;
}
