#include "UIKit/Image/UIImageEffects.h"

#include <functional>

#include "UIKit/Image/UIImageGraphics.h"

namespace platform::detail {
namespace {

// Draws into a fresh image context of the image's size and scale. The
// result keeps the rendering mode (a faded template is still a template)
// and the cap insets of a resizable image.
UIImageRef redraw(const UIImageRef& image,
                  const std::function<void(const CGContextRef&, CGRect)>& draw) {
    if (!image || !image->CGImage()) return nullptr;
    const CGSize size = image->size();
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
    const CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return nullptr;
    draw(context, CGRectMake(0, 0, size.width, size.height));
    UIImageRef made = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (!made) return nullptr;
    if (image->capInsets() != UIEdgeInsetsZero)
        made = made->resizableImageWithCapInsets(image->capInsets(), image->resizingMode());
    if (image->renderingMode() != UIImageRenderingMode::Automatic)
        made = made->imageWithRenderingMode(image->renderingMode());
    return made;
}

// Draws the image whole (not as nine patches) over `rect`.
void drawWhole(const UIImageRef& image, const CGContextRef& context, CGRect rect, CGFloat alpha = 1,
               const UIColor* fill = nullptr) {
    const UIImageRef plain = UIImage::imageWithCGImage(image->uprightCGImage(), image->scale());
    if (plain) plain->drawInContext(context, rect, CGBlendMode::Normal, alpha, fill);
}

}  // namespace

UIImageRef imageByFillingShape(const UIImageRef& image, const UIColor& color) {
    return redraw(image,
                  [&](const CGContextRef& c, CGRect r) { drawWhole(image, c, r, 1, &color); });
}

UIImageRef imageByDarkening(const UIImageRef& image, CGFloat amount) {
    const UIColor black = UIColor::blackColor();
    return redraw(image, [&](const CGContextRef& c, CGRect r) {
        drawWhole(image, c, r);
        drawWhole(image, c, r, amount, &black);
    });
}

UIImageRef imageByFading(const UIImageRef& image, CGFloat alpha) {
    return redraw(image, [&](const CGContextRef& c, CGRect r) { drawWhole(image, c, r, alpha); });
}

}  // namespace platform::detail
