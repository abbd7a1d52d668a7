/*
 * Turns encoded bytes or one decoded frame into a UIImage, prices images for the memory cache and
 * picks the format written to disk. The pixel layout links the steps: imageOfDecoded() sets it,
 * and encodeForDisk() relies on hasAlpha(), which reads it first. No state is kept between calls.
 */
#include "Kits/RemoteImage/ImageCoding.h"

#include "CoreGraphics/CGImage.h"
#include "ImageIO/ImageDecoder.h"

namespace kits::imagecoding {

UIImageRef decode(const NSData& data, double scale) {
    if (data.length() == 0) return nullptr;
    return UIImage::imageWithData(data, scale);
}

UIImageRef imageOfDecoded(DecodedImage decoded, double scale) {
    if (decoded.frames.empty() || decoded.frames.front().empty()) return nullptr;
    ImageFrame& frame = decoded.frames.front();
    // JPEG has no alpha channel, so XRGB32 lets hasAlpha() answer without scanning the pixels.
    const auto layout = decoded.format == ImageFormat::JPEG ? platform::detail::PixelLayout::XRGB32
                                                            : platform::detail::PixelLayout::ARGB32;
    auto cg = CGImage::create(static_cast<size_t>(frame.width), static_cast<size_t>(frame.height),
                              std::move(frame.pixels), layout);
    return UIImage::imageWithCGImage(cg, scale);
}

namespace {
size_t bytesOf(const UIImageRef& image) {
    if (!image || !image->CGImage()) return 0;
    return image->CGImage()->height() * image->CGImage()->bytesPerRow();
}
}  // namespace

// An animated image costs the sum of its frames: ten frames of 50 rows at 400 bytes per row cost
// 200,000.
size_t pixelCost(const UIImageRef& image) {
    if (!image) return 0;
    if (image->images().empty()) return bytesOf(image);
    size_t total = 0;
    for (const auto& frame : image->images()) total += bytesOf(frame);
    return total;
}

// An ARGB32 image whose pixels are all 0xFF alpha counts as opaque, so encodeForDisk() makes it a
// JPEG.
bool hasAlpha(const UIImageRef& image) {
    if (!image || !image->CGImage()) return false;
    const auto& cg = image->CGImage();
    if (cg->layout() != platform::detail::PixelLayout::ARGB32) return false;
    for (uint32_t p : cg->argb32()) {
        if (platform::imageio::alphaOf(p) != 0xFF) return true;
    }
    return false;
}

std::optional<NSData> encodeForDisk(const UIImageRef& image) {
    if (!image || !image->CGImage()) return std::nullopt;
    return hasAlpha(image) ? UIImagePNGRepresentation(image)
                           : UIImageJPEGRepresentation(image, 0.9);
}

}  // namespace kits::imagecoding
