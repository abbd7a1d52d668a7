#pragma once
// The values an animation moves between, and how the animation engine reads
// them from a layer, mixes them and writes them onto a presentation layer by
// key path ("position", "opacity", "transform.scale", "path" …).
#include <optional>
#include <string_view>
#include <variant>

#include "Core/NSObject.h"
#include "CoreGraphics/CATransform3D.h"
#include "CoreGraphics/CGColor.h"

class CALayer;
class CGPath;

// double serves every scalar key path (opacity, position.x, transform.scale,
// rotations in radians, cornerRadius).
using CAAnimationValue =
    std::variant<double, CGPoint, CGSize, CGRect, CGColor, CATransform3D, Ref<const CGPath>>;

namespace platform::detail {

// The value at `fraction` of the way from `from` to `to` (fractions outside
// [0, 1] extrapolate, as a spring's overshoot needs). Values of different
// kinds, and paths whose elements do not pair up, switch at the half.
CAAnimationValue interpolateValue(const CAAnimationValue& from, const CAAnimationValue& to,
                                  double fraction);
// a + b for the kinds that add (scalars, points, sizes, rects); otherwise
// nullopt.
std::optional<CAAnimationValue> addValues(const CAAnimationValue& a, const CAAnimationValue& b,
                                          double signOfB = 1);

// The model value of `keyPath` on `layer`; nullopt for a key path the
// engine does not animate (or "path" on a layer that has none).
std::optional<CAAnimationValue> layerValue(const CALayer& layer, std::string_view keyPath);
// Writes `value` to `keyPath` of `layer`; false when the key path is not
// animatable or the value has the wrong kind.
bool setLayerValue(CALayer& layer, std::string_view keyPath, const CAAnimationValue& value);

}  // namespace platform::detail
