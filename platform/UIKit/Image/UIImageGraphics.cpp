#include "UIKit/Image/UIImageGraphics.h"

#include <cmath>

UIImageRef UIGraphicsGetUIImageFromCurrentImageContext() {
    CGImageRef snapshot = UIGraphicsGetImageFromCurrentImageContext();
    if (!snapshot) return nullptr;
    // An image context starts as a y-flip scaled by its scale.
    const CGAffineTransform ctm = CGContextGetCTM(UIGraphicsGetCurrentContext());
    CGFloat scale = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    // Whole scales stay whole despite rounding in the transform.
    if (std::fabs(scale - std::round(scale)) < 1e-6) scale = std::round(scale);
    return UIImage::imageWithCGImage(snapshot, scale);
}
