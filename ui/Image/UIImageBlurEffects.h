#pragma once
// Frosted-glass looks for images: a blur close to a Gaussian one made of
// three box blurs, a saturation change, a mask limiting where the blur
// shows, and a tint laid over the whole. Category operations of UIImage:
// free functions taking the receiver first; a null receiver gives null.
#include <cstdint>
#include <optional>

#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Image/UIImage.h"

// The side of the box kernel for a blur radius in points at a screen scale:
// ⌊r × 3√(2π) / 4 + 0.5⌋ for r = radius × scale, made odd by adding 1.
uint32_t blurBoxSize(CGFloat radius, CGFloat scale);

// The image (screen scale) blurred by `blurRadius` points when that is
// above 2⁻²³, its saturation changed by `saturationDeltaFactor` when that
// differs from 1 by more than 2⁻²³, the changed pixels shown only where
// `maskImage` is opaque, and `tintColor` laid over the whole. Edge pixels
// are extended into the blur. Null, after a line on the system console,
// for an image under one point either way, one without pixels, or a mask
// without pixels.
UIImageRef applyBlurWithRadius(const UIImageRef& image, CGFloat blurRadius,
                               const std::optional<UIColor>& tintColor,
                               CGFloat saturationDeltaFactor, const UIImageRef& maskImage);
// The same effect on the part of the image inside `frame` (points), laid
// back over the image at the frame's origin.
UIImageRef applyBlurWithRadius(const UIImageRef& image, CGFloat blurRadius,
                               const std::optional<UIColor>& tintColor,
                               CGFloat saturationDeltaFactor, const UIImageRef& maskImage,
                               CGRect frame);

// Presets.
UIImageRef applyLightEffect(const UIImageRef& image);       // white 0.3, r 30, sat 1.8
UIImageRef applyExtraLightEffect(const UIImageRef& image);  // white 0.97/0.82, r 20, sat 1.8
UIImageRef applyDarkEffect(const UIImageRef& image);        // white 0.11/0.73, r 20, sat 1.8
// `color` at alpha 0.6, radius 20, saturation 1.4.
UIImageRef applyTintEffectWithColor(const UIImageRef& image, const UIColor& color);
// Clear tint, saturation 1.4: radius 20, a given radius, a mask, a frame.
UIImageRef blurImage(const UIImageRef& image);
UIImageRef blurImageWithRadius(const UIImageRef& image, CGFloat radius);
UIImageRef blurImageWithMask(const UIImageRef& image, const UIImageRef& maskImage);
UIImageRef blurImageAtFrame(const UIImageRef& image, CGRect frame);
