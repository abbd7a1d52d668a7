/*
 * Implements 2-D affine transforms as pure functions over six numbers. The Translate, Scale and
 * Rotate helpers build a simple transform and pass it to CGAffineTransformConcat, while rectangles
 * are mapped through the point function, one corner at a time.
 */
#include "CoreGraphics/CGAffineTransform.h"

#include <algorithm>
#include <cmath>

CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
    return {1, 0, 0, 1, tx, ty};
}

CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) {
    return {sx, 0, 0, sy, 0, 0};
}

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    CGFloat s = std::sin(angle);
    CGFloat c = std::cos(angle);
    return {c, s, -s, c, 0, 0};
}

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1,
                                          const CGAffineTransform& t2) {
    // The last row carries t1's translation through t2's linear part before adding t2's own: a
    // move by 10 followed by a 2× scale gives tx = 20.
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}

CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}

CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    CGFloat det = t.a * t.d - t.b * t.c;
    // A zero determinant cannot be divided by, and an infinite or NaN one would spoil every cell.
    if (det == 0 || !std::isfinite(det)) return t;
    CGAffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The translation is undone in the inverted axes. With a = d = 2 and tx = 10, det is 4, so r.a
    // = 0.5 and r.tx = -5; x = 1 maps to 12 and back to 1.
    r.tx = (t.c * t.ty - t.d * t.tx) / det;
    r.ty = (t.b * t.tx - t.a * t.ty) / det;
    return r;
}

bool CGAffineTransformIsIdentity(const CGAffineTransform& t) {
    return t == CGAffineTransformIdentity;
}

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(CGRect r, const CGAffineTransform& t) {
    // The null rectangle is passed through before any arithmetic touches its coordinates.
    if (CGRectIsNull(r)) return CGRectNull;
    r = CGRectStandardize(r);
    CGPoint corners[4] = {
        CGPointApplyAffineTransform({CGRectGetMinX(r), CGRectGetMinY(r)}, t),
        CGPointApplyAffineTransform({CGRectGetMaxX(r), CGRectGetMinY(r)}, t),
        CGPointApplyAffineTransform({CGRectGetMinX(r), CGRectGetMaxY(r)}, t),
        CGPointApplyAffineTransform({CGRectGetMaxX(r), CGRectGetMaxY(r)}, t),
    };
    // Starts from a real corner, not zero, so a box far from the origin is not stretched to
    // include it. A quarter turn of (0, 0, 10, 20) spans x from -20 to 0 and y from 0 to 10.
    CGFloat x1 = corners[0].x, x2 = corners[0].x, y1 = corners[0].y, y2 = corners[0].y;
    for (const CGPoint& p : corners) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}
