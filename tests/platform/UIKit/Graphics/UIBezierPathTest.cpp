/*
 * Checks path geometry without drawing, then checks painting by reading pixels back. The geometry
 * tests build a path and question its CGPath through point containment, bounding boxes and
 * element-wise equality. The drawing fixture keeps a small image context current for the length of
 * a test, so fill, stroke and addClip act on it and pixels can be read between steps. A larger
 * scene is rendered to a PNG, and a last test makes the same drawing calls with no current context
 * at all.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "CoreGraphics/CGImagePNG.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "platform/CoreGraphics/PixelTestSupport.h"

namespace {

using namespace cgtest;
constexpr double kPi = std::numbers::pi;

// Passes the path's own fill rule, so the answer agrees with what fill would paint. The null
// transform means the point is in the path's own coordinates.
bool contains(const Ref<UIBezierPath>& p, CGPoint point) {
    return CGPathContainsPoint(p->CGPath(), nullptr, point, p->usesEvenOddFillRule());
}

TEST(UIBezierPath, RoundedRectRadiusIsClampedToHalfTheShorterSide) {
    struct Case {
        CGRect rect;
        CGFloat radius;
        // The radius that should really be used: for a 40 by 20 rectangle and radius 100, half the
        // shorter side is 10.
        CGFloat clamped;
    } cases[] = {
        {CGRectMake(0, 0, 40, 20), 100, 10},
        {CGRectMake(0, 0, 20, 40), 15, 10},
        {CGRectMake(0, 0, 40, 40), 20, 20},
        {CGRectMake(0, 0, 40, 20), 4, 4},
    };
    for (const auto& c : cases) {
        auto big = UIBezierPath::bezierPathWithRoundedRect(c.rect, c.radius);
        auto exact = UIBezierPath::bezierPathWithRoundedRect(c.rect, c.clamped);
        // Equality compares the path elements, so the clamped path must have the same segments and
        // numbers as the exact one, not just a similar outline. The bounding box then shows that
        // rounding leaves the outer size alone.
        EXPECT_TRUE(CGPathEqualToPath(big->CGPath(), exact->CGPath())) << c.radius;
        EXPECT_EQ(CGPathGetPathBoundingBox(big->CGPath()), c.rect);
    }
    // A square with half-side radius is a circle: its corners are outside.
    auto circle = UIBezierPath::bezierPathWithRoundedRect(CGRectMake(0, 0, 40, 40), 1000);
    // The circle has centre (20, 20) and radius 20. (3, 3) is about 24 from the centre, so
    // outside, while (20, 1) is 19 away, just inside.
    EXPECT_FALSE(contains(circle, {3, 3}));
    EXPECT_TRUE(contains(circle, {20, 1}));
}

TEST(UIBezierPath, RoundingChosenCorners) {
    CGRect r = CGRectMake(0, 0, 40, 20);
    struct Case {
        UIRectCorner corners;
        bool tl, tr, bl, br;  // whether each corner point region is cut away
    } cases[] = {
        {UIRectCornerTopLeft, true, false, false, false},
        {UIRectCornerTopRight | UIRectCornerBottomLeft, false, true, true, false},
        {UIRectCornerAllCorners, true, true, true, true},
        {static_cast<UIRectCorner>(0), false, false, false, false},
    };
    for (const auto& c : cases) {
        auto p = UIBezierPath::bezierPathWithRoundedRect(r, c.corners, {8, 8});
        // With radii of 8 the top left arc is centred on (8, 8), and (0.5, 0.5) lies about 10.6
        // from it, so a rounded corner leaves it out and a square one takes it in. The other three
        // probes mirror this one.
        EXPECT_EQ(contains(p, {0.5, 0.5}), !c.tl) << c.corners;
        EXPECT_EQ(contains(p, {39.5, 0.5}), !c.tr) << c.corners;
        EXPECT_EQ(contains(p, {0.5, 19.5}), !c.bl) << c.corners;
        EXPECT_EQ(contains(p, {39.5, 19.5}), !c.br) << c.corners;
        EXPECT_TRUE(contains(p, {20, 10}));
    }
    // Radii are clamped here too.
    auto big = UIBezierPath::bezierPathWithRoundedRect(r, UIRectCornerAllCorners, {50, 50});
    auto half = UIBezierPath::bezierPathWithRoundedRect(r, 10);
    EXPECT_TRUE(CGPathEqualToPath(big->CGPath(), half->CGPath()));
}

TEST(UIBezierPath, ClockwiseIsOnScreenClockwise) {
    // y grows downwards: a clockwise quarter from 0 to π/2 sweeps the lower right.
    auto quarter = UIBezierPath::bezierPathWithArcCenter({0, 0}, 10, 0, kPi / 2, true);
    // The path bounding box ignores curve control points, so it measures the arc itself: from (10,
    // 0) to (0, 10), a 10 by 10 box.
    CGRect q = CGPathGetPathBoundingBox(quarter->CGPath());
    EXPECT_NEAR(q.origin.x, 0, 1e-9);
    EXPECT_NEAR(q.origin.y, 0, 1e-9);
    EXPECT_NEAR(q.size.width, 10, 1e-9);
    EXPECT_NEAR(q.size.height, 10, 1e-9);
    auto rest = UIBezierPath::bezierPathWithArcCenter({0, 0}, 10, 0, kPi / 2, false);
    // The other direction takes the remaining three quarters, passing y -10 and y 10, hence a
    // height of 20.
    EXPECT_NEAR(CGPathGetPathBoundingBox(rest->CGPath()).size.height, 20, 1e-9);
}

TEST(UIBezierPath, BuildingAppendingAndSnapshots) {
    auto p = UIBezierPath::bezierPath();
    p->moveToPoint({0, 0});
    p->addLineToPoint({10, 0});
    p->addLineToPoint({0, 10});
    p->closePath();
    // Taken before the appends below: a CGPath handed out earlier must keep its own elements when
    // the bezier path grows.
    CGPathRef before = p->CGPath();
    p->appendPath(UIBezierPath::bezierPathWithOvalInRect(CGRectMake(20, 20, 10, 10)));
    // Appending null must add nothing; the bounds checked below come from the triangle and the
    // oval alone.
    p->appendPath(nullptr);
    EXPECT_NE(before->elements().size(), p->CGPath()->elements().size());
    EXPECT_EQ(CGPathGetBoundingBox(before), CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(CGPathGetBoundingBox(p->CGPath()), CGRectMake(0, 0, 30, 30));
    EXPECT_TRUE(contains(p, {25, 25}));
    EXPECT_EQ(p->lineWidth(), 1);
    EXPECT_FALSE(p->usesEvenOddFillRule());
}

// Gives each test a fresh transparent 8 by 8 context at scale 1, so one point is one pixel. The
// destructor ends the context even when an assertion leaves the test early, which keeps the
// context stack balanced for the next test.
class UIBezierPathDrawing : public ::testing::Test {
  protected:
    UIBezierPathDrawing() { UIGraphicsBeginImageContextWithOptions({8, 8}, false, 1); }
    ~UIBezierPathDrawing() override { UIGraphicsEndImageContext(); }
    // Takes a new image on each call, so it shows what has been drawn so far and can be used
    // between drawing steps.
    RGBA at(size_t x, size_t y) {
        CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
        return imageRGBA(*image, x, y);
    }
};

TEST_F(UIBezierPathDrawing, FillHonoursTheFillRuleAndLeavesStateAlone) {
    auto ring = UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 8, 8));
    ring->appendPath(UIBezierPath::bezierPathWithRect(CGRectMake(2, 2, 4, 4)));
    UIColor::redColor().setFill();
    ring->fill();
    EXPECT_EQ(at(4, 4), kRed);  // non-zero: both squares run the same way

    UIColor::blueColor().setFill();
    ring->setUsesEvenOddFillRule(true);
    // Under the even-odd rule the inner square is enclosed twice and gets no paint, so (4, 4)
    // keeps the red of the first fill and only the ring turns blue.
    ring->fill();
    EXPECT_EQ(at(4, 4), kRed);
    EXPECT_EQ(at(0, 0), kBlue);
    // This is the flip the image context started with, y to 8 - y, so fill left the transform as
    // it was. A path left behind in the context would also be added to by the next drawing code.
    EXPECT_EQ(CGContextGetCTM(UIGraphicsGetCurrentContext()),
              CGAffineTransformMake(1, 0, 0, -1, 0, 8));
    EXPECT_TRUE(CGContextIsPathEmpty(UIGraphicsGetCurrentContext()));
}

TEST_F(UIBezierPathDrawing, StrokeUsesItsLineWidth) {
    auto line = UIBezierPath::bezierPath();
    line->moveToPoint({0, 4});
    line->addLineToPoint({8, 4});
    line->setLineWidth(4);
    UIColor::greenColor().setStroke();
    line->stroke();
    // A width of 4 centred on y 4 covers y 2 to 6, which is rows 2 to 5 in full.
    for (size_t y = 0; y < 8; ++y) EXPECT_EQ(at(3, y), (y >= 2 && y < 6) ? kGreen : kClear) << y;
    // The context's own line width is untouched.
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    // At the default width of 1 this line covers row 0 exactly. Had the width of 4 leaked into the
    // context, it would reach y 2.5 and paint row 1 too.
    CGContextMoveToPoint(ctx, 0, 0.5);
    CGContextAddLineToPoint(ctx, 8, 0.5);
    CGContextStrokePath(ctx);
    EXPECT_EQ(at(3, 0), kGreen);
    EXPECT_EQ(at(3, 1), kClear);
}

TEST_F(UIBezierPathDrawing, AddClipLimitsLaterDrawing) {
    UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 8, 8))->addClip();
    UIColor::redColor().setFill();
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 8, 8));
    EXPECT_EQ(at(4, 4), kRed);
    // The clip circle has radius 4 round (4, 4). Even the innermost point of this corner pixel,
    // (1, 1), is about 4.24 away, so no edge smoothing can tint it.
    EXPECT_EQ(at(0, 0), kClear);
    EXPECT_EQ(at(7, 7), kClear);
}

// A small scene kept as a PNG for people to look at: a rounded card with a
// border, a circle, a partly rounded badge and a clipped stripe.
TEST(UIBezierPathScene, RendersToPNG) {
    UIGraphicsBeginImageContextWithOptions({120, 80}, false, 2);
    UIColor::colorWithWhite(0.95, 1).setFill();
    UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 120, 80))->fill();
    auto card = UIBezierPath::bezierPathWithRoundedRect(CGRectMake(10, 10, 100, 60), 12);
    UIColor::whiteColor().setFill();
    card->fill();
    card->setLineWidth(2);
    UIColor::darkGrayColor().setStroke();
    card->stroke();
    UIColor::systemRedColor().setFill();
    UIBezierPath::bezierPathWithOvalInRect(CGRectMake(20, 20, 24, 24))->fill();
    UIColor::blueColor().setFill();
    UIBezierPath::bezierPathWithRoundedRect(CGRectMake(56, 22, 44, 18),
                                            UIRectCornerTopLeft | UIRectCornerBottomRight, {9, 9})
        ->fill();
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    // A clip can only be narrowed, so the state is saved first and restored to get the full
    // drawing area back.
    CGContextSaveGState(ctx);
    UIBezierPath::bezierPathWithArcCenter({80, 56}, 10, 0, 2 * kPi, true)->addClip();
    UIColor::greenColor().setFill();
    // The stripe runs from x 60 to 100, but the clip circle lets it show only between x 70 and 90.
    CGContextFillRect(ctx, CGRectMake(60, 52, 40, 8));
    CGContextRestoreGState(ctx);
    // The image has to be taken while its context is still current, before the context is ended.
    CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), 240u);
    // The red circle's centre, in pixels at scale 2.
    RGBA red = imageRGBA(*image, 64, 64);
    EXPECT_EQ(red, (RGBA{255, 59, 48, 255}));
    // The card's rounded corner shows the background.
    EXPECT_TRUE(near(imageRGBA(*image, 21, 21), {242, 242, 242, 255}));
    EXPECT_TRUE(CGImageWritePNG(*image, renderOutputPath("coregraphics/scene.png")));
}

TEST(UIBezierPathNoContext, DrawingWithoutAContextDoesNothing) {
    // If a context were still current here, the calls below would draw into it and the test would
    // prove nothing. It passes when they simply return.
    ASSERT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    auto p = UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 1, 1));
    p->fill();
    p->stroke();
    p->addClip();
}

}  // namespace
