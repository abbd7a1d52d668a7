// The body the image decoder fuzz targets share: decode with limits smaller
// than the app's, check that whatever decodes is whole, then decode again the
// way the progressive loader asks for it.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "ImageIO/ImageCodecs.h"

namespace fuzz {

using platform::detail::DecodeOptions;
using platform::detail::DecodeResult;

// Every frame as large as it says and within the limits, colour premultiplied.
inline void checkDecoded(const DecodeResult& result, const ImageDecodeLimits& limits) {
    if (result.status != platform::detail::DecodeStatus::Ok) return;
    const auto& frames = result.image.frames;
    if (frames.empty() || frames.size() > limits.maxFrames) std::abort();
    for (const auto& f : frames) {
        if (f.width <= 0 || f.height <= 0) std::abort();
        const uint64_t pixels = static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.height);
        if (pixels > limits.maxPixelsPerFrame || f.pixels.size() != pixels) std::abort();
        for (uint32_t p : f.pixels) {
            const uint32_t a = p >> 24;
            if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) std::abort();
        }
    }
}

// Decodes with fuzzing limits, then, when `progressive` is given, once more
// with the options it sets.
template <class Decode>
void decodeAndCheck(Decode decode, const uint8_t* bytes, size_t size,
                    void (*progressive)(DecodeOptions&) = nullptr) {
    DecodeOptions options;
    // Smaller than the app's limits so that libFuzzer's memory cap (2 GB)
    // measures leaks and runaway allocations, not large legal images.
    options.limits.maxPixelsPerFrame = 4'000'000;
    options.limits.maxTotalPixels = 16'000'000;
    checkDecoded(decode(bytes, size, options), options.limits);
    if (!progressive) return;
    progressive(options);
    checkDecoded(decode(bytes, size, options), options.limits);
}

}  // namespace fuzz
