/*
 * Reads QR codes by rendering the image to pixels, reducing them to luminance and passing that
 * buffer to zxing. detectorOfType fixes the context and search effort, and featuresInImage uses
 * both without changing them. Each code found becomes a feature whose box is mapped from pixel
 * rows back to the image's own space.
 */
#include "CoreImage/CIDetector.h"

// Has to come before the ZXing headers, which read it to make result.text() a UTF-8 std::string.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <exception>

#include "ImageIO/ImageTypes.h"
#include "Kits/Logging/LogFacade.h"

Ref<CIDetector> CIDetector::detectorOfType(std::string_view type, const Ref<CIContext>& context,
                                           const JsonValue& options) {
    if (type != CIDetectorTypeQRCode) return nullptr;
    auto made = alloc<CIDetector>();
    // A null context is replaced here because featuresInImage dereferences context_ unchecked.
    made->context_ = context ? context : CIContext::contextWithOptions();
    if (options.is_object()) {
        auto it = options.find(CIDetectorAccuracy);
        made->highAccuracy_ =
            it != options.end() && it->is_string() && *it == CIDetectorAccuracyHigh;
    }
    return made;
}

std::vector<Ref<CIFeature>> CIDetector::featuresInImage(const CIImageRef& image) const {
    std::vector<Ref<CIFeature>> features;
    if (!image) return features;
    // Kept in whole units because the same origin and height later turn pixel positions back into
    // image coordinates.
    const CGRect extent = CGRectIntegral(image->extent());
    CGImageRef pixels = context_->createCGImage(image, extent);
    if (!pixels) return features;
    // Luminance, with transparent parts over white (a code printed on a
    // clear background reads as on paper).
    const size_t w = pixels->width(), h = pixels->height();
    std::vector<uint8_t> lum(w * h);
    const auto& argb = pixels->argb32();
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint32_t p = argb[i];
        // Premultiplied colour is at most alpha, so adding this stays within 255: a clear pixel
        // gives 0 + 255, plain white.
        const uint32_t back = 255 - (p >> 24);  // white under what is not covered
        const uint32_t r = platform::imageio::redOf(p) + back;
        const uint32_t g = platform::imageio::greenOf(p) + back;
        const uint32_t b = platform::imageio::blueOf(p) + back;
        // The weights add up to 256, so white gives (255 * 256 + 128) >> 8 = 255.
        lum[i] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
    }
    try {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setTryHarder(highAccuracy_);
        hints.setTryRotate(true);
        const ZXing::ImageView view(lum.data(), static_cast<int>(w), static_cast<int>(h),
                                    ZXing::ImageFormat::Lum);
        for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid()) continue;
            const auto& q = result.position();
            // A rotated code can have any corner outermost, so the upright box needs the extremes
            // of all of them.
            int minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
            for (const auto& p : q) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
            // Pixel rows count down from the top; Core Image's y goes up.
            const CGRect bounds =
                CGRectMake(extent.origin.x + minX, extent.origin.y + extent.size.height - maxY,
                           maxX - minX, maxY - minY);
            // For an extent at y 0 with height 100, rows 10 to 30 give y = 100 - 30 = 70 and
            // height 20.
            features.push_back(alloc<CIQRCodeFeature>(result.text(), bounds));
        }
    } catch (const std::exception& e) {
        // Features gathered before the exception are still returned.
        LOG_WARNING("CIDetector: QR reading failed: %s", e.what());
    }
    return features;
}
