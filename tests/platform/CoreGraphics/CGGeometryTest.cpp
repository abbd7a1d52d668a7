/*
 * Checks CGRect arithmetic on plain values, largely as tables of inputs and expected results run
 * through a loop. A rectangle with negative sizes stands for the same area as its standardised
 * form, and the functions are expected to treat it so. CGRectNull means no rectangle at all and is
 * kept apart from an empty rectangle, which still has a position. Results are usually compared
 * with CGRectEqualToRect, which ignores how a rectangle is written, while == compares the members.
 */
#include <gtest/gtest.h>

#include "CoreGraphics/CGGeometry.h"

namespace {

// Builds the text for failure messages. Null is handled first so that it reads as a word and not
// as a set of coordinates.
std::string show(CGRect r) {
    if (CGRectIsNull(r)) return "null";
    return "{" + std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + "," +
           std::to_string(r.size.width) + "," + std::to_string(r.size.height) + "}";
}

// One row of a table for a function of two rectangles, shared by the intersection and union tests.
struct BinaryCase {
    const char* name;
    CGRect a;
    CGRect b;
    CGRect expected;
};

TEST(CGGeometry, IntersectionTable) {
    // Rectangles that only touch still intersect, in a rectangle without area: x runs from 10 to
    // 10 and y from 0 to 5, giving (10, 0, 0, 5). Null is expected only when there is a gap or an
    // operand is null.
    const BinaryCase cases[] = {
        {"overlap", CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), CGRectMake(5, 5, 5, 5)},
        {"inside", CGRectMake(0, 0, 10, 10), CGRectMake(2, 2, 3, 3), CGRectMake(2, 2, 3, 3)},
        {"disjoint", CGRectMake(0, 0, 10, 10), CGRectMake(20, 20, 5, 5), CGRectNull},
        {"shared edge", CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 5), CGRectMake(10, 0, 0, 5)},
        {"negative size", CGRectMake(10, 10, -10, -10), CGRectMake(5, 5, 10, 10),
         CGRectMake(5, 5, 5, 5)},
        {"with null", CGRectMake(0, 0, 10, 10), CGRectNull, CGRectNull},
        {"with infinite", CGRectMake(1, 2, 3, 4), CGRectInfinite, CGRectMake(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        CGRect got = CGRectIntersection(c.a, c.b);
        EXPECT_TRUE(CGRectEqualToRect(got, c.expected)) << c.name << ": " << show(got);
        // Swapping the operands must not change the result.
        EXPECT_TRUE(CGRectEqualToRect(CGRectIntersection(c.b, c.a), c.expected)) << c.name;
    }
}

TEST(CGGeometry, IntersectsRequiresArea) {
    EXPECT_TRUE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(9, 9, 5, 5)));
    // The intersection of these two is not null but has zero width, and that does not count as
    // intersecting here.
    EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 5)));
    EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectNull));
}

