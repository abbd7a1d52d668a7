/*
 * Checks that insets move each edge of a rectangle inwards, or outwards when negative, and that
 * corner flags are separate bits that can be combined.
 */
#include <gtest/gtest.h>

#include "UIKit/Graphics/UIGeometry.h"

namespace {

TEST(UIGeometry, InsetRectMovesEachEdge) {
    struct Case {
        UIEdgeInsets insets;
        CGRect expected;
    } cases[] = {
        {UIEdgeInsetsMake(10, 20, 5, 15), CGRectMake(20, 10, 65, 35)},
        {UIEdgeInsetsZero, CGRectMake(0, 0, 100, 50)},
        {UIEdgeInsetsMake(-5, -5, -5, -5), CGRectMake(-5, -5, 110, 60)},
        // Larger than the rectangle: the size goes negative, not clamped.
        {UIEdgeInsetsMake(30, 0, 30, 0), CGRectMake(0, 30, 100, -10)},
    };
    // For insets of 10, 20, 5 and 15 the origin moves to (20, 10), and the size becomes 100 - 20 -
    // 15 = 65 by 50 - 10 - 5 = 35.
    for (const auto& c : cases)
        EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), c.insets), c.expected);
}

TEST(UIGeometry, RectCornerValues) {
    EXPECT_EQ(UIRectCornerTopLeft, 1u);
    EXPECT_EQ(UIRectCornerTopRight, 2u);
    EXPECT_EQ(UIRectCornerBottomLeft, 4u);
    EXPECT_EQ(UIRectCornerBottomRight, 8u);
    EXPECT_EQ(UIRectCornerTopLeft | UIRectCornerBottomRight, 9u);
    // Only the four corner bits are compared, as the constant may have higher bits set.
    EXPECT_EQ(UIRectCornerAllCorners & 15u, 15u);
}

}  // namespace
