/*
 * Checks the 2-D affine functions and their 3-D counterparts against values worked out by hand.
 * The main convention is the order of concatenation: the first operand is applied to the point
 * first. Results that pass through sine, cosine or an inverse are compared within a tolerance, the
 * simpler ones exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CoreGraphics/CATransform3D.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Compares all six coefficients; what names the failing case in the message.
void expectNear(const CGAffineTransform& a, const CGAffineTransform& b, const char* what) {
    EXPECT_NEAR(a.a, b.a, 1e-9) << what;
    EXPECT_NEAR(a.b, b.b, 1e-9) << what;
    EXPECT_NEAR(a.c, b.c, 1e-9) << what;
    EXPECT_NEAR(a.d, b.d, 1e-9) << what;
    EXPECT_NEAR(a.tx, b.tx, 1e-9) << what;
    EXPECT_NEAR(a.ty, b.ty, 1e-9) << what;
}

TEST(CGAffineTransform, ConcatAppliesFirstOperandFirst) {
    CGAffineTransform t = CGAffineTransformMakeTranslation(10, 0);
    CGAffineTransform s = CGAffineTransformMakeScale(2, 2);
    // Translate then scale: x is (1 + 10) * 2 = 22 and y is 1 * 2 = 2. The other order below gives
    // x = 1 * 2 + 10 = 12, so swapping the operands cannot go unnoticed.
    CGPoint p = CGPointApplyAffineTransform({1, 1}, CGAffineTransformConcat(t, s));
    EXPECT_EQ(p, CGPointMake(22, 2));
    p = CGPointApplyAffineTransform({1, 1}, CGAffineTransformConcat(s, t));
    EXPECT_EQ(p, CGPointMake(12, 2));
    // The helpers put their new step before the given transform.
    EXPECT_EQ(CGAffineTransformTranslate(s, 10, 0), CGAffineTransformConcat(t, s));
    EXPECT_EQ(CGAffineTransformScale(t, 2, 2), CGAffineTransformConcat(s, t));
    expectNear(CGAffineTransformRotate(t, kPi / 2),
               CGAffineTransformConcat(CGAffineTransformMakeRotation(kPi / 2), t), "rotate");
}

TEST(CGAffineTransform, RotationTurnsXTowardsY) {
    // The point goes to (cos, sin) of the angle, here (0, 1), so a positive angle turns +x towards
    // +y.
    CGPoint p = CGPointApplyAffineTransform({1, 0}, CGAffineTransformMakeRotation(kPi / 2));
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(CGAffineTransform, InvertUndoesTable) {
    // The last entry has determinant 1 * 4 - 2 * 3 = -2: a general matrix with shear that can
    // still be inverted.
    const CGAffineTransform cases[] = {
        CGAffineTransformIdentity,
        CGAffineTransformMakeTranslation(3, -7),
        CGAffineTransformMakeScale(2, 0.5),
        CGAffineTransformMakeRotation(0.3),
        CGAffineTransformTranslate(CGAffineTransformRotate(CGAffineTransformMakeScale(1.2, 3), 1.1),
                                   5, 6),
        CGAffineTransformMake(1, 2, 3, 4, 5, 6),
    };
    for (const auto& t : cases) {
        // Multiplied on both sides, since concatenation depends on order and an error in the
        // translation part could show on one side only.
        expectNear(CGAffineTransformConcat(t, CGAffineTransformInvert(t)),
                   CGAffineTransformIdentity, "t * inv");
        expectNear(CGAffineTransformConcat(CGAffineTransformInvert(t), t),
                   CGAffineTransformIdentity, "inv * t");
    }
    // A singular transform has no inverse and comes back unchanged.
    CGAffineTransform singular = CGAffineTransformMakeScale(0, 1);
    // Callers get no error for a zero determinant, so they must check for it themselves if it
    // matters.
    EXPECT_EQ(CGAffineTransformInvert(singular), singular);
}

TEST(CGAffineTransform, IdentityChecks) {
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
    // Identity is judged by the coefficients, not by how the transform was made.
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformMakeScale(1, 1)));
    EXPECT_FALSE(CGAffineTransformIsIdentity(CGAffineTransformMakeTranslation(0, 1)));
    EXPECT_EQ(CGAffineTransform::Identity, CGAffineTransformIdentity);
}

TEST(CGAffineTransform, RectApplicationGivesBoundingBox) {
    CGRect scaled =
        CGRectApplyAffineTransform(CGRectMake(0, 0, 100, 50), CGAffineTransformMakeScale(1.2, 1.2));
    EXPECT_NEAR(scaled.size.width, 120, 1e-9);
    EXPECT_NEAR(scaled.size.height, 60, 1e-9);

    // The corners land at (0, 0), (7.07, 7.07), (-7.07, 7.07) and (0, 14.14). Their bounding box
    // is 14.14 on each side and starts at x = -7.07, which is -5 * sqrt(2).
    CGRect rotated = CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 10),
                                                CGAffineTransformMakeRotation(kPi / 4));
    EXPECT_NEAR(rotated.size.width, 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(rotated.size.height, 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(rotated.origin.x, -5 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(rotated.origin.y, 0, 1e-9);

    // A mirror keeps the size positive.
    CGRect mirrored =
        CGRectApplyAffineTransform(CGRectMake(1, 1, 2, 3), CGAffineTransformMakeScale(-1, 1));
    // x runs from 1 to 3 and is mirrored to -1 to -3, so the new origin is the smaller end, -3,
    // and the width stays 2.
    EXPECT_EQ(mirrored, CGRectMake(-3, 1, 2, 3));
    EXPECT_TRUE(CGRectIsNull(CGRectApplyAffineTransform(CGRectNull, CGAffineTransformIdentity)));
    // A size has no position, so translation leaves it alone.
    EXPECT_EQ(CGSizeApplyAffineTransform({2, 3}, CGAffineTransformMakeTranslation(9, 9)),
              CGSizeMake(2, 3));
}

TEST(CATransform3D, YRotationProjectsToXScale) {
    for (double theta : {0.0, 0.5, kPi / 3, kPi / 2}) {
        // Turning about y moves part of x into depth, which the affine form drops; what remains is
        // x scaled by cos(theta). At a quarter turn that is almost 0, a plane seen edge-on.
        CGAffineTransform flat =
            CATransform3DGetAffineTransform(CATransform3DMakeRotation(theta, 0, 1, 0));
        expectNear(flat, CGAffineTransformMakeScale(std::cos(theta), 1), "y rotation");
    }
    // About z it is the plain 2-D rotation.
    expectNear(CATransform3DGetAffineTransform(CATransform3DMakeRotation(0.7, 0, 0, 1)),
               CGAffineTransformMakeRotation(0.7), "z rotation");
    // An axis of length zero has no direction to turn about, and the result is the identity
    // whatever the angle.
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DMakeRotation(1, 0, 0, 0)));
}

TEST(CATransform3D, ConcatAndAffineRoundTrip) {
    CATransform3D t =
        CATransform3DConcat(CATransform3DMakeScale(2, 3, 1), CATransform3DMakeTranslation(5, 7, 9));
    // The translation comes second and is not scaled: tx is 5, not 10.
    expectNear(CATransform3DGetAffineTransform(t),
               CGAffineTransformConcat(CGAffineTransformMakeScale(2, 3),
                                       CGAffineTransformMakeTranslation(5, 7)),
               "scale then translate");
    // The z translation survives in the 3-D matrix, which is why it is not affine, and it is lost
    // without notice in the 2-D form above.
    EXPECT_EQ(t.m43, 9);
    EXPECT_FALSE(CATransform3DIsAffine(t));

    CGAffineTransform a = CGAffineTransformMake(1, 2, 3, 4, 5, 6);
    CATransform3D lifted = CATransform3DMakeAffineTransform(a);
    EXPECT_TRUE(CATransform3DIsAffine(lifted));
    // Lifting an affine transform to 3-D and back loses nothing, so exact equality holds.
    EXPECT_EQ(CATransform3DGetAffineTransform(lifted), a);
    EXPECT_EQ(CATransform3DTranslate(CATransform3DIdentity, 1, 2, 3),
              CATransform3DMakeTranslation(1, 2, 3));
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DScale(CATransform3DIdentity, 1, 1, 1)));
    // Rotating back undoes a rotation.
    CATransform3D there = CATransform3DRotate(CATransform3DIdentity, 0.4, 0, 1, 0);
    CATransform3D back = CATransform3DRotate(there, -0.4, 0, 1, 0);
    // m11, m13 and m31 are among the entries a y rotation changes. They come from sums of rounded
    // products, hence the tolerance.
    EXPECT_NEAR(back.m11, 1, 1e-12);
    EXPECT_NEAR(back.m13, 0, 1e-12);
    EXPECT_NEAR(back.m31, 0, 1e-12);
}

}  // namespace
