#pragma once
// Edge insets and the rounded-corner selector used by views and paths.
#include <cstdint>

#include "CoreGraphics/CGGeometry.h"

struct UIEdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
    friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

inline constexpr UIEdgeInsets UIEdgeInsetsZero{};

constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return {top, left, bottom, right};
}
inline bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b) {
    return a == b;
}

// Moves each edge of `rect` inwards by its inset (outwards when negative).
// Unlike CGRectInset the result is not clamped: an inset larger than the
// rectangle gives a negative size, as on the device.
CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets);

// Corners to round, combinable with |.
enum UIRectCorner : uint32_t {
    UIRectCornerTopLeft = 1u << 0,
    UIRectCornerTopRight = 1u << 1,
    UIRectCornerBottomLeft = 1u << 2,
    UIRectCornerBottomRight = 1u << 3,
    UIRectCornerAllCorners = ~0u,
};

constexpr UIRectCorner operator|(UIRectCorner a, UIRectCorner b) {
    return static_cast<UIRectCorner>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
