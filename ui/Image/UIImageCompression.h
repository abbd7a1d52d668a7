#pragma once
// Shrinking a photo to a byte budget as JPEG before it is sent.
#include <cstdint>
#include <functional>
#include <optional>

#include "Foundation/NSData.h"
#include "UIKit/Image/UIImage.h"

// JPEG of an image at a quality in [0, 1]; nothing when it cannot encode.
using UIImageJPEGEncoder =
    std::function<std::optional<NSData>(const UIImageRef& image, CGFloat quality)>;

// The smallest side, in pixels, the budget search shrinks an image to.
inline constexpr CGFloat kCompressMinimumSide = 64;

// JPEG data of the image no longer than `maxLength` bytes:
//  1. quality 1.0, returned when shorter than the limit;
//  2. else up to six halvings of the quality interval [0, 1] (first try
//     0.5): below 90 % of the limit raises the lower bound, within the
//     limit stops, above it lowers the upper bound;
//  3. when the last try is still too long, the best try that fitted is
//     returned; failing that the image is shrunk by 0.8 per step (its
//     shorter side no smaller than 64 pixels) and encoded at the last
//     quality tried until it fits.
// Nothing when even the 64-pixel version is too long, or when the image
// cannot be encoded. Lengths compare with the limit as unsigned numbers
// (a negative limit accepts any length), the 90 % test in floating point.
std::optional<NSData> compressQualityWithMaxLength(const UIImageRef& image, int64_t maxLength);
// The same with the given encoder (tests count and steer the encodings).
std::optional<NSData> compressQualityWithMaxLength(const UIImageRef& image, int64_t maxLength,
                                                   const UIImageJPEGEncoder& encoder);

// The image's upright pixels redrawn at `factor` of their size (whole
// pixels, at least 1), scale 1; null for an image without pixels.
UIImageRef imageScaledByFactor(const UIImageRef& image, CGFloat factor);
