/*
 * Checks UIView block animations against a clock that the tests move by hand. A change made in the
 * block reaches the view's model values at once, while the layer receives an animation that leads
 * the presentation values from the old value to the new. Tests therefore start an animation, call
 * advance, and then read presentationLayer for what the screen would show. Completions made by
 * record() append their finished flag to done, so one comparison covers how many ran, in what
 * order and with what result.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/QuartzCore/AnimationTestSupport.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKitTestSupport.h"

namespace {

using animtest::oneTurn;
using platform::testing::advance;
using platform::testing::runUntilIdle;
using uikittest::makeView;

// The members are public because the interrupt lambdas in a case table reach record() through a
// reference to this class, which protected access would not allow from a test's derived class.
class UIViewAnimationTest : public uikittest::UIKitTest {
  public:
    // Completions heard so far, in order.
    std::vector<bool> done;
    // The callback holds a plain pointer to the fixture, so it must not run after the test has
    // ended.
    std::function<void(bool)> record() {
        return [this](bool finished) { done.push_back(finished); };
    }
};

TEST_F(UIViewAnimationTest, ModelIsSetAtOnceAndTheLayerAnimatesFromTheOldValue) {
    // Only the quarter needs the curve. Ease-in-ease-out is symmetric, so at half the time it is
    // exactly half way, and the checks at the half can use plain midpoints.
    const double easedQuarter =
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut).evaluate(0.25);
    struct Case {
        const char* name;
        std::function<void(UIView&)> change;
        std::vector<std::string> keyPaths;
        // Checks the model (after) and the presentation at a quarter
        // (`eased` of the way) and at the half.
        std::function<void(const UIView&, const CALayer& quarter, const CALayer& half,
                           double eased)>
            check;
    } cases[] = {
        {"center",
         [](UIView& v) { v.setCenter(CGPointMake(150, 50)); },
         {"position"},
         [](const UIView& v, const CALayer& q, const CALayer& h, double e) {
             EXPECT_EQ(v.center(), CGPointMake(150, 50));
             // A 100x100 view at the origin has its center at (50, 50), so x travels 100 points,
             // from 50 to 150.
             EXPECT_NEAR(q.position().x, 50 + 100 * e, 1e-9);
             EXPECT_EQ(h.position(), CGPointMake(100, 50));
         }},
        {"frame",
         [](UIView& v) { v.setFrame(CGRectMake(100, 100, 200, 50)); },
         {"position", "bounds"},
         [](const UIView& v, const CALayer&, const CALayer& h, double) {
             EXPECT_EQ(v.frame(), CGRectMake(100, 100, 200, 50));
             // Position goes from (50, 50) to (200, 125) and size from 100x100 to 200x50. Half way
             // that is a center of (125, 87.5) and a size of 150x75, which puts the origin at (50,
             // 50).
             EXPECT_EQ(h.frame(), CGRectMake(50, 50, 150, 75));
         }},
        {"bounds",
         [](UIView& v) { v.setBounds(CGRectMake(0, 0, 300, 100)); },
         {"bounds"},
         [](const UIView& v, const CALayer&, const CALayer& h, double) {
             EXPECT_EQ(v.bounds().size, CGSizeMake(300, 100));
             // Width runs from 100 to 300, so 200 at the half. The center stays put, hence no
             // position animation.
             EXPECT_EQ(h.bounds().size, CGSizeMake(200, 100));
         }},
        {"alpha",
         [](UIView& v) { v.setAlpha(0); },
         {"opacity"},
         [](const UIView& v, const CALayer& q, const CALayer& h, double e) {
             EXPECT_EQ(v.alpha(), 0);
             EXPECT_NEAR(q.opacity(), 1 - e, 1e-6);
             EXPECT_NEAR(h.opacity(), 0.5, 1e-6);
         }},
        {"transform",
         [](UIView& v) { v.setTransform(CGAffineTransformMakeScale(3, 3)); },
         {"transform"},
         [](const UIView& v, const CALayer&, const CALayer& h, double) {
             EXPECT_EQ(v.transform().a, 3);
             // The scale is 2 half way from 1 to 3, which doubles the 100 point width.
             EXPECT_NEAR(h.frame().size.width, 200, 1e-9);
         }},
        {"backgroundColor",
         [](UIView& v) { v.setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 1)); },
         {"backgroundColor"},
         [](const UIView&, const CALayer&, const CALayer& h, double) {
             ASSERT_TRUE(h.backgroundColor());
             // From opaque black to opaque white: red is at 0.5 while alpha stays 1 throughout.
             EXPECT_NEAR(h.backgroundColor()->rgba()[0], 0.5, 1e-9);
             EXPECT_NEAR(h.backgroundColor()->rgba()[3], 1, 1e-9);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done.clear();
        auto v = makeView(CGRectMake(0, 0, 100, 100));
        v->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 1));
        UIView::animateWithDuration(
            1, [&] { c.change(*v); }, record());
        std::vector<std::string> keys = v->layer()->animationKeys();
        std::sort(keys.begin(), keys.end());
        auto expected = c.keyPaths;
        std::sort(expected.begin(), expected.end());
        // Compared as sorted lists, so the order of the keys does not matter but an extra
        // animation on another property fails.
        EXPECT_EQ(keys, expected);
        for (const auto& k : keys) {
            auto anim = std::dynamic_pointer_cast<CABasicAnimation>(v->layer()->animationForKey(k));
            ASSERT_TRUE(anim);
            EXPECT_EQ(anim->duration(), 1);
            EXPECT_EQ(anim->timingFunction(),
                      CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
        }
        advance(0.25);
        // Kept until after the next advance and only then checked, so it has to be a snapshot of
        // this moment and not follow the clock.
        const auto quarter = v->layer()->presentationLayer();
        advance(0.25);
        const auto half = v->layer()->presentationLayer();
        c.check(*v, *quarter, *half, easedQuarter);
        // Stops at 0.999 of the 1 second, where the completion must not have run; the next 0.001
        // reaches the end.
        advance(0.499);
        EXPECT_TRUE(done.empty());
        advance(0.001);
        EXPECT_EQ(done, std::vector<bool>{true});
        EXPECT_FALSE(v->layer()->hasAnimations());
    }
}

TEST_F(UIViewAnimationTest, CompletionTellsWhetherEveryAnimationFinished) {
    struct Case {
        const char* name;
        std::function<void(const Ref<UIView>& v, UIViewAnimationTest& t)> interrupt;
        // The flags in the order they arrive. The first block animates two properties but has one
        // completion, which hears true only if both run to their end.
        std::vector<bool> heard;
    } cases[] = {
        {"left alone", [](auto&, auto&) {}, {true}},
        {"layer animations removed",
         [](auto& v, auto&) { v->layer()->removeAllAnimations(); },
         {false}},
        {"one of its two animations removed",
         [](auto& v, auto&) { v->layer()->removeAnimationForKey("opacity"); },
         {false}},
        {"replaced by a later block on the same property",
         [](auto& v, auto& t) {
             // Takes over opacity half way through, so the first block hears false, and the new
             // block hears true when it ends.
             UIView::animateWithDuration(
                 1, [&] { v->setAlpha(1); }, t.record());
         },
         {false, true}},
        {"a later block on another property leaves it",
         [](auto& v, auto& t) {
             // Bounds has a key of its own, so neither block disturbs the other and both finish.
             UIView::animateWithDuration(
                 1, [&] { v->setBounds(CGRectMake(0, 0, 1, 1)); }, t.record());
         },
         {true, true}},
        {"view taken out of the window", [](auto& v, auto&) { v->removeFromSuperview(); }, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done.clear();
        auto w = makeWindow(CGRectMake(0, 0, 320, 480));
        auto v = makeView(CGRectMake(0, 0, 100, 100));
        // The view needs a window here because the last case takes it out of one.
        w->addSubview(v);
        UIView::animateWithDuration(
            1,
            [&] {
                v->setCenter(CGPointMake(200, 200));
                v->setAlpha(0.5);
            },
            record());
        advance(0.5);
        c.interrupt(v, *this);
        // Long enough for a block started by the interruption at 0.5 to run its full second.
        advance(5);
        EXPECT_EQ(done, c.heard);
    }
}

TEST_F(UIViewAnimationTest, WithNothingToAnimateTheCompletionRunsOnTheNextTurn) {
    struct Case {
        const char* name;
        double duration;
        std::function<void(UIView&)> block;
        // Left empty where the row has no new center to check.
        std::optional<CGPoint> centerAfter;
    } cases[] = {
        {"zero duration", 0, [](UIView& v) { v.setCenter(CGPointMake(9, 9)); }, CGPointMake(9, 9)},
        {"no block", 1, nullptr, std::nullopt},
        {"nothing animatable", 1, [](UIView& v) { v.setTag(3); }, std::nullopt},
        {"same value again", 1, [](UIView& v) { v.setCenter(v.center()); }, std::nullopt},
        {"without animation inside the block", 1,
         [](UIView& v) {
             // Switches animation off for the inner change only; the center must still take its
             // new value.
             UIView::performWithoutAnimation([&] { v.setCenter(CGPointMake(7, 7)); });
         },
         CGPointMake(7, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done.clear();
        auto v = makeView(CGRectMake(0, 0, 10, 10));
        UIView::animateWithDuration(
            c.duration,
            [&] {
                // Calling an empty std::function throws, so the row without a block runs an
                // animation block that does nothing.
                if (c.block) c.block(*v);
            },
            record());
        if (c.centerAfter) {
            EXPECT_EQ(v->center(), *c.centerAfter);
        }
        EXPECT_FALSE(v->layer()->hasAnimations());
        // The completion is deferred even when there is nothing to wait for, so callers can rely
        // on it running after animateWithDuration has returned.
        EXPECT_TRUE(done.empty()) << "never inside the caller's turn";
        oneTurn();
        // Having had nothing to animate counts as finished.
        EXPECT_EQ(done, std::vector<bool>{true});
    }
}

TEST_F(UIViewAnimationTest, DelayShiftsTheBeginAndTheOldValueShowsMeanwhile) {
    auto v = makeView(CGRectMake(0, 0, 10, 10));
    v->setAlpha(0);
    UIView::animateWithDuration(
        1, 0.5, UIViewAnimationOptionCurveLinear, [&] { v->setAlpha(1); }, record());
    EXPECT_EQ(v->alpha(), 1);
    // At 0.25 the 0.5 delay is still running: the model already says 1, but the screen must hold
    // the old 0.
    advance(0.25);
    EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 0, 1e-6);
    // Now at 0.75, which is 0.25 into the linear second, so opacity is 0.25.
    advance(0.5);
    EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 0.25, 1e-6);
    // Brings the clock to 1.499. The completion is due at 1.5, delay plus duration.
    advance(0.749);
    EXPECT_TRUE(done.empty());
    advance(0.001);
    EXPECT_EQ(done, std::vector<bool>{true});
}

TEST_F(UIViewAnimationTest, CurveOptionsPickTheTimingFunction) {
    // The linear row also carries an unrelated option, which must not disturb the choice of curve.
    struct Case {
        UIViewAnimationOptions option;
        CAMediaTimingFunctionName curve;
    } cases[] = {
        {UIViewAnimationOptionCurveEaseInOut, kCAMediaTimingFunctionEaseInEaseOut},
        {UIViewAnimationOptionCurveEaseIn, kCAMediaTimingFunctionEaseIn},
        {UIViewAnimationOptionCurveEaseOut, kCAMediaTimingFunctionEaseOut},
        {UIViewAnimationOptionCurveLinear | UIViewAnimationOptionAllowUserInteraction,
         kCAMediaTimingFunctionLinear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.curve));
        auto v = makeView(CGRectMake(0, 0, 10, 10));
        UIView::animateWithDuration(
            1, 0, c.option, [&] { v->setAlpha(0); }, nullptr);
        // Not the half, where linear and ease-in-ease-out both give 0.5 and could not be told
        // apart.
        advance(0.3);
        // Opacity falls from 1 to 0, so the progress is subtracted; linear gives 0.7.
        const double expected = 1 - CAMediaTimingFunction::functionWithName(c.curve).evaluate(0.3);
        EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), expected, 1e-6);
        advance(1);
    }
}

TEST_F(UIViewAnimationTest, BeginFromCurrentStateStartsWhereTheScreenIs) {
    for (bool fromCurrent : {false, true}) {
        SCOPED_TRACE(fromCurrent ? "from the current state" : "from the model");
        auto v = makeView(CGRectMake(0, 0, 10, 10));
        v->setCenter(CGPointMake(0, 0));
        UIView::animateWithDuration(
            1, 0, UIViewAnimationOptionCurveLinear, [&] { v->setCenter(CGPointMake(100, 0)); },
            nullptr);
        // Half way through a linear move from 0 to 100 the screen shows 50, while the model has
        // been 100 since the block ran.
        advance(0.5);
        UIView::animateWithDuration(
            1, 0,
            fromCurrent ? UIViewAnimationOptionBeginFromCurrentState
                        : UIViewAnimationOptionCurveEaseInOut,
            [&] { v->setCenter(CGPointMake(200, 0)); }, nullptr);
        // Both blocks animate position, so this key now holds the second animation.
        auto anim =
            std::dynamic_pointer_cast<CABasicAnimation>(v->layer()->animationForKey("position"));
        ASSERT_TRUE(anim && anim->fromValue());
        // The option decides only the starting point: 50 continues from what is on screen, 100
        // jumps to the model value first.
        EXPECT_EQ(std::get<CGPoint>(*anim->fromValue()), CGPointMake(fromCurrent ? 50 : 100, 0));
        advance(2);
    }
}

TEST_F(UIViewAnimationTest, HitTestingUsesModelValuesAndRefusesAnimatingViews) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "interaction allowed" : "interaction refused");
        auto w = makeWindow(CGRectMake(0, 0, 400, 400));
        // Windows start hidden, and hit testing passes over hidden views.
        w->makeKeyAndVisible();
        auto v = makeView(CGRectMake(0, 0, 100, 100), "moving");
        w->addSubview(v);
        UIView::animateWithDuration(
            1, 0, allow ? UIViewAnimationOptionAllowUserInteraction : UIViewAnimationOptions{},
            [&] { v->setCenter(CGPointMake(300, 300)); }, nullptr);
        advance(0.1);  // on screen it is still near the top left
        EXPECT_EQ(v->isRefusingInteractionForAnimation(), !allow);
        // The model frame already spans 250 to 350 on both axes, so a touch where the view still
        // appears falls through to the window.
        EXPECT_EQ(w->hitTest(CGPointMake(20, 20), nullptr), w) << "the old place is empty";
        // A view that refuses interaction is skipped and the window behind it answers. The
        // Ref<UIView> conversion gives both arms of the conditional one type.
        EXPECT_EQ(w->hitTest(CGPointMake(300, 300), nullptr), allow ? v : Ref<UIView>(w));
        // Brings the clock to 1.1, past the end, where the refusal must have been lifted.
        advance(1);
        EXPECT_FALSE(v->isRefusingInteractionForAnimation());
        EXPECT_EQ(w->hitTest(CGPointMake(300, 300), nullptr), v);
    }
}

// Lays its one subview out to fill its bounds.
class FillingView : public UIView {
    PF_CLASS(FillingView, UIView)
  public:
    // Sets the frame with no animation of its own, so whether the child animates depends on
    // whether this runs while a block is animating.
    void layoutSubviews() override {
        if (!subviews().empty()) subviews()[0]->setFrame(bounds());
    }
};

TEST_F(UIViewAnimationTest, LayoutSubviewsOptionAnimatesTheLayoutToo) {
    for (bool layout : {false, true}) {
        SCOPED_TRACE(layout ? "with LayoutSubviews" : "without");
        auto parent = makeView<FillingView>(CGRectMake(0, 0, 100, 100));
        auto child = makeView(CGRectMake(0, 0, 100, 100));
        parent->addSubview(child);
        // Settles the first layout beforehand, so that the layout seen below comes from the bounds
        // change alone.
        parent->layoutIfNeeded();
        UIView::animateWithDuration(
            1, 0, layout ? UIViewAnimationOptionLayoutSubviews : UIViewAnimationOptions{},
            [&] { parent->setBounds(CGRectMake(0, 0, 200, 200)); }, nullptr);
        // With the option, layout has already run as part of the animation when the call returns,
        // so the child has a bounds animation. Without it, the child has not been animated.
        EXPECT_EQ(child->layer()->animationForKey("bounds") != nullptr, layout);
        // Runs layout still pending, outside the block. Either way the child's model size must end
        // at 200x200.
        parent->layoutIfNeeded();
        EXPECT_EQ(child->bounds().size, CGSizeMake(200, 200));
        advance(2);
    }
}

TEST_F(UIViewAnimationTest, OffTheMainThreadNothingIsAnimated) {
    auto v = makeView(CGRectMake(0, 0, 10, 10));
    bool ran = false;
    // offMain joins its thread before returning, so ran has its final value when it is read.
    offMain([&] { UIView::animateWithDuration(1, [&] { ran = true; }); });
    EXPECT_FALSE(ran);
    // Takes the expected assertion off the record, as the harness would otherwise report it.
    // Exactly one is due, and it must name the method called.
    const auto failures = takeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("UIView.animateWithDuration"), std::string::npos);
}

}  // namespace
