/*
 * Converts colours to and from CGColor, reads their components and installs them in the current
 * drawing context, choosing by model so that a grey colour stays a two-component one on the way
 * out and back.
 */
#include "UIKit/Graphics/UIColor.h"

#include "UIKit/Graphics/UIGraphics.h"

UIColor UIColor::colorWithCGColor(const ::CGColor& color) {
    // Monochrome colours hold white then alpha, so index 1 is alpha here but green in the RGB case
    // below.
    if (color.model == CGColorSpaceModel::Monochrome)
        return colorWithWhite(color.components[0], color.components[1]);
    return {color.components[0], color.components[1], color.components[2], color.components[3]};
}

bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
    if (alpha) *alpha = a;
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
    if (model != Model::Gray) return false;
    if (white) *white = r;
    if (alpha) *alpha = a;
    return true;
}

::CGColor UIColor::CGColor() const {
    return model == Model::Gray ? ::CGColor::gray(r, a) : ::CGColor::rgb(r, g, b, a);
}

void UIColor::set() const {
    setFill();
    setStroke();
}

void UIColor::setFill() const {
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), CGColor());
}

void UIColor::setStroke() const {
    CGContextSetStrokeColorWithColor(UIGraphicsGetCurrentContext(), CGColor());
}
