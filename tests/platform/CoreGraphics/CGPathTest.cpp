/*
 * Exercises path building and path queries through both the C-style functions and the methods of
 * the path object: bounding boxes, containment, equality, the current point, arcs and appending.
 * Each test builds its own paths and shares only the constant and the rectangle helper. Results
 * that come out of arc or curve arithmetic are compared within 1e-9, while points that are merely
 * stored are compared exactly.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "CoreGraphics/CGPath.h"

namespace {

constexpr double kPi = std::numbers::pi;

void expectRectNear(CGRect got, CGRect want, const char* what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-9) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-9) << what;
    EXPECT_NEAR(got.size.width, want.size.width, 1e-9) << what;
    EXPECT_NEAR(got.size.height, want.size.height, 1e-9) << what;
}

TEST(CGPath, EmptyPath) {
    CGMutablePathRef p = CGPathCreateMutable();
    EXPECT_TRUE(CGPathIsEmpty(p));
    // The box of an empty path is the null rectangle, not a zero-sized one at the origin, which
    // would be a real place.
    EXPECT_TRUE(CGRectIsNull(CGPathGetBoundingBox(p)));
    EXPECT_FALSE(CGPathContainsPoint(p, nullptr, {0, 0}, false));
    // Segments need a start point.
    CGPathAddLineToPoint(p, nullptr, 5, 5);
    CGPathAddCurveToPoint(p, nullptr, 1, 1, 2, 2, 3, 3);
    CGPathCloseSubpath(p);
    EXPECT_TRUE(CGPathIsEmpty(p));
    // Null paths are accepted everywhere.
    CGPathMoveToPoint(nullptr, nullptr, 1, 1);
    EXPECT_TRUE(CGPathIsEmpty(nullptr));
    EXPECT_TRUE(CGRectIsNull(CGPathGetBoundingBox(nullptr)));
}

TEST(CGPath, BoundingBoxesTable) {
    struct Case {
        const char* name;
        std::function<void(CGMutablePath&)> build;
        // Encloses the control points too. CGRectNull marks an arc case that makes no claim about
        // this box, and the loop then skips the comparison.
        CGRect controlBox;
        CGRect tightBox;
    } cases[] = {
        {"rect", [](CGMutablePath& p) { p.addRect(CGRectMake(1, 2, 3, 4)); },
         CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
        {"ellipse", [](CGMutablePath& p) { p.addEllipseInRect(CGRectMake(0, 0, 20, 10)); },
         CGRectMake(0, 0, 20, 10), CGRectMake(0, 0, 20, 10)},
        {"rounded rect", [](CGMutablePath& p) { p.addRoundedRect(CGRectMake(0, 0, 20, 10), 3, 3); },
         CGRectMake(0, 0, 20, 10), CGRectMake(0, 0, 20, 10)},
        {"quad curve",
         [](CGMutablePath& p) {
             p.moveTo({0, 0});
             // y(t) = 20t(1 - t) peaks at 5 for t = 0.5, so the curve gets only halfway to its
             // control point at y = 10: the control box is 10 high, the tight box 5.
             p.addQuadCurve({5, 10}, {10, 0});
         },
         CGRectMake(0, 0, 10, 10), CGRectMake(0, 0, 10, 5)},
        {"counterclockwise quarter arc",
         [](CGMutablePath& p) {
             p.addArc({0, 0}, 10, 0, kPi / 2, false);
         },
         CGRectNull, CGRectMake(0, 0, 10, 10)},
        {"clockwise three quarters",
         [](CGMutablePath& p) {
             // Clockwise from angle 0 the arc runs down through (0,-10), on through (-10,0) and up
             // to (0,10), so it touches all four sides of the circle's box.
             p.addArc({0, 0}, 10, 0, kPi / 2, true);
         },
         CGRectNull, CGRectMake(-10, -10, 20, 20)},
        {"full circle",
         [](CGMutablePath& p) {
             // Both angles point the same way, yet a sweep of 2π has to give the whole circle and
             // not an empty arc.
             p.addArc({5, 5}, 5, 0, 2 * kPi, false);
         },
         CGRectNull, CGRectMake(0, 0, 10, 10)},
        {"translated rect",
         [](CGMutablePath& p) {
             CGAffineTransform t = CGAffineTransformMakeTranslation(5, 5);
             p.addRect(CGRectMake(0, 0, 1, 1), &t);
         },
         CGRectMake(5, 5, 1, 1), CGRectMake(5, 5, 1, 1)},
    };
    for (const auto& c : cases) {
        auto p = CGPathCreateMutable();
        c.build(*p);
        if (!CGRectIsNull(c.controlBox)) expectRectNear(p->boundingBox(), c.controlBox, c.name);
        expectRectNear(p->pathBoundingBox(), c.tightBox, c.name);
        // The control box always holds the drawn outline.
        EXPECT_TRUE(
            CGRectContainsRect(CGRectInset(p->boundingBox(), -1e-9, -1e-9), p->pathBoundingBox()))
            << c.name;
    }
}

TEST(CGPath, ContainmentUnderBothFillRules) {
    // Two nested squares drawn the same way round: a hole only for even-odd.
    auto same = CGPathCreateMutable();
    same->addRect(CGRectMake(0, 0, 10, 10));
    // At the centre both outlines count the same way and give winding number 2: not zero, so
    // filled, but even, so a hole under even-odd. In the ring only the outer square counts, giving
    // 1.
    same->addRect(CGRectMake(3, 3, 4, 4));
    // The inner square drawn the other way round: a hole for both rules.
    auto opposite = CGPathCreateMutable();
    opposite->addRect(CGRectMake(0, 0, 10, 10));
    // Maps x to 10 - x, so the square from 3 to 7 lands on itself (3 becomes 7 and 7 becomes 3)
    // with its direction reversed. At the centre the two outlines then cancel to winding number 0.
    CGAffineTransform mirror = CGAffineTransformMake(-1, 0, 0, 1, 10, 0);
    opposite->addRect(CGRectMake(3, 3, 4, 4), &mirror);

    struct Case {
        const char* name;
        CGPathRef path;
        CGPoint p;
        bool nonZero;
        bool evenOdd;
    } cases[] = {
        {"same: centre", same, {5, 5}, true, false},
        {"same: ring", same, {1, 5}, true, true},
        {"same: outside", same, {11, 5}, false, false},
        {"opposite: centre", opposite, {5, 5}, false, false},
        {"opposite: ring", opposite, {1, 5}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGPathContainsPoint(c.path, nullptr, c.p, false), c.nonZero) << c.name;
        EXPECT_EQ(CGPathContainsPoint(c.path, nullptr, c.p, true), c.evenOdd) << c.name;
    }

    // Curved outlines: inside the ellipse, outside its bounding-box corner.
    CGPathRef oval = CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 20, 10), nullptr);
    EXPECT_TRUE(CGPathContainsPoint(oval, nullptr, {10, 5}, false));
    EXPECT_TRUE(CGPathContainsPoint(oval, nullptr, {19, 5}, false));
    // ((1 - 10) / 10)² + ((1 - 5) / 5)² = 0.81 + 0.64 = 1.45, more than 1 and so outside the
    // ellipse.
    EXPECT_FALSE(CGPathContainsPoint(oval, nullptr, {1, 1}, false));
    // An open subpath is filled as if closed.
    auto triangle = CGPathCreateMutable();
    triangle->moveTo({0, 0});
    triangle->addLineTo({10, 0});
    triangle->addLineTo({0, 10});
    EXPECT_TRUE(CGPathContainsPoint(triangle, nullptr, {2, 2}, false));
    EXPECT_FALSE(CGPathContainsPoint(triangle, nullptr, {8, 8}, false));
    // The transform moves the point before the test.
    CGAffineTransform shift = CGAffineTransformMakeTranslation(-100, 0);
    EXPECT_TRUE(CGPathContainsPoint(triangle, &shift, {102, 2}, false));
}

TEST(CGPath, RoundedRectCornersAreClamped) {
    // Each radius is limited to half of its own side: 100 becomes 10 along the width of 20 and 5
    // along the height of 10.
    CGPathRef huge = CGPathCreateWithRoundedRect(CGRectMake(0, 0, 20, 10), 100, 100, nullptr);
    CGPathRef half = CGPathCreateWithRoundedRect(CGRectMake(0, 0, 20, 10), 10, 5, nullptr);
    EXPECT_TRUE(CGPathEqualToPath(huge, half));
    EXPECT_FALSE(CGPathContainsPoint(huge, nullptr, {0.5, 0.5}, false));
    EXPECT_TRUE(CGPathContainsPoint(huge, nullptr, {10, 5}, false));
    // A zero radius is a plain rectangle.
    EXPECT_TRUE(
        CGPathEqualToPath(CGPathCreateWithRoundedRect(CGRectMake(0, 0, 2, 2), 0, 0, nullptr),
                          CGPathCreateWithRect(CGRectMake(0, 0, 2, 2), nullptr)));
}

TEST(CGPath, StructuralEquality) {
    CGPathRef a = CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 10, 10), nullptr);
    CGPathRef b = CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 10, 10), nullptr);
    CGPathRef c = CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 10, 11), nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(CGPathEqualToPath(a, b));
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_FALSE(CGPathEqualToPath(a, c));
    EXPECT_TRUE(CGPathEqualToPath(nullptr, nullptr));
    EXPECT_FALSE(CGPathEqualToPath(a, nullptr));

    // A copy is equal and independent.
    CGMutablePathRef copy = CGPathCreateMutableCopy(a);
    EXPECT_TRUE(CGPathEqualToPath(a, copy));
    CGPathAddLineToPoint(copy, nullptr, 0, 0);
    EXPECT_FALSE(CGPathEqualToPath(a, copy));
    EXPECT_TRUE(CGPathEqualToPath(a, b));
}

TEST(CGPath, CurrentPointAndArcToPoint) {
    auto p = CGPathCreateMutable();
    p->moveTo({1, 1});
    p->addLineTo({5, 1});
    EXPECT_EQ(p->currentPoint(), CGPointMake(5, 1));
    p->closeSubpath();
    // Closing takes the current point back to the start of the subpath, not to the end of its last
    // drawn line.
    EXPECT_EQ(p->currentPoint(), CGPointMake(1, 1));

    // A corner from (0,0) via (10,0) to (10,10) rounded with radius 5.
    auto corner = CGPathCreateMutable();
    corner->moveTo({0, 0});
    // At a right angle the arc touches both legs 5 away from the corner: a line runs to (5,0),
    // then the arc about (5,5) ends at (10,5). Nothing is drawn on to (10,10), hence a box only 5
    // high.
    corner->addArcToPoint({10, 0}, {10, 10}, 5);
    EXPECT_NEAR(corner->currentPoint().x, 10, 1e-9);
    EXPECT_NEAR(corner->currentPoint().y, 5, 1e-9);
    expectRectNear(corner->pathBoundingBox(), CGRectMake(0, 0, 10, 5), "arc to point");
    // An arc after a move is joined to it by a line.
    auto joined = CGPathCreateMutable();
    joined->moveTo({0, 0});
    // The arc starts at angle π, which is (5,0), so the joining line ends there. Clockwise it
    // climbs over (10,5) and comes down at (15,0).
    joined->addArc({10, 0}, 5, kPi, 0, true);
    ASSERT_GE(joined->elements().size(), 3u);
    EXPECT_EQ(joined->elements()[1].type, CGPathElementType::AddLineToPoint);
    EXPECT_NEAR(joined->elements()[1].points[0].x, 5, 1e-9);
    EXPECT_NEAR(joined->currentPoint().x, 15, 1e-9);
    expectRectNear(joined->pathBoundingBox(), CGRectMake(0, 0, 15, 5), "upper half, clockwise");

    // Collinear points give a straight line to the corner point.
    auto straight = CGPathCreateMutable();
    straight->moveTo({0, 0});
    // With no angle to round, the radius has no effect and the path stops at (5,0) without going
    // on to (10,0).
    straight->addArcToPoint({5, 0}, {10, 0}, 3);
    EXPECT_EQ(straight->currentPoint(), CGPointMake(5, 0));
    EXPECT_EQ(straight->elements().back().type, CGPathElementType::AddLineToPoint);
}

TEST(CGPath, AddPathAppendsTransformedAndHandlesItself) {
    auto p = CGPathCreateMutable();
    p->addRect(CGRectMake(0, 0, 1, 1));
    CGAffineTransform t = CGAffineTransformMakeTranslation(10, 0);
    // Source and destination are the same path, so the append must not chase the elements it is
    // adding or read from storage that has moved.
    CGPathAddPath(p, &t, p);
    // A rectangle is five elements (a move, three lines and a close), so the original and its
    // shifted copy make ten.
    EXPECT_EQ(p->elements().size(), 10u);
    EXPECT_EQ(p->boundingBox(), CGRectMake(0, 0, 11, 1));
}

}  // namespace