TEST(CGGeometry, UnionTable) {
    // Null adds nothing to a union, while an empty rectangle still stretches it to its position: a
    // point at (10, 10) and a unit square at the origin give 0 to 10 on both axes.
    const BinaryCase cases[] = {
        {"disjoint", CGRectMake(0, 0, 1, 1), CGRectMake(5, 5, 1, 1), CGRectMake(0, 0, 6, 6)},
        {"null ignored", CGRectNull, CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
        {"both null", CGRectNull, CGRectNull, CGRectNull},
        {"negative size standardised", CGRectMake(4, 4, -4, -4), CGRectMake(4, 4, 1, 1),
         CGRectMake(0, 0, 5, 5)},
        {"empty rect still counts", CGRectMake(10, 10, 0, 0), CGRectMake(0, 0, 1, 1),
         CGRectMake(0, 0, 10, 10)},
    };
    for (const auto& c : cases) {
        CGRect got = CGRectUnion(c.a, c.b);
        EXPECT_TRUE(CGRectEqualToRect(got, c.expected)) << c.name << ": " << show(got);
    }
}

TEST(CGGeometry, IntegralTable) {
    // The lower edges round down and the upper edges round up, so the result always encloses the
    // input. For -0.5 with width 1, the edges -0.5 and 0.5 become -1 and 1. Negative sizes are
    // standardised first: 3 with -1.5 spans 1.5 to 3 and becomes 1 to 3.
    struct Case {
        CGRect in;
        CGRect expected;
    } cases[] = {
        {CGRectMake(0.5, 0.5, 1, 1), CGRectMake(0, 0, 2, 2)},
        {CGRectMake(-0.5, -1.5, 1, 1), CGRectMake(-1, -2, 2, 2)},
        {CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
        {CGRectMake(3, 3, -1.5, -1.5), CGRectMake(1, 1, 2, 2)},
        {CGRectMake(0.2, 0.2, 0.1, 0.1), CGRectMake(0, 0, 1, 1)},
        {CGRectNull, CGRectNull},
    };
    for (const auto& c : cases) {
        CGRect got = CGRectIntegral(c.in);
        EXPECT_TRUE(CGRectEqualToRect(got, c.expected)) << show(c.in) << " -> " << show(got);
    }
}

TEST(CGGeometry, InsetTable) {
    // An inset moves both opposite edges, so the size shrinks by twice the amount: 10 - 2 · 2 = 6
    // and 10 - 2 · 3 = 4. Shrinking to exactly zero leaves an empty rectangle at (5, 5), while 10
    // - 2 · 6 = -2 gives null.
    struct Case {
        CGRect in;
        CGFloat dx, dy;
        CGRect expected;
    } cases[] = {
        {CGRectMake(0, 0, 10, 10), 2, 3, CGRectMake(2, 3, 6, 4)},
        {CGRectMake(0, 0, 10, 10), -1, -1, CGRectMake(-1, -1, 12, 12)},
        {CGRectMake(0, 0, 10, 10), 5, 5, CGRectMake(5, 5, 0, 0)},
        {CGRectMake(0, 0, 10, 10), 6, 0, CGRectNull},
        {CGRectMake(10, 10, -10, -10), 1, 1, CGRectMake(1, 1, 8, 8)},
        {CGRectNull, 1, 1, CGRectNull},
    };
    for (const auto& c : cases) {
        CGRect got = CGRectInset(c.in, c.dx, c.dy);
        EXPECT_TRUE(CGRectEqualToRect(got, c.expected)) << show(c.in) << " -> " << show(got);
    }
    // Asks for null directly, so that this result does not rest on the equality function alone.
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
}

TEST(CGGeometry, StandardizedEdgesOfNegativeRect) {
    // The origin is the upper corner here: x runs from 10 - 4 = 6 to 10 and y from 20 - 6 = 14 to
    // 20. The getters must report this span without the caller standardising first.
    CGRect r = CGRectMake(10, 20, -4, -6);
    EXPECT_EQ(CGRectStandardize(r), CGRectMake(6, 14, 4, 6));
    EXPECT_EQ(CGRectGetMinX(r), 6);
    EXPECT_EQ(CGRectGetMidX(r), 8);
    EXPECT_EQ(CGRectGetMaxX(r), 10);
    EXPECT_EQ(CGRectGetMinY(r), 14);
    EXPECT_EQ(CGRectGetMidY(r), 17);
    EXPECT_EQ(CGRectGetMaxY(r), 20);
    EXPECT_EQ(CGRectGetWidth(r), 4);
    EXPECT_EQ(CGRectGetHeight(r), 6);
    EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(6, 14, 4, 6)));
    EXPECT_FALSE(r == CGRectMake(6, 14, 4, 6));  // member-wise equality does not standardise
    // Compared by members, so the moved rectangle must come back already standardised: 6 + 1 = 7
    // and 14 - 1 = 13.
    EXPECT_EQ(CGRectOffset(r, 1, -1), CGRectMake(7, 13, 4, 6));
    EXPECT_TRUE(CGRectIsNull(CGRectOffset(CGRectNull, 1, 1)));
}

TEST(CGGeometry, ContainsPointIsMinInclusiveMaxExclusive) {
    // The lower edges belong to the rectangle and the upper ones do not. A zero-size rectangle
    // therefore contains nothing, not even its own origin, and a negative one is tested by its
    // standardised span of 0 to 10.
    struct Case {
        CGRect r;
        CGPoint p;
        bool inside;
    } cases[] = {
        {CGRectMake(0, 0, 10, 10), {0, 0}, true},
        {CGRectMake(0, 0, 10, 10), {9.999, 5}, true},
        {CGRectMake(0, 0, 10, 10), {10, 5}, false},
        {CGRectMake(0, 0, 10, 10), {5, 10}, false},
        {CGRectMake(0, 0, 10, 10), {-0.001, 5}, false},
        {CGRectMake(0, 0, 10, 10), {0, 10}, false},
        {CGRectMake(10, 10, -10, -10), {0, 0}, true},
        {CGRectMake(10, 10, -10, -10), {10, 10}, false},
        {CGRectMake(5, 5, 0, 0), {5, 5}, false},
        {CGRectNull, {0, 0}, false},
        {CGRectInfinite, {1e300, -1e300}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGRectContainsPoint(c.r, c.p), c.inside)
            << show(c.r) << " (" << c.p.x << "," << c.p.y << ")";
    // Adjacent rectangles never both claim their shared edge.
    CGRect left = CGRectMake(0, 0, 10, 10), right = CGRectMake(10, 0, 10, 10);
    EXPECT_FALSE(CGRectContainsPoint(left, {10, 5}) && CGRectContainsPoint(right, {10, 5}));
}

TEST(CGGeometry, ContainsRectAndEmptiness) {
    CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(CGRectContainsRect(r, r));
    // Upper edges may coincide, as 1 + 9 = 10 does here; in the next check 1 + 10 = 11 sticks out.
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(1, 1, 9, 9)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(1, 1, 10, 10)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectNull));

    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(0, 0, 0, 5)));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    // Standardised, this has an area of 1, so a negative size alone does not make a rectangle
    // empty.
    EXPECT_FALSE(CGRectIsEmpty(CGRectMake(0, 0, -1, -1)));
    EXPECT_FALSE(CGRectIsEmpty(CGRectInfinite));
    EXPECT_TRUE(CGRectIsInfinite(CGRectInfinite));
    EXPECT_FALSE(CGRectIsNull(CGRectInfinite));
    EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectNull));
    // Both are empty, yet they differ: zero has a position and null has none.
    EXPECT_FALSE(CGRectEqualToRect(CGRectNull, CGRectZero));
    EXPECT_EQ(CGRect::Zero, CGRectMake(0, 0, 0, 0));
}

}  // namespace
