/*
 * Fits an image into a byte limit by giving up JPEG quality first and pixels second. The search
 * halves a quality interval and remembers the best result that fitted; the image is redrawn
 * smaller when all six tries were too long. The encoder is passed in as a function, so the same
 * search runs with UIKit's JPEG encoder or with a substitute. A failed encoding or redraw ends the
 * whole search with nothing.
 */
#include "ui/Image/UIImageCompression.h"

#include <algorithm>
#include <cmath>

#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImageGraphics.h"

namespace {

constexpr int kSearchSteps = 6;
constexpr CGFloat kShrinkStep = 0.8;

}  // namespace

UIImageRef imageScaledByFactor(const UIImageRef& image, CGFloat factor) {
    if (!image || !image->CGImage()) return nullptr;
    const CGImageRef upright = image->uprightCGImage();
    if (!upright) return nullptr;
    // A small side can round to zero, as 3 pixels at factor 0.1 would (0.3), so each side is held
    // at 1 or more.
    const CGFloat width = std::max<CGFloat>(1, std::round(CGFloat(upright->width()) * factor));
    const CGFloat height = std::max<CGFloat>(1, std::round(CGFloat(upright->height()) * factor));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, 1);
    if (!UIGraphicsGetCurrentContext()) return nullptr;
    UIImage::imageWithCGImage(upright, 1)->drawInRect(CGRectMake(0, 0, width, height));
    UIImageRef scaled = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return scaled;
}

std::optional<NSData> compressQualityWithMaxLength(const UIImageRef& image, int64_t maxLength) {
    return compressQualityWithMaxLength(image, maxLength, [](const UIImageRef& i, CGFloat q) {
        return UIImageJPEGRepresentation(i, q);
    });
}

std::optional<NSData> compressQualityWithMaxLength(const UIImageRef& image, int64_t maxLength,
                                                   const UIImageJPEGEncoder& encoder) {
    if (!image || !encoder) return std::nullopt;
    const auto limit = static_cast<uint64_t>(maxLength);
    const double nearLimit = 0.9 * static_cast<double>(maxLength);
    auto fits = [&](const NSData& d) { return static_cast<uint64_t>(d.length()) <= limit; };

    std::optional<NSData> data = encoder(image, 1.0);
    if (!data) return std::nullopt;
    if (static_cast<uint64_t>(data->length()) < limit) return data;

    double min = 0, max = 1, quality = 1;
    std::optional<NSData> bestFit;
    for (int step = 0; step < kSearchSteps; ++step) {
        quality = (min + max) / 2;
        data = encoder(image, quality);
        if (!data) return std::nullopt;
        // With a limit of 100000 bytes, a result of 80000 tries a higher quality, 95000 ends the
        // search and 120000 tries a lower one.
        if (static_cast<double>(data->length()) < nearLimit) {
            min = quality;
            // Each fit raises the lower bound, so a later fit has the higher quality and may
            // replace an earlier one.
            if (fits(*data)) bestFit = data;
        } else if (fits(*data)) {
            break;
        } else {
            max = quality;
        }
    }
    if (fits(*data)) return data;
    // A steep step in size can leave the last try too long after a shorter
    // one fitted: that one is the best quality within the budget.
    if (bestFit) return bestFit;

    // No quality fits: the pixels have to go. Shrink until it fits, never
    // below a 64-pixel shorter side.
    const CGImageRef upright = image->uprightCGImage();
    if (!upright) return std::nullopt;
    const CGFloat shorter = CGFloat(std::min(upright->width(), upright->height()));
    const CGFloat floorFactor = kCompressMinimumSide / shorter;
    bool atFloor = shorter <= kCompressMinimumSide;
    // All six tries were too long to get here, so quality stands at 1/64 and stays there while the
    // size falls.
    CGFloat factor = 1;
    while (!atFloor) {
        // A shorter side of 200 pixels is tried at about 160, 128, 102, 82 and 66, then at 64
        // instead of 52.
        factor *= kShrinkStep;
        // The last step lands on the floor exactly (and rounding near it
        // must not buy one more try).
        if (shorter * factor <= kCompressMinimumSide + 1e-6) {
            factor = floorFactor;
            atFloor = true;
        }
        // Scaling starts from the original each time, so the loss of earlier redraws does not add
        // up.
        const UIImageRef smaller = imageScaledByFactor(image, factor);
        if (!smaller) return std::nullopt;
        data = encoder(smaller, quality);
        if (!data) return std::nullopt;
        if (fits(*data)) return data;
    }
    return std::nullopt;
}
