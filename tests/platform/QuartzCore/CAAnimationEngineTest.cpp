/*
 * Runs explicit animations on layers under a virtual clock and checks three things: what the
 * delegate hears when an animation stops, what the presentation layer shows midway, and that the
 * model layer keeps its own values. A test adds an animation, moves time, then compares. It uses
 * advance where only the outcome matters, and moveClock with oneTurn where the exact main-loop
 * turn matters. StopRecorder collects the reports in the order they arrive, so its vector checks
 * both the count and the order of stops. Table-driven tests build a new layer for each case and
 * remove its animations before the next one.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AnimationTestSupport.h"
#include "Core/NSAssertionHandler.h"
#include "CoreGraphics/CGPath.h"
#include "Darwin/HostTime.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "Testing/Harness.h"

namespace {

using animtest::moveClock;
using animtest::oneTurn;
using animtest::StopRecorder;
using platform::testing::advance;
using platform::testing::runUntilIdle;

// Both ends are explicit, so the layer's own opacity plays no part in the animated values. The
// delegate may be null in tests that only look at values or keys.
Ref<CABasicAnimation> fade(double duration, const Ref<CAAnimationDelegate>& delegate) {
    auto anim = CABasicAnimation::animationWithKeyPath("opacity");
    anim->setFromValue(0.0);
    anim->setToValue(1.0);
    anim->setDuration(duration);
    anim->setDelegate(delegate);
    return anim;
}

class CAAnimationEngineTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so the harness exists before the body runs and is
    // torn down only after the body's own layers and recorders have gone.
    platform::testing::Harness harness;
};

TEST_F(CAAnimationEngineTest, FinishedIsReportedOnTheTurnAfterTheEnd) {
    auto layer = alloc<CALayer>();
    auto rec = std::make_shared<StopRecorder>();
    layer->addAnimation(fade(1, rec), "fade");
    // Drains whatever adding has queued, so the single turns below deal only with what the clock
    // moves cause.
    runUntilIdle();

    // One millisecond short of the 1 s duration: a full turn here must neither report a stop nor
    // take the animation off the layer.
    moveClock(0.999);
    oneTurn();
    EXPECT_TRUE(rec->stops.empty());
    EXPECT_TRUE(layer->hasAnimations());

    moveClock(0.001);
    oneTurn();  // the end timer: the animation leaves the layer ...
    EXPECT_FALSE(layer->hasAnimations());
    EXPECT_TRUE(rec->stops.empty()) << "the delegate hears it on the next turn";
    // A turn runs the posts queued before it and then the due timers, so anything the end timer
    // posts has to wait for this second turn.
    oneTurn();
    EXPECT_EQ(rec->stops, std::vector<bool>{true});
}

// Each scenario adds "a" (1 s) and maybe more, acts, then runs 10 s.
TEST_F(CAAnimationEngineTest, StopsReportFinishedOrNot) {
    // The action runs at 0.5 s, halfway through "a". The last field says whether key "a" can still
    // be found on the layer after the 10 s that follow.
    struct Case {
        const char* name;
        std::function<void(const Ref<CALayer>&, const Ref<StopRecorder>&)> act;
        std::vector<bool> stops;  // in the order heard
        bool layerKeepsAnimation;
    } cases[] = {
        {"runs to its end", [](auto&, auto&) {}, {true}, false},
        {"removed by key", [](auto& l, auto&) { l->removeAnimationForKey("a"); }, {false}, false},
        {"all removed", [](auto& l, auto&) { l->removeAllAnimations(); }, {false}, false},
        {"replaced under its key: the old one is unfinished, the new one finishes",
         [](auto& l, auto& rec) { l->addAnimation(fade(2, rec), "a"); },
         {false, true},
         false},
        {"removing another key leaves it",
         [](auto& l, auto&) { l->removeAnimationForKey("other"); },
         {true},
         false},
        {"kept on completion: finished, and a later removal says nothing more",
         [](auto& l, auto& rec) {
             // This removal produces the leading false. The animation added next starts at 0.5 s,
             // ends at 1.5 s and produces the true.
             l->removeAllAnimations();
             auto kept = fade(1, rec);
             // Must be set before adding, because the layer stores a copy and later changes to
             // this object would not reach it.
             kept->setRemovedOnCompletion(false);
             l->addAnimation(kept, "a");
         },
         {false, true},
         true},
        {"forever never ends by itself",
         [](auto& l, auto& rec) {
             // The one false expected in this case belongs to the animation removed here; the
             // endless one stays silent for the whole 10 s.
             l->removeAllAnimations();
             auto loop = fade(1, rec);
             loop->setRepeatCount(HUGE_VALF);
             loop->setAutoreverses(true);
             l->addAnimation(loop, "a");
         },
         {false},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = alloc<CALayer>();
        auto rec = std::make_shared<StopRecorder>();
        layer->addAnimation(fade(1, rec), "a");
        advance(0.5);
        c.act(layer, rec);
        advance(10);
        EXPECT_EQ(rec->stops, c.stops);
        EXPECT_EQ(layer->animationForKey("a") != nullptr, c.layerKeepsAnimation);
        if (c.layerKeepsAnimation) {
            // Counted before the clean-up removal, so the check sees only what that removal adds:
            // the kept animation stays at 2 reports, while the endless one goes from 1 to 2.
            const auto heard = rec->stops.size();
            layer->removeAllAnimations();
            runUntilIdle();
            // Only the endless one had not stopped yet.
            EXPECT_EQ(rec->stops.size(),
                      heard + (std::string(c.name).starts_with("forever") ? 1 : 0));
        }
    }
}

TEST_F(CAAnimationEngineTest, ALayerThatDiesStopsItsAnimationsUnfinished) {
    auto rec = std::make_shared<StopRecorder>();
    {
        // This scope holds the test's only strong reference to the layer, so the layer dies at the
        // closing brace with its animation not yet run, while the recorder lives on.
        auto layer = alloc<CALayer>();
        layer->addAnimation(fade(1, rec), "a");
    }
    // Goes past the 1 s end on purpose: a leftover end timer would show up as a second report.
    advance(2);
    EXPECT_EQ(rec->stops, std::vector<bool>{false});
}

TEST_F(CAAnimationEngineTest, TheLayerKeepsACopyAndNamesUnkeyedAnimations) {
    auto layer = alloc<CALayer>();
    layer->setOpacity(0.5f);
    auto anim = fade(1, nullptr);
    // The begin time is compared with this value exactly, which relies on the clock standing still
    // between this read and the two adds.
    const double start = CACurrentMediaTime();
    layer->addAnimation(anim, "");
    // A repeated real key would replace the first animation. An empty key gets a generated,
    // distinct name instead, so both adds survive.
    layer->addAnimation(anim, "");
    anim->setDuration(100);  // changes nothing already added
    anim->setToValue(0.0);

    const auto keys = layer->animationKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_FALSE(keys[0].empty());
    const auto stored = layer->animationForKey(keys[0]);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored.get(), anim.get());
    EXPECT_EQ(stored->duration(), 1);
    EXPECT_EQ(stored->beginTime(), start) << "the copy holds its absolute begin";
    EXPECT_EQ(anim->beginTime(), 0) << "the caller's animation is not touched";

    advance(0.5);
    // Half of the stored 1 s from 0 to 1 gives 0.5. Had the later edits reached the copies, they
    // would run from 0 to 0 and show 0.
    EXPECT_NEAR(layer->presentationLayer()->opacity(), 0.5, 1e-6);
    advance(0.5);
    EXPECT_FALSE(layer->hasAnimations());
    // A null animation is ignored and leaves no entry under the key.
    layer->addAnimation(nullptr, "x");
    EXPECT_FALSE(layer->hasAnimations());
}

TEST_F(CAAnimationEngineTest, KeyPathsMoveTheirPropertyHalfway) {
    const double pi = std::numbers::pi;
    // All three paths have the same elements in the same order (move, line, curve), so the ends
    // can be mixed point by point. The last curve point, for example, goes from (20, 20) to (40,
    // 60) and is (30, 40) halfway.
    auto pathA = alloc<CGMutablePath>();
    pathA->moveTo(CGPointMake(0, 0));
    pathA->addLineTo(CGPointMake(10, 0));
    pathA->addCurve(CGPointMake(10, 10), CGPointMake(20, 10), CGPointMake(20, 20));
    auto pathB = alloc<CGMutablePath>();
    pathB->moveTo(CGPointMake(10, 10));
    pathB->addLineTo(CGPointMake(30, 10));
    pathB->addCurve(CGPointMake(30, 30), CGPointMake(40, 30), CGPointMake(40, 60));
    auto pathHalf = alloc<CGMutablePath>();
    pathHalf->moveTo(CGPointMake(5, 5));
    pathHalf->addLineTo(CGPointMake(20, 5));
    pathHalf->addCurve(CGPointMake(20, 20), CGPointMake(30, 20), CGPointMake(30, 40));

    struct Case {
        const char* keyPath;
        CAAnimationValue from, to;
        // Receives the presentation layer one second into a two-second animation, so each check
        // expects the midpoint of from and to. Parts the key path does not name keep the model's
        // value: position.x gives (20, 7), with 7 from the model.
        std::function<void(const CALayer&)> check;
    } cases[] = {
        {"position", CGPointMake(0, 0), CGPointMake(100, 40),
         [](const CALayer& p) { EXPECT_EQ(p.position(), CGPointMake(50, 20)); }},
        {"position.x", 10.0, 30.0,
         [](const CALayer& p) { EXPECT_EQ(p.position(), CGPointMake(20, 7)); }},
        {"position.y", 10.0, 30.0,
         [](const CALayer& p) { EXPECT_EQ(p.position(), CGPointMake(3, 20)); }},
        {"opacity", 0.2, 0.6, [](const CALayer& p) { EXPECT_NEAR(p.opacity(), 0.4, 1e-6); }},
        {"bounds", CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 30, 50),
         [](const CALayer& p) { EXPECT_EQ(p.bounds(), CGRectMake(5, 0, 20, 30)); }},
        {"cornerRadius", 0.0, 8.0, [](const CALayer& p) { EXPECT_EQ(p.cornerRadius(), 4); }},
        {"backgroundColor", CGColor::rgb(1, 0, 0, 1), CGColor::gray(1, 0),
         [](const CALayer& p) {
             ASSERT_TRUE(p.backgroundColor());
             const auto c = p.backgroundColor()->rgba();
             EXPECT_NEAR(c[0], 1, 1e-9);
             // White with alpha 0 is mixed in without premultiplying: green goes from 0 to 1 and
             // reaches 0.5. With premultiplied components the clear end would add no green at all.
             EXPECT_NEAR(c[1], 0.5, 1e-9);
             EXPECT_NEAR(c[3], 0.5, 1e-9);
         }},
        {"transform.scale", 1.0, 2.0,
         [](const CALayer& p) {
             // A 20×10 layer at 1.5 scale about its centre.
             const CGRect f = p.frame();
             EXPECT_NEAR(f.size.width, 30, 1e-9);
             EXPECT_NEAR(f.size.height, 15, 1e-9);
             // Scaling happens about the anchor, by default the middle of the bounds, so the
             // centre stays at the model position's x of 3.
             EXPECT_NEAR(CGRectGetMidX(f), 3, 1e-9);
         }},
        {"transform.rotation.z", 0.0, pi,
         [](const CALayer& p) {
             const CGRect f = p.frame();  // a quarter turn: 10 wide, 20 high
             EXPECT_NEAR(f.size.width, 10, 1e-9);
             EXPECT_NEAR(f.size.height, 20, 1e-9);
         }},
        {"transform.rotation.y", 0.0, 2 * pi / 3,
         [](const CALayer& p) {
             // Drawn flat: a y-rotation by π/3 halves the width.
             EXPECT_NEAR(p.frame().size.width, 10, 1e-9);
             EXPECT_NEAR(p.frame().size.height, 10, 1e-9);
         }},
        {"transform", CATransform3DIdentity, CATransform3DMakeTranslation(10, 20, 0),
         [](const CALayer& p) {
             EXPECT_EQ(p.transform(), CATransform3DMakeTranslation(5, 10, 0));
         }},
        {"path", Ref<const CGPath>(pathA), Ref<const CGPath>(pathB),
         [&](const CALayer& p) {
             const auto& shape = dynamic_cast<const CAShapeLayer&>(p);
             ASSERT_TRUE(shape.path());
             EXPECT_EQ(*shape.path(), *pathHalf);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        // A shape layer serves every case: "path" needs one, and the other properties come from
        // CALayer.
        auto layer = alloc<CAShapeLayer>();
        layer->setBounds(CGRectMake(0, 0, 20, 10));
        layer->setPosition(CGPointMake(3, 7));
        layer->setPath(pathA);
        auto anim = CABasicAnimation::animationWithKeyPath(c.keyPath);
        anim->setFromValue(c.from);
        anim->setToValue(c.to);
        anim->setDuration(2);
        layer->addAnimation(anim, "k");
        advance(1);
        const auto presentation = layer->presentationLayer();
        // Checked before the callback runs, since the path case casts the reference to
        // CAShapeLayer and a failed reference cast throws.
        ASSERT_TRUE(presentation->isKindOfClass(CAShapeLayer::classInfo()));
        c.check(*presentation);
        // The model is untouched.
        EXPECT_EQ(layer->position(), CGPointMake(3, 7));
        EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 20, 10));
        EXPECT_EQ(layer->transform(), CATransform3DIdentity);
        EXPECT_EQ(layer->path(), Ref<const CGPath>(pathA));
        layer->removeAllAnimations();
        runUntilIdle();
    }
}

TEST_F(CAAnimationEngineTest, MissingEndsComeFromTheModelAndBy) {
    struct Case {
        const char* name;
        std::optional<CAAnimationValue> from, to, by;
        // The model's x is 10. From and by run from 30 to 40, giving 35; by and to run from 30 −
        // 10 = 20 to 30, giving 25; by alone runs from 10 to 20, giving 15.
        double halfway;
    } cases[] = {
        {"to only starts at the model", std::nullopt, 30.0, std::nullopt, 20},
        {"from only ends at the model", 30.0, std::nullopt, std::nullopt, 20},
        {"from and by", 30.0, std::nullopt, 10.0, 35},
        {"by and to", std::nullopt, 30.0, 10.0, 25},
        {"by only", std::nullopt, std::nullopt, 10.0, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = alloc<CALayer>();
        layer->setPosition(CGPointMake(10, 0));
        auto anim = CABasicAnimation::animationWithKeyPath("position.x");
        anim->setFromValue(c.from);
        anim->setToValue(c.to);
        anim->setByValue(c.by);
        anim->setDuration(1);
        layer->addAnimation(anim, "x");
        advance(0.5);
        EXPECT_NEAR(layer->presentationLayer()->position().x, c.halfway, 1e-9);
        layer->removeAllAnimations();
        runUntilIdle();
    }
}

TEST_F(CAAnimationEngineTest, PresentationSharesSublayersWithoutAdoptingThem) {
    auto layer = alloc<CALayer>();
    auto child = alloc<CALayer>();
    layer->addSublayer(child);
    // The running fade gives the last check its meaning: the model has an animation, and the
    // presentation layer still reports none.
    layer->addAnimation(fade(1, nullptr), "a");
    auto p = layer->presentationLayer();
    ASSERT_EQ(p->sublayers().size(), 1u);
    EXPECT_EQ(p->sublayers()[0], child);
    // The child appears in the presentation's list, yet its superlayer must remain the model, or
    // reading a presentation would change the real tree.
    EXPECT_EQ(child->superlayer(), layer);
    EXPECT_FALSE(p->hasAnimations());
}

TEST_F(CAAnimationEngineTest, MutatorsOffTheMainThreadAreDropped) {
    auto layer = alloc<CALayer>();
    auto anim = fade(1, nullptr);
    std::thread t([&] {
        anim->setDuration(5);
        layer->addAnimation(anim, "a");
    });
    // Joining first means the reads below cannot race with the thread's calls.
    t.join();
    EXPECT_EQ(anim->duration(), 1);
    EXPECT_FALSE(layer->hasAnimations());
    const auto failures = NSAssertionHandler::current().recordedFailures();
    // One failure for each dropped call, in call order; the size is asserted because the lines
    // below index into the vector.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].description.find("CAAnimation.setDuration"), std::string::npos);
    EXPECT_NE(failures[1].description.find("CALayer.addAnimation"), std::string::npos);
    // The two failures were expected, so they are cleared and not left in the recorder.
    NSAssertionHandler::current().clearRecorded();
}

}  // namespace
