#pragma once
// A colour in one of the device spaces: grey + alpha (2 components) or
// red, green, blue + alpha (4). A small immutable value.
#include <array>

#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGGeometry.h"

struct CGColor {
    CGColorSpaceModel model = CGColorSpaceModel::RGB;
    // Grey uses [0] and [1] (alpha); RGB uses all four.
    std::array<CGFloat, 4> components{0, 0, 0, 0};

    static CGColor gray(CGFloat white, CGFloat alpha) {
        return {CGColorSpaceModel::Monochrome, {white, alpha, 0, 0}};
    }
    static CGColor rgb(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
        return {CGColorSpaceModel::RGB, {r, g, b, a}};
    }

    size_t numberOfComponents() const { return model == CGColorSpaceModel::Monochrome ? 2 : 4; }
    CGFloat alpha() const { return components[numberOfComponents() - 1]; }
    // Red, green, blue and alpha; grey repeats its one value.
    std::array<CGFloat, 4> rgba() const;

    friend bool operator==(const CGColor&, const CGColor&) = default;
};

using CGColorRef = CGColor;

// From `components` (colour components, then alpha) in `space`; black for a
// null space.
CGColor CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components);
inline CGColor CGColorCreateGenericGray(CGFloat gray, CGFloat alpha) {
    return CGColor::gray(gray, alpha);
}
inline CGColor CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return CGColor::rgb(r, g, b, a);
}
inline size_t CGColorGetNumberOfComponents(const CGColor& c) {
    return c.numberOfComponents();
}
inline const CGFloat* CGColorGetComponents(const CGColor& c) {
    return c.components.data();
}
inline CGFloat CGColorGetAlpha(const CGColor& c) {
    return c.alpha();
}
CGColorSpaceRef CGColorGetColorSpace(const CGColor& c);
inline bool CGColorEqualToColor(const CGColor& a, const CGColor& b) {
    return a == b;
}
// The same colour with another alpha.
CGColor CGColorCreateCopyWithAlpha(const CGColor& c, CGFloat alpha);
