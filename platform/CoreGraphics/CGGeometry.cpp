/*
 * Implements the rectangle arithmetic that image cropping and path building rely on. Rectangles
 * are passed by value and no state is kept, so calls can come in any order. A query first deals
 * with the null rectangle where its infinite origin would spoil the arithmetic, then brings
 * negative sizes to standard form and works on min and max edges. Intersection, union and rounding
 * compute the edges first and turn them back into an origin and size at the end.
 */
#include "CoreGraphics/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

const CGRect CGRectNull = {
    {std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};
// Spans half the range on each side of zero, so the max edge, -CGFLOAT_MAX / 2 + CGFLOAT_MAX,
// stays finite. An infinite origin would read as null.
const CGRect CGRectInfinite = {{-CGFLOAT_MAX / 2, -CGFLOAT_MAX / 2}, {CGFLOAT_MAX, CGFLOAT_MAX}};

// Moves the origin to the min corner without changing the area covered: x 10 with width -4 becomes
// x 6 with width 4. Null input collapses to CGRectNull itself, whatever size it carried.
CGRect CGRectStandardize(CGRect r) {
    if (CGRectIsNull(r)) return CGRectNull;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

CGFloat CGRectGetMinX(CGRect r) {
    return CGRectStandardize(r).origin.x;
}
CGFloat CGRectGetMinY(CGRect r) {
    return CGRectStandardize(r).origin.y;
}
CGFloat CGRectGetMaxX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height / 2;
}
// Flipping a negative size keeps its magnitude, so the absolute value is enough here.
CGFloat CGRectGetWidth(CGRect r) {
    return std::fabs(r.size.width);
}
CGFloat CGRectGetHeight(CGRect r) {
    return std::fabs(r.size.height);
}

// One infinite coordinate is enough; the size plays no part.
bool CGRectIsNull(CGRect r) {
    return std::isinf(r.origin.x) || std::isinf(r.origin.y);
}

bool CGRectIsInfinite(CGRect r) {
    return r == CGRectInfinite;
}

bool CGRectIsEmpty(CGRect r) {
    return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0;
}

bool CGRectEqualToRect(CGRect a, CGRect b) {
    // Decided before comparing members, because two null rectangles may differ in origin or size.
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x1 = std::max(a.origin.x, b.origin.x);
    CGFloat y1 = std::max(a.origin.y, b.origin.y);
    CGFloat x2 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y2 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Strict comparison keeps touching rectangles: x ranges 0 to 5 and 5 to 9 give x1 = x2 = 5 and
    // width 0, not null.
    if (x2 < x1 || y2 < y1) return CGRectNull;
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

CGRect CGRectUnion(CGRect a, CGRect b) {
    // A null operand must leave here, as its infinite origin would otherwise stretch the max edges
    // to infinity.
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    CGFloat x1 = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat y1 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x2 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y2 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return CGRectNull;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // A width of 10 inset by 5 leaves a valid zero-width rectangle; inset by 6 it would be -2,
    // which gives null.
    if (r.size.width < 0 || r.size.height < 0) return CGRectNull;
    return r;
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return CGRectNull;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

CGRect CGRectIntegral(CGRect r) {
    if (CGRectIsNull(r) || CGRectIsInfinite(r)) return r;
    r = CGRectStandardize(r);
    // Rounds edges rather than the size: x 0.5 with width 1 runs from 0 to 2, so the width becomes
    // 2.
    CGFloat x1 = std::floor(r.origin.x);
    CGFloat y1 = std::floor(r.origin.y);
    CGFloat x2 = std::ceil(r.origin.x + r.size.width);
    CGFloat y2 = std::ceil(r.origin.y + r.size.height);
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

bool CGRectContainsPoint(CGRect r, CGPoint p) {
    if (CGRectIsNull(r)) return false;
    r = CGRectStandardize(r);
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

// Max edges are inclusive here, unlike in CGRectContainsPoint, so a rectangle contains itself.
bool CGRectContainsRect(CGRect outer, CGRect inner) {
    if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
    outer = CGRectStandardize(outer);
    inner = CGRectStandardize(inner);
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) &&
           CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
    // The emptiness test also rejects the zero-size result of rectangles that only touch.
    return !CGRectIsEmpty(CGRectIntersection(a, b));
}
