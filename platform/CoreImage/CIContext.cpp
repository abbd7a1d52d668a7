/*
 * Renders a rectangle of an image into a new bitmap by asking the image for the colour at each
 * pixel's centre. The rectangle is rounded out and checked before anything is allocated, and the
 * finished pixels are moved into the CGImage.
 */
#include "CoreImage/CIContext.h"

#include <cmath>

#include "Kits/Logging/LogFacade.h"

namespace {
constexpr double kMaxPixels = 50'000'000;
}

Ref<CIContext> CIContext::contextWithOptions(const JsonValue& options) {
    (void)options;
    return alloc<CIContext>();
}

CGImageRef CIContext::createCGImage(const CIImageRef& image, CGRect rect) const {
    if (!image) return nullptr;
    rect = CGRectIntegral(rect);
    if (CGRectIsEmpty(rect) || CGRectIsNull(rect) || CGRectIsInfinite(rect)) return nullptr;
    const double w = rect.size.width, h = rect.size.height;
    // The negated form also rejects a NaN area, and the test runs in double before the casts to
    // size_t.
    if (!(w * h <= kMaxPixels)) {
        LOG_ERROR("CIContext: %.0f × %.0f pixels is over the limit", w, h);
        return nullptr;
    }
    const auto width = static_cast<size_t>(w), height = static_cast<size_t>(h);
    const CGAffineTransform inverse = CGAffineTransformInvert(image->transform());
    const bool grey = image->isGreyGrid();
    std::vector<uint32_t> argb(width * height);
    // With origin.y 0 and h 4, rows 0 to 3 sample y = 3.5, 2.5, 1.5 and 0.5.
    for (size_t row = 0; row < height; ++row) {
        // Pixel centres; the first row is the top of the rect.
        const CGFloat y = rect.origin.y + h - static_cast<CGFloat>(row) - 0.5;
        for (size_t col = 0; col < width; ++col) {
            const CGFloat x = rect.origin.x + static_cast<CGFloat>(col) + 0.5;
            uint32_t p = image->colorAt(x, y, inverse);
            if (grey && (p >> 24) == 0) p = 0xFFFFFFFFu;
            argb[row * width + col] = p;
        }
    }
    return CGImage::create(
        width, height, std::move(argb),
        grey ? platform::detail::PixelLayout::Gray8 : platform::detail::PixelLayout::ARGB32);
}
