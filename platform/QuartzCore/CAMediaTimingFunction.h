#pragma once
// Pacing curves: a cubic Bézier from (0, 0) to (1, 1) with two control
// points. evaluate(x) maps the fraction of time elapsed to the fraction of
// the change applied, by solving the curve's x(t) = x for t and returning
// y(t), so a curve is exact rather than sampled.
#include <string_view>

#include "CoreGraphics/CGGeometry.h"

using CAMediaTimingFunctionName = std::string_view;
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionLinear = "linear";
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionDefault = "default";

class CAMediaTimingFunction {
  public:
    // Linear.
    CAMediaTimingFunction() = default;
    // One of the named curves; an unknown name is logged and gives linear.
    static CAMediaTimingFunction functionWithName(CAMediaTimingFunctionName name);
    // Control point x values are clamped to [0, 1] so that x(t) stays
    // monotonic and every x has exactly one t.
    static CAMediaTimingFunction functionWithControlPoints(float c1x, float c1y, float c2x,
                                                           float c2y);

    // Index 0 is (0, 0), 1 and 2 the control points, 3 is (1, 1).
    CGPoint controlPointAtIndex(size_t index) const;
    // The curve's y where its x is `x` (clamped to [0, 1]).
    double evaluate(double x) const;

    friend bool operator==(const CAMediaTimingFunction&, const CAMediaTimingFunction&) = default;

  private:
    CAMediaTimingFunction(double c1x, double c1y, double c2x, double c2y);
    double c1x_ = 0, c1y_ = 0, c2x_ = 1, c2y_ = 1;
};
