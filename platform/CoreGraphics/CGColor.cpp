/*
 * Converts between component arrays and colour values, where alpha follows the colour components
 * directly: slot 1 for grey, slot 3 for RGB.
 */
#include "CoreGraphics/CGColor.h"

std::array<CGFloat, 4> CGColor::rgba() const {
    if (model == CGColorSpaceModel::Monochrome)
        return {components[0], components[0], components[0], components[1]};
    return components;
}

CGColor CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components) {
    // Falls back to opaque black before any component is read.
    if (!space || !components) return CGColor::gray(0, 1);
    // Grey reads only two values, so a two-element array is enough here.
    if (space->model() == CGColorSpaceModel::Monochrome)
        return CGColor::gray(components[0], components[1]);
    return CGColor::rgb(components[0], components[1], components[2], components[3]);
}

CGColorSpaceRef CGColorGetColorSpace(const CGColor& c) {
    return c.model == CGColorSpaceModel::Monochrome ? CGColorSpaceCreateDeviceGray()
                                                    : CGColorSpaceCreateDeviceRGB();
}

CGColor CGColorCreateCopyWithAlpha(const CGColor& c, CGFloat alpha) {
    CGColor copy = c;
    copy.components[c.numberOfComponents() - 1] = alpha;
    return copy;
}
