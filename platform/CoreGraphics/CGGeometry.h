#pragma once
// Points, sizes and rectangles. Plain values; a rectangle may have a negative
// size, and every query works on its standardised form. CGRectNull (the
// "no rectangle" result of a failed intersection) has an infinite origin.
#include <cstdint>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    static const CGPoint Zero;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    static const CGSize Zero;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

// Equality is member-wise; CGRectEqualToRect compares standardised forms.
struct CGRect {
    CGPoint origin;
    CGSize size;
    static const CGRect Zero;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline constexpr CGPoint CGPoint::Zero{};
inline constexpr CGSize CGSize::Zero{};
inline constexpr CGRect CGRect::Zero{};
inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};

// The largest finite CGFloat (CGFLOAT_MAX), used as "unlimited" by sizes.
inline constexpr CGFloat CGFLOAT_MAX = 1.7976931348623157e308;

extern const CGRect CGRectNull;
extern const CGRect CGRectInfinite;

constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) {
    return {x, y};
}
constexpr CGSize CGSizeMake(CGFloat w, CGFloat h) {
    return {w, h};
}
constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return {{x, y}, {w, h}};
}

inline bool CGPointEqualToPoint(CGPoint a, CGPoint b) {
    return a == b;
}
inline bool CGSizeEqualToSize(CGSize a, CGSize b) {
    return a == b;
}

CGRect CGRectStandardize(CGRect r);
CGFloat CGRectGetMinX(CGRect r);
CGFloat CGRectGetMidX(CGRect r);
CGFloat CGRectGetMaxX(CGRect r);
CGFloat CGRectGetMinY(CGRect r);
CGFloat CGRectGetMidY(CGRect r);
CGFloat CGRectGetMaxY(CGRect r);
CGFloat CGRectGetWidth(CGRect r);
CGFloat CGRectGetHeight(CGRect r);

bool CGRectIsNull(CGRect r);
bool CGRectIsInfinite(CGRect r);
// Null, or zero width or height.
bool CGRectIsEmpty(CGRect r);
// Equal after standardising; two null rectangles are equal.
bool CGRectEqualToRect(CGRect a, CGRect b);

// CGRectNull when the two do not overlap; rectangles that only share an edge
// give the zero-width (or zero-height) rectangle on that edge.
CGRect CGRectIntersection(CGRect a, CGRect b);
// The smallest rectangle holding both; a null operand is ignored.
CGRect CGRectUnion(CGRect a, CGRect b);
// Moves every edge inwards by dx / dy (outwards when negative); CGRectNull
// when the result would have a negative size.
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy);
// The smallest whole-number rectangle containing `r`.
CGRect CGRectIntegral(CGRect r);

// Min edges inclusive, max edges exclusive, so adjacent rectangles never
// both contain a point on their shared edge.
bool CGRectContainsPoint(CGRect r, CGPoint p);
bool CGRectContainsRect(CGRect outer, CGRect inner);
// True when the two overlap with a non-zero area.
bool CGRectIntersectsRect(CGRect a, CGRect b);
