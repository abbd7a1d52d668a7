#pragma once
// Decoding and encoding for the image cache and the loader: always under
// the decoders' limits, never on the main thread's behalf alone.
#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/NSData.h"
#include "ImageIO/ImageTypes.h"
#include "UIKit/Image/UIImage.h"

namespace kits::imagecoding {

// An image from encoded bytes (still or animated); null when they are none.
UIImageRef decode(const NSData& data, double scale);
// A still image of one decoded frame (the progressive loader's partials).
UIImageRef imageOfDecoded(DecodedImage decoded, double scale);
// What the memory part charges for an image: its pixel bytes, every frame.
size_t pixelCost(const UIImageRef& image);
// True when some pixel of the image is not opaque.
bool hasAlpha(const UIImageRef& image);
// PNG when the image has alpha, else JPEG at 0.9.
std::optional<NSData> encodeForDisk(const UIImageRef& image);

}  // namespace kits::imagecoding
