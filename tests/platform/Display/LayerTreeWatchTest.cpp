// The window redraws when the screen changed and only then: each change a
// screen makes to its layers is seen, and an untouched screen reads the same.
#include "Display/LayerTreeWatch.h"

#include <gtest/gtest.h>

#include <functional>

#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "Testing/Harness.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

using platform::display::LayerTreeWatch;

class LayerTreeWatchTest : public ::testing::Test {
  protected:
    LayerTreeWatchTest() {
        window->initWithFrame(CGRectMake(0, 0, 375, 667));
        window->makeKeyAndVisible();
        card->initWithFrame(CGRectMake(20, 20, 100, 100));
        window->addSubview(card);
        // Content drawn once; later readings start from a clean tree.
        card->layer()->displayIfNeeded();
    }

    platform::testing::Harness harness;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<UIView> card = alloc<UIView>();
};

TEST_F(LayerTreeWatchTest, EachVisibleChangeIsSeenAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(UIView&)> change;
    };
    const Case cases[] = {
        {"moved", [](UIView& v) { v.setFrame(CGRectMake(30, 20, 100, 100)); }},
        {"resized", [](UIView& v) { v.setFrame(CGRectMake(30, 20, 120, 100)); }},
        {"scrolled (bounds origin)", [](UIView& v) { v.setBounds(CGRectMake(0, 50, 120, 100)); }},
        {"coloured", [](UIView& v) { v.setBackgroundColor(UIColor(1, 0, 0, 1)); }},
        {"faded", [](UIView& v) { v.setAlpha(0.5); }},
        {"hidden", [](UIView& v) { v.setHidden(true); }},
        {"shown", [](UIView& v) { v.setHidden(false); }},
        {"rounded", [](UIView& v) { v.layer()->setCornerRadius(8); }},
        {"bordered", [](UIView& v) { v.layer()->setBorderWidth(1); }},
        {"subview added",
         [](UIView& v) {
             auto s = alloc<UIView>();
             s->initWithFrame(CGRectMake(0, 0, 10, 10));
             v.addSubview(s);
         }},
        {"subview removed", [](UIView& v) { v.subviews().back()->removeFromSuperview(); }},
        {"transformed",
         [](UIView& v) { v.layer()->setAffineTransform(CGAffineTransformMakeScale(2, 2)); }},
    };
    LayerTreeWatch watch;
    EXPECT_TRUE(watch.changed()) << "the first frame";
    EXPECT_FALSE(watch.changed()) << "nothing happened";
    for (const auto& c : cases) {
        c.change(*card);
        EXPECT_TRUE(watch.changed()) << c.name;
        EXPECT_FALSE(watch.changed()) << c.name << ", read again";
    }
}

TEST_F(LayerTreeWatchTest, StaleContentAndRunningAnimationsCountUntilDone) {
    LayerTreeWatch watch;
    watch.changed();

    // Stale content (a label's new text) is drawn on the next frame.
    card->layer()->setNeedsDisplay();
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.changed()) << "still stale";
    card->layer()->displayIfNeeded();
    EXPECT_FALSE(watch.changed());

    // An animation changes the picture every frame while it runs.
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    card->layer()->addAnimation(fade, "fade");
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.changed());
    card->layer()->removeAllAnimations();
    EXPECT_FALSE(watch.changed());

    // Changes below a hidden layer are not drawn.
    card->setHidden(true);
    EXPECT_TRUE(watch.changed());
    card->setBackgroundColor(UIColor(0, 0, 1, 1));
    EXPECT_FALSE(watch.changed());
}

// A redraw no frame can carry out (a view with no size yet, a transparent
// one) must not keep the window drawing every frame while the app is idle.
TEST_F(LayerTreeWatchTest, StaleContentThatCannotBeShownWaitsUntilItCan) {
    auto label = alloc<UIView>();
    label->initWithFrame(CGRectZero);
    window->addSubview(label);
    auto faded = alloc<UIView>();
    faded->initWithFrame(CGRectMake(0, 200, 50, 50));
    faded->setAlpha(0);
    auto inner = alloc<UIView>();
    inner->initWithFrame(CGRectMake(0, 0, 10, 10));
    faded->addSubview(inner);
    window->addSubview(faded);
    LayerTreeWatch watch;
    watch.changed();

    label->layer()->setNeedsDisplay();
    faded->layer()->setNeedsDisplay();
    inner->layer()->setNeedsDisplay();
    EXPECT_FALSE(watch.changed());

    // Once they can be seen, the next frame draws them.
    label->setFrame(CGRectMake(0, 100, 80, 20));
    EXPECT_TRUE(watch.changed());
    faded->setAlpha(1);
    EXPECT_TRUE(watch.changed());
    label->layer()->displayIfNeeded();
    faded->layer()->displayIfNeeded();
    inner->layer()->displayIfNeeded();
    EXPECT_FALSE(watch.changed());
}

}  // namespace
