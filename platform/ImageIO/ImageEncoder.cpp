/*
 * Wraps the codec encoders for callers: maps a quality in [0, 1] to each library's scale, turns
 * the bytes into NSData, and gives nullopt for a codec failure or exhausted memory alike.
 */
#include "ImageIO/ImageEncoder.h"

#include <cmath>
#include <new>

#include "ImageIO/ImageCodecs.h"

namespace {

// NaN is tested first because both comparisons below are false for it and would let it through.
double clampUnit(double q) {
    if (std::isnan(q)) return 0;
    return q < 0 ? 0 : q > 1 ? 1 : q;
}

std::optional<NSData> toData(std::optional<std::vector<uint8_t>> bytes) {
    if (!bytes) return std::nullopt;
    return NSData(std::move(*bytes));
}

}  // namespace

int ImageEncoder::jpegQuality(double quality) {
    // For example, 0.854 gives 85, while 0.004 rounds to 0 and is raised to 1.
    const long q = std::lround(clampUnit(quality) * 100);
    return q < 1 ? 1 : static_cast<int>(q);
}

std::optional<NSData> ImageEncoder::encodeJPEG(const ImageFrame& frame, double quality) {
    try {
        return toData(platform::detail::encodeJPEG(frame, jpegQuality(quality)));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<NSData> ImageEncoder::encodePNG(const ImageFrame& frame) {
    try {
        return toData(platform::detail::encodePNG(frame));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<NSData> ImageEncoder::encodeWebP(const ImageFrame& frame, double quality,
                                               bool lossless) {
    try {
        // Unlike JPEG, quality 0 stays 0 and fractions are kept.
        return toData(platform::detail::encodeWebP(
            frame, static_cast<float>(clampUnit(quality) * 100), lossless));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
