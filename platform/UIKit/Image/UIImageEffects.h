#pragma once
// Images redrawn with an effect, for views that show one image in several
// looks (a button's pressed, disabled or tinted image). Each result is a new
// image of the same size and scale; a null image, or one without pixels,
// gives null.
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Image/UIImage.h"

namespace platform::detail {

// The image's shape (its alpha) filled with `color`: how a template image
// shows its tint.
UIImageRef imageByFillingShape(const UIImageRef& image, const UIColor& color);
// The image with black at `amount` (0…1) laid over its shape only, so the
// transparent parts stay transparent.
UIImageRef imageByDarkening(const UIImageRef& image, CGFloat amount);
// The image at `alpha` of its opacity.
UIImageRef imageByFading(const UIImageRef& image, CGFloat alpha);

}  // namespace platform::detail
