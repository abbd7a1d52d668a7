/*
 * Checks the layer's static side, without animations: geometry, the sublayer tree, coordinate
 * conversion, delegate calls, defaults and the main-thread rule. Geometry tests set bounds,
 * position, anchor and transform and compare the derived frame with worked-out numbers. Tree tests
 * follow order and ownership through inserts, moves and removals. Calls that the layer must refuse
 * are checked twice: the state stays as it was, and a failure is recorded in NSAssertionHandler.
 * The tests that provoke such failures clear them afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Core/NSAssertionHandler.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATextLayer.h"
#include "Testing/Harness.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Goes through setFrame, so with the default centre anchor the position ends up in the middle: a
// frame of (0, 0, 10, 10) gives position (5, 5).
Ref<CALayer> layerWithFrame(CGRect frame) {
    auto l = alloc<CALayer>();
    l->setFrame(frame);
    return l;
}

// Compares number by number with a tolerance, since rotated frames pass through sine and cosine
// and are rarely exact. The text names the failing case.
void expectRect(CGRect actual, CGRect expected, const std::string& what) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6) << what;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6) << what;
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6) << what;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6) << what;
}

class CALayerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(CALayerTest, FrameComesFromBoundsPositionAnchorAndTransform) {
    struct Case {
        const char* name;
        CGPoint anchor;
        CATransform3D transform;
        // The box around the transformed bounds, with the anchor pinned at (100, 100). A centre
        // anchor puts the origin at (100 − 50, 100 − 25) = (50, 75). A quarter turn swaps the
        // sides to 50 × 100, and a y-rotation by π/3 scales the width by cos(π/3) = 0.5.
        CGRect frame;
    } cases[] = {
        {"centre anchor", {0.5, 0.5}, CATransform3DIdentity, CGRectMake(50, 75, 100, 50)},
        {"top-left anchor", {0, 0}, CATransform3DIdentity, CGRectMake(100, 100, 100, 50)},
        {"bottom-right anchor", {1, 1}, CATransform3DIdentity, CGRectMake(0, 50, 100, 50)},
        {"quarter turn about the centre",
         {0.5, 0.5},
         CATransform3DMakeRotation(kPi / 2, 0, 0, 1),
         CGRectMake(75, 50, 50, 100)},
        {"quarter turn about the top-left",
         {0, 0},
         CATransform3DMakeRotation(kPi / 2, 0, 0, 1),
         CGRectMake(50, 100, 50, 100)},
        {"scale 2 about the centre",
         {0.5, 0.5},
         CATransform3DMakeScale(2, 2, 1),
         CGRectMake(0, 50, 200, 100)},
        {"a y-rotation draws narrower",
         {0.5, 0.5},
         CATransform3DMakeRotation(kPi / 3, 0, 1, 0),
         CGRectMake(75, 75, 50, 50)},
    };
    for (const auto& c : cases) {
        auto l = alloc<CALayer>();
        l->setBounds(CGRectMake(0, 0, 100, 50));
        // Bounds and position are set directly, not through the frame, so the frame read below is
        // purely derived.
        l->setPosition(CGPointMake(100, 100));
        l->setAnchorPoint(c.anchor);
        l->setTransform(c.transform);
        expectRect(l->frame(), c.frame, c.name);
    }
}

TEST_F(CALayerTest, SettingTheFrameMovesThePositionForTheAnchor) {
    auto l = alloc<CALayer>();
    l->setAnchorPoint(CGPointMake(0, 1));
    l->setFrame(CGRectMake(10, 20, 30, 40));
    // The position is the frame's origin plus anchor times size: x = 10 + 0 · 30 = 10 and y = 20 +
    // 1 · 40 = 60.
    EXPECT_EQ(l->position(), CGPointMake(10, 60));
    EXPECT_EQ(l->bounds(), CGRectMake(0, 0, 30, 40));
    EXPECT_EQ(l->frame(), CGRectMake(10, 20, 30, 40));
    // The bounds origin is not part of the frame.
    l->setBounds(CGRectMake(7, 7, 30, 40));
    EXPECT_EQ(l->frame(), CGRectMake(10, 20, 30, 40));
}

TEST_F(CALayerTest, TreeOperationsKeepOrderAndOwnership) {
    auto root = layerWithFrame(CGRectMake(0, 0, 100, 100));
    auto a = alloc<CALayer>(), b = alloc<CALayer>(), c = alloc<CALayer>(), d = alloc<CALayer>();
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayerAtIndex(c, 0);
    root->insertSublayerAbove(d, a.get());
    EXPECT_EQ(root->sublayers(), (std::vector<Ref<CALayer>>{c, a, d, b}));
    // The layer is already a child, so inserting it again moves it instead of listing it twice: c,
    // a, d, b becomes b, c, a, d.
    root->insertSublayerBelow(b, c.get());
    EXPECT_EQ(root->sublayers(), (std::vector<Ref<CALayer>>{b, c, a, d}));
    // An index past the end means the end. The layer is taken out of its old place first, so the
    // list keeps four entries.
    root->insertSublayerAtIndex(a, 100);
    EXPECT_EQ(root->sublayers(), (std::vector<Ref<CALayer>>{b, c, d, a}));
    EXPECT_EQ(a->superlayer(), root);

    // Moving to another parent takes it from the first.
    auto other = alloc<CALayer>();
    other->addSublayer(c);
    EXPECT_EQ(root->sublayers(), (std::vector<Ref<CALayer>>{b, d, a}));
    EXPECT_EQ(c->superlayer(), other);

    Weak<CALayer> weak = d;
    // Drops the test's own reference, leaving the superlayer as the only owner.
    d.reset();
    EXPECT_FALSE(weak.expired()) << "held by its superlayer";
    // The temporary from lock keeps the layer alive during the call and goes at the end of the
    // statement, so the weak reference has expired on the next line.
    weak.lock()->removeFromSuperlayer();
    EXPECT_TRUE(weak.expired());

    // Cycles are refused.
    a->addSublayer(root);
    a->addSublayer(a);
    // One failure for adding an ancestor and one for adding the layer to itself; neither call
    // changes the tree.
    EXPECT_EQ(NSAssertionHandler::current().recordedFailures().size(), 2u);
    NSAssertionHandler::current().clearRecorded();
    EXPECT_TRUE(a->sublayers().empty());
    // A null child is ignored, so the list still holds just b and a.
    root->addSublayer(nullptr);
    EXPECT_EQ(root->sublayers().size(), 2u);

    // A mask belongs to no tree.
    auto mask = alloc<CALayer>();
    root->addSublayer(mask);
    // Becoming a mask takes the layer out of the superlayer it was just added to.
    b->setMask(mask);
    EXPECT_EQ(mask->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers(), (std::vector<Ref<CALayer>>{b, a}));
}

TEST_F(CALayerTest, ConvertGoesThroughPositionsTransformsAndBoundsOrigins) {
    auto root = layerWithFrame(CGRectMake(0, 0, 300, 300));
    auto scroller = layerWithFrame(CGRectMake(10, 20, 100, 100));
    // Moves the bounds origin without changing the frame, as scrolling does: content at y = 40 now
    // shows at the top edge.
    scroller->setBounds(CGRectMake(0, 40, 100, 100));
    auto turned = layerWithFrame(CGRectMake(0, 0, 20, 10));
    // Applied after the frame was set, so the frame call worked with the identity transform and
    // left the position at (10, 5), the point the layer turns about.
    turned->setAffineTransform(CGAffineTransformMakeRotation(kPi));
    root->addSublayer(scroller);
    scroller->addSublayer(turned);

    struct Case {
        CGPoint inTurned;
        CGPoint inRoot;
    } cases[] = {
        // Turned by half a turn about (10, 5): (0, 0) lands at (20, 10) in
        // the scroller, which shows its content 40 points higher.
        {{0, 0}, {30, -10}},
        {{20, 10}, {10, -20}},
        {{10, 5}, {20, -15}},
    };
    for (const auto& c : cases) {
        // Each level applies the transform about the position, then subtracts the parent's bounds
        // origin on the way up. For (0, 0) that is (20, 10) in the scroller, minus (0, 40), plus
        // its frame origin (10, 20), which gives (30, −10).
        const CGPoint up = turned->convertPointToLayer(c.inTurned, root.get());
        EXPECT_NEAR(up.x, c.inRoot.x, 1e-9);
        EXPECT_NEAR(up.y, c.inRoot.y, 1e-9);
        // The inverse route must lead back to the starting point, so both directions are checked
        // with the same pair.
        const CGPoint down = turned->convertPointFromLayer(c.inRoot, root.get());
        EXPECT_NEAR(down.x, c.inTurned.x, 1e-9);
        EXPECT_NEAR(down.y, c.inTurned.y, 1e-9);
    }
    // The half turn swaps opposite corners, (30, −10) and (10, −20), and the result is the upright
    // box around them. The second call asks for the same conversion from the root's side.
    expectRect(turned->convertRectToLayer(turned->bounds(), root.get()),
               CGRectMake(10, -20, 20, 10), "rect");
    expectRect(root->convertRectFromLayer(turned->bounds(), turned.get()),
               CGRectMake(10, -20, 20, 10), "rect from");
}

// Counts display requests and keeps the size reported with each bounds change, so tests can check
// how often and with which old size the layer called.
class Painter : public CALayerDelegate {
  public:
    int displays = 0;
    std::vector<CGSize> oldSizes;
    void displayLayer(CALayer&) override { ++displays; }
    void layerBoundsSizeDidChange(CALayer&, CGSize old) override { oldSizes.push_back(old); }
};

TEST_F(CALayerTest, DelegateIsAskedToDisplayStaleLayersAndToldAboutSizes) {
    Painter painter;
    auto l = alloc<CALayer>();
    l->setDelegate(&painter);
    // A new layer is not stale, so asking it to display does not reach the delegate.
    l->displayIfNeeded();
    EXPECT_EQ(painter.displays, 0);
    l->setNeedsDisplay();
    l->displayIfNeeded();
    // The first call cleared the stale mark, so this one must not display again.
    l->displayIfNeeded();
    EXPECT_EQ(painter.displays, 1);
    l->setNeedsDisplayInRect(CGRectZero);
    EXPECT_FALSE(l->needsDisplay()) << "an empty rectangle dirties nothing";

    l->setFrame(CGRectMake(0, 0, 10, 10));
    l->setFrame(CGRectMake(5, 5, 10, 10));  // moved only
    l->setBounds(CGRectMake(0, 0, 20, 10));
    // Two entries for three changes: the first frame reports the old size 0 × 0, the pure move
    // reports nothing, and the new bounds report 10 × 10.
    EXPECT_EQ(painter.oldSizes, (std::vector<CGSize>{{0, 0}, {10, 10}}));
    // The layer was given a plain pointer to a local object, so the link is cut before the painter
    // goes away.
    l->setDelegate(nullptr);
}

TEST_F(CALayerTest, AppearanceDefaultsAndClamping) {
    auto l = alloc<CALayer>();
    EXPECT_EQ(l->anchorPoint(), CGPointMake(0.5, 0.5));
    EXPECT_FLOAT_EQ(l->opacity(), 1);
    EXPECT_FALSE(l->backgroundColor().has_value());
    EXPECT_EQ(l->borderColor(), CGColor::gray(0, 1));
    EXPECT_FLOAT_EQ(l->shadowOpacity(), 0);
    EXPECT_EQ(l->shadowOffset(), CGSizeMake(0, -3));
    EXPECT_EQ(l->shadowRadius(), 3);
    EXPECT_EQ(l->contentsGravity(), kCAGravityResize);
    EXPECT_EQ(l->contentsScale(), 1);
    // Values outside 0 to 1 are clamped and not refused: 1.5 becomes 1, and −1 below becomes 0.
    l->setOpacity(1.5f);
    EXPECT_FLOAT_EQ(l->opacity(), 1);
    l->setOpacity(-1);
    EXPECT_FLOAT_EQ(l->opacity(), 0);
    l->setContentsScale(0);
    EXPECT_EQ(l->contentsScale(), 1) << "a scale must be positive";
    l->setContentsGravity(kCAGravityResizeAspectFill);
    // Compared with the literal text, which checks the constant's value as well as the round trip.
    EXPECT_EQ(l->contentsGravity(), "resizeAspectFill");

    auto shape = alloc<CAShapeLayer>();
    EXPECT_EQ(shape->fillColor(), CGColor::gray(0, 1));
    EXPECT_FALSE(shape->strokeColor().has_value());
    EXPECT_EQ(shape->fillRule(), kCAFillRuleNonZero);
    shape->setFillRule(kCAFillRuleEvenOdd);
    EXPECT_EQ(shape->fillRule(), kCAFillRuleEvenOdd);
    // An unknown rule falls back to non-zero. The rule was even-odd just before, so simply
    // ignoring the call would fail the next check.
    shape->setFillRule("sideways");
    EXPECT_EQ(shape->fillRule(), kCAFillRuleNonZero);
    shape->setLineCap(kCALineCapRound);
    EXPECT_EQ(shape->lineCap(), kCALineCapRound);
    EXPECT_TRUE(shape->isKindOfClass(CALayer::classInfo()));

    auto text = alloc<CATextLayer>();
    EXPECT_EQ(text->fontSize(), 36);
    EXPECT_EQ(text->foregroundColor(), CGColor::gray(1, 1));
    // Text outside ASCII checks that the string comes back unchanged.
    text->setString("你好 layer");
    text->setAlignmentMode(kCAAlignmentCenter);
    EXPECT_EQ(text->string(), "你好 layer");
    EXPECT_EQ(text->alignmentMode(), kCAAlignmentCenter);
}

TEST_F(CALayerTest, MutatorsOffTheMainThreadAreDropped) {
    auto l = layerWithFrame(CGRectMake(0, 0, 10, 10));
    auto child = alloc<CALayer>();
    std::thread t([&] {
        l->setPosition(CGPointMake(99, 99));
        l->addSublayer(child);
    });
    // The thread has to finish before the layer is read, or the checks could run ahead of its
    // calls.
    t.join();
    // Still the centre of the 10 × 10 frame, so the move to (99, 99) left no trace.
    EXPECT_EQ(l->position(), CGPointMake(5, 5));
    EXPECT_TRUE(l->sublayers().empty());
    const auto failures = NSAssertionHandler::current().recordedFailures();
    ASSERT_EQ(failures.size(), 2u);
    // Failures are kept in call order, and each names the refused method, so the position comes
    // first and the sublayer second.
    EXPECT_NE(failures[0].description.find("CALayer.setPosition"), std::string::npos);
    EXPECT_NE(failures[1].description.find("CALayer.addSublayer"), std::string::npos);
    NSAssertionHandler::current().clearRecorded();
}

}  // namespace
