/*
 * Checks how time becomes progress and progress becomes a value, in three stages: timing curves on
 * their own, then repeat, reverse, begin and fill on a layer, then springs. The curve test calls
 * the function directly and needs no clock. The layer tests add an animation, advance virtual time
 * and read the presentation layer. The spring test does both, using the spring's own fraction as
 * the reference for what the layer shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Darwin/HostTime.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::advance;

// One coordinate of a cubic Bézier curve that runs from 0 to 1, with a and b as the inner control
// values. The u³ term is missing because the start point is 0. With t = 0.5, a = 0.42 and b = 1 it
// gives 0.1575 + 0.375 + 0.125 = 0.6575.
double cubic(double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

TEST(CAMediaTimingFunctionTest, NamedCurvesSolveTheirBezier) {
    struct Case {
        CAMediaTimingFunctionName name;
        CGPoint c1, c2;
        double x, y;  // a published reference point of the curve
    } cases[] = {
        {kCAMediaTimingFunctionLinear, {0, 0}, {1, 1}, 0.3, 0.3},
        {kCAMediaTimingFunctionEaseIn, {0.42, 0}, {1, 1}, 0.5, 0.3153},
        {kCAMediaTimingFunctionEaseOut, {0, 0}, {0.58, 1}, 0.5, 0.6847},
        {kCAMediaTimingFunctionEaseInEaseOut, {0.42, 0}, {0.58, 1}, 0.5, 0.5},
        {kCAMediaTimingFunctionEaseInEaseOut, {0.42, 0}, {0.58, 1}, 0.25, 0.1291},
        {kCAMediaTimingFunctionDefault, {0.25, 0.1}, {0.25, 1}, 0.5, 0.8024},
    };
    for (const auto& c : cases) {
        const std::string what(c.name);
        const auto f = CAMediaTimingFunction::functionWithName(c.name);
        EXPECT_EQ(f.controlPointAtIndex(1), c.c1) << what;
        EXPECT_EQ(f.controlPointAtIndex(2), c.c2) << what;
        // The reference values have four decimals, so the tolerance is wide here; the loop below
        // does the precise check.
        EXPECT_NEAR(f.evaluate(c.x), c.y, 5e-4) << what;
        // The ends are compared exactly, so a paced animation starts and lands on its end values
        // without a rounding residue.
        EXPECT_EQ(f.evaluate(0), 0) << what;
        EXPECT_EQ(f.evaluate(1), 1) << what;
        // Exact along the whole curve, including the flat starts where a
        // plain Newton step stalls.
        for (double t = 0.001; t < 1; t += 0.037) {
            // One parameter t yields both x and y, so the expected y is known without solving
            // anything, while evaluate has to work its way back from x. For ease-in, t = 0.5 gives
            // x = 0.6575 and y = 0.5.
            const double x = cubic(t, c.c1.x, c.c2.x);
            EXPECT_NEAR(f.evaluate(x), cubic(t, c.c1.y, c.c2.y), 1e-9) << what << " t=" << t;
        }
    }
}

class CAAnimationTimingTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

// One opacity animation 0 → 1 over 1 s (linear) on a layer whose model
// opacity is 0.9, sampled through the presentation layer.
TEST_F(CAAnimationTimingTest, PresentationFollowsRepeatReverseBeginAndFill) {
    // Samples must be listed by rising time, because the loop moves the clock forward from one to
    // the next.
    struct Sample {
        double at;  // seconds after adding
        double opacity;
    };
    struct Case {
        const char* name;
        double beginOffset;  // 0: "now"
        // 0 plays a single cycle, as "plain" shows. A fraction stops partway: 1.5 ends in the
        // middle of the second cycle, so a forwards fill holds 0.5.
        float repeatCount;
        // Adds a mirrored pass, which makes a cycle 2 s long. At 1.25 s the value is on its way
        // back at 0.75, and at 100.25 s, 50 whole cycles later, it is 0.25 again. A forwards fill
        // then holds 0, not 1.
        bool autoreverses;
        CAMediaTimingFillMode fill;
        // When true, the animation leaves the layer at its end, so even a forwards fill has
        // nothing to hold and the model's 0.9 shows.
        bool removedOnCompletion;
        std::vector<Sample> samples;
    } cases[] = {
        {"plain",
         0,
         0,
         false,
         kCAFillModeRemoved,
         true,
         {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.99, 0.99}, {1.0, 0.9}, {3, 0.9}}},
        {"kept without fill shows the model",
         0,
         0,
         false,
         kCAFillModeRemoved,
         false,
         {{0.5, 0.5}, {1.5, 0.9}}},
        {"fill forwards holds the end",
         0,
         0,
         false,
         kCAFillModeForwards,
         false,
         {{0.5, 0.5}, {1.0, 1.0}, {5, 1.0}}},
        {"fill forwards but removed", 0, 0, false, kCAFillModeForwards, true, {{2, 0.9}}},
        {"later begin without fill",
         1,
         0,
         false,
         kCAFillModeRemoved,
         true,
         {{0.5, 0.9}, {1.25, 0.25}, {1.75, 0.75}, {2.5, 0.9}}},
        {"later begin with fill backwards",
         1,
         0,
         false,
         kCAFillModeBackwards,
         true,
         {{0.5, 0.0}, {1.5, 0.5}, {2.5, 0.9}}},
        {"fill both", 1, 0, false, kCAFillModeBoth, false, {{0.5, 0.0}, {1.5, 0.5}, {4, 1.0}}},
        {"autoreverse once",
         0,
         1,
         true,
         kCAFillModeForwards,
         false,
         {{0.25, 0.25}, {1.25, 0.75}, {1.75, 0.25}, {2.5, 0.0}}},
        {"two cycles",
         0,
         2,
         false,
         kCAFillModeRemoved,
         true,
         {{0.5, 0.5}, {1.25, 0.25}, {1.75, 0.75}, {2.1, 0.9}}},
        {"half a cycle more", 0, 1.5, false, kCAFillModeForwards, false, {{1.25, 0.25}, {3, 0.5}}},
        {"forever with autoreverse",
         0,
         HUGE_VALF,
         true,
         kCAFillModeRemoved,
         true,
         {{0.25, 0.25}, {1.25, 0.75}, {100.25, 0.25}, {1001.75, 0.25}}},
        {"FLT_MAX is forever too", 0, FLT_MAX, false, kCAFillModeRemoved, true, {{500.5, 0.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = alloc<CALayer>();
        layer->setOpacity(0.9f);
        auto anim = CABasicAnimation::animationWithKeyPath("opacity");
        anim->setFromValue(0.0);
        anim->setToValue(1.0);
        anim->setDuration(1);
        anim->setRepeatCount(c.repeatCount);
        anim->setAutoreverses(c.autoreverses);
        anim->setFillMode(c.fill);
        anim->setRemovedOnCompletion(c.removedOnCompletion);
        const double start = CACurrentMediaTime();
        // Left unset for offset 0, so that case covers the layer filling in the current time
        // itself.
        if (c.beginOffset != 0) anim->setBeginTime(start + c.beginOffset);
        layer->addAnimation(anim, "fade");
        for (const auto& s : c.samples) {
            // Advances by the distance to an absolute target, so rounding in one step does not add
            // up over the samples.
            advance(start + s.at - CACurrentMediaTime());
            EXPECT_NEAR(layer->presentationLayer()->opacity(), s.opacity, 1e-6) << "at " << s.at;
            EXPECT_FLOAT_EQ(layer->opacity(), 0.9f) << "the model never moves";
        }
        layer->removeAllAnimations();
        platform::testing::runUntilIdle();
    }
}

TEST_F(CAAnimationTimingTest, TimingFunctionPacesTheMove) {
    auto layer = alloc<CALayer>();
    auto anim = CABasicAnimation::animationWithKeyPath("position.x");
    anim->setFromValue(0.0);
    anim->setToValue(100.0);
    anim->setDuration(2);
    anim->setTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    layer->addAnimation(anim, "");
    advance(0.5);  // a quarter of the time
    // The ease-in-ease-out curve is at about 0.1291 after a quarter of the time, hence 12.91 of
    // 100. The curve is symmetric, so half the time gives exactly half the way.
    EXPECT_NEAR(layer->presentationLayer()->position().x, 12.91, 0.05);
    advance(0.5);
    EXPECT_NEAR(layer->presentationLayer()->position().x, 50, 1e-6);
}

TEST_F(CAAnimationTimingTest, SpringSettlesByItsSettlingDuration) {
    struct Case {
        double mass, stiffness, damping, velocity;
        // Matches ln 1000 ≈ 6.908 divided by a decay rate. The rate is damping / (2 · mass), but
        // no more than ω₀ = √(stiffness / mass): damping 10 gives 6.908 / 5 = 1.3816, while the
        // overdamped row uses ω₀ = 10 instead of 15 and gives 0.6908.
        double settling;
        bool overshoots;
    } cases[] = {
        {1, 60, 10, 0, 1.3816, true},    // ζ ≈ 0.65
        {1, 100, 10, 0, 1.3816, true},   // the defaults: ζ = 0.5
        {2, 300, 12, 0, 2.3026, true},   // ζω₀ = 3
        {1, 100, 20, 0, 0.6908, false},  // critically damped
        {1, 100, 30, 0, 0.6908, false},  // overdamped
        {1, 100, 10, 5, 1.3816, true},   // released moving
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "k=" << c.stiffness << " b=" << c.damping
                                        << " m=" << c.mass << " v=" << c.velocity);
        auto spring = CASpringAnimation::animationWithKeyPath("position.y");
        spring->setMass(c.mass);
        spring->setStiffness(c.stiffness);
        spring->setDamping(c.damping);
        spring->setInitialVelocity(c.velocity);
        EXPECT_NEAR(spring->settlingDuration(), c.settling, 1e-3);
        EXPECT_NEAR(spring->springFraction(0), 0, 1e-12);
        double peak = 0;
        for (double t = 0; t <= c.settling; t += 0.005)
            peak = std::max(peak, spring->springFraction(t));
        // The limit sits slightly above 1 so that a spring creeping up to its target does not
        // count as overshooting. With ζ = 0.5 and no initial velocity the peak is about 1.16, far
        // beyond it.
        EXPECT_EQ(peak > 1.0005, c.overshoots) << "peak " << peak;
        // An oscillating spring stays inside its envelope (times the phase's
        // amplitude, at most 1.16 here) once settled; a damped one creeps in.
        if (c.overshoots) {
            // The envelope is down to 0.001 by now; times 1.16 that is 0.00116, just inside the
            // 1.2e-3 allowed.
            for (double t = c.settling; t < c.settling + 3; t += 0.01)
                ASSERT_NEAR(spring->springFraction(t), 1, 1.2e-3) << "after settling, t=" << t;
        } else {
            double last = 0;
            // Runs to five settling times because an overdamped spring has a slow part. For
            // damping 30 it decays at 15 − √125 ≈ 3.8 per second and is still about 8 % short
            // after one settling time.
            for (double t = 0; t < 5 * c.settling; t += 0.01) {
                const double f = spring->springFraction(t);
                // The tiny slack absorbs rounding once the values are almost flat near 1.
                ASSERT_GE(f, last - 1e-12) << "moves back at t=" << t;
                last = f;
            }
            EXPECT_NEAR(last, 1, 1e-3);
        }

        // On a layer, the spring runs on elapsed time, not on the fraction.
        auto layer = alloc<CALayer>();
        spring->setFromValue(0.0);
        spring->setToValue(200.0);
        spring->setDuration(spring->settlingDuration());
        layer->addAnimation(spring, "drop");
        advance(0.1);
        // Passing progress instead of seconds would evaluate the spring at 0.1 / 1.3816 ≈ 0.072
        // and land elsewhere.
        EXPECT_NEAR(layer->presentationLayer()->position().y, 200 * spring->springFraction(0.1),
                    1e-6);
        layer->removeAllAnimations();
        platform::testing::runUntilIdle();
    }
}

}  // namespace
