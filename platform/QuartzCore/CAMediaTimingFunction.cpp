/*
 * Maps elapsed time to progress along a cubic curve with fixed ends. Given control points pass
 * through a constructor that clamps their x values, and evaluate() relies on this. It solves x(t)
 * for t by Newton steps, falls back to bisection, and returns y(t).
 */
#include "QuartzCore/CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Foundation/NSLog.h"

namespace {
// One coordinate of the Bézier with end points 0 and 1 at parameter t.
double bezier(double t, double c1, double c2) {
    // With ends 0 and 1 the u * u * u term vanishes. For c1 = 0.42, c2 = 1 and t = 0.5 the sum is
    // 0.1575 + 0.375 + 0.125 = 0.6575.
    const double u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
}
// The derivative of bezier() by t, which the Newton step divides by.
double bezierSlope(double t, double c1, double c2) {
    const double u = 1 - t;
    return 3 * u * u * c1 + 6 * u * t * (c2 - c1) + 3 * t * t * (1 - c2);
}
}  // namespace

// Only x is clamped; y may leave [0, 1], which lets a curve overshoot.
CAMediaTimingFunction::CAMediaTimingFunction(double c1x, double c1y, double c2x, double c2y)
    : c1x_(std::clamp(c1x, 0.0, 1.0)), c1y_(c1y), c2x_(std::clamp(c2x, 0.0, 1.0)), c2y_(c2y) {}

CAMediaTimingFunction CAMediaTimingFunction::functionWithName(CAMediaTimingFunctionName name) {
    // The platform's published control points.
    if (name == kCAMediaTimingFunctionLinear) return {0, 0, 1, 1};
    if (name == kCAMediaTimingFunctionEaseIn) return {0.42, 0, 1, 1};
    if (name == kCAMediaTimingFunctionEaseOut) return {0, 0, 0.58, 1};
    if (name == kCAMediaTimingFunctionEaseInEaseOut) return {0.42, 0, 0.58, 1};
    if (name == kCAMediaTimingFunctionDefault) return {0.25, 0.1, 0.25, 1};
    NSLog("CAMediaTimingFunction: unknown name \"%s\", using linear", std::string(name).c_str());
    return {};
}

CAMediaTimingFunction CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y,
                                                                       float c2x, float c2y) {
    // Floats are widened to double, so 0.42f differs from the 0.42 of easeIn and == tells the two
    // curves apart.
    return {c1x, c1y, c2x, c2y};
}

CGPoint CAMediaTimingFunction::controlPointAtIndex(size_t index) const {
    switch (index) {
        case 0:
            return CGPointMake(0, 0);
        case 1:
            return CGPointMake(c1x_, c1y_);
        case 2:
            return CGPointMake(c2x_, c2y_);
        default:
            return CGPointMake(1, 1);
    }
}

double CAMediaTimingFunction::evaluate(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    // The ends are returned exactly, which also avoids a start where the slope can be zero, as at
    // t = 0 with c1x = 0.
    if (x == 0 || x == 1) return x;
    // Newton from t = x converges in a few steps on these curves; where the
    // slope flattens, bisection (x(t) is monotonic) finishes the job.
    double t = x;
    // For easeIn at x = 0.5 the first step moves t from 0.5 to about 0.367, and the result is
    // about 0.315.
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(t, c1x_, c2x_) - x;
        if (std::fabs(err) < 1e-12) return bezier(t, c1y_, c2y_);
        const double slope = bezierSlope(t, c1x_, c2x_);
        if (std::fabs(slope) < 1e-9) break;
        t -= err / slope;
        if (t < 0 || t > 1) break;
    }
    // Bisection starts over on the whole range, because Newton's last t may lie outside it.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 100; ++i) {
        const double v = bezier(t, c1x_, c2x_);
        if (std::fabs(v - x) < 1e-12) break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, c1y_, c2y_);
}
