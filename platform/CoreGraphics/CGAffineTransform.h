#pragma once
// 2-D affine transforms in the row-vector convention:
//   x' = a·x + c·y + tx,  y' = b·x + d·y + ty.
// CGAffineTransformConcat(t1, t2) applies t1 first, then t2; the
// Translate/Scale/Rotate helpers apply their new step before the given one.
#include "CoreGraphics/CGGeometry.h"

struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static const CGAffineTransform Identity;
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

inline constexpr CGAffineTransform CGAffineTransform::Identity{};
inline constexpr CGAffineTransform CGAffineTransformIdentity{};

constexpr CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d,
                                                  CGFloat tx, CGFloat ty) {
    return {a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle);
// The inverse; a singular transform is returned unchanged.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);

bool CGAffineTransformIsIdentity(const CGAffineTransform& t);
inline bool CGAffineTransformEqualToTransform(const CGAffineTransform& a,
                                              const CGAffineTransform& b) {
    return a == b;
}

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t);
// Only the linear part: sizes do not move.
CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t);
// The bounding box of the transformed corners (a rotated frame grows).
CGRect CGRectApplyAffineTransform(CGRect r, const CGAffineTransform& t);
