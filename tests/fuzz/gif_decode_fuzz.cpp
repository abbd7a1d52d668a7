// GIF files from the network: decoding never crashes, stays within the limits, and
// whatever decodes is whole (every frame as large as it says, colour
// premultiplied).
#include <cstdint>
#include <cstdlib>

#include "ImageIO/ImageCodecs.h"

namespace {

void checkDecoded(const platform::detail::DecodeResult& result, const ImageDecodeLimits& limits) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    platform::detail::DecodeOptions options;
    // Smaller than the app's limits so that libFuzzer's memory cap (2 GB)
    // measures leaks and runaway allocations, not large legal images.
    options.limits.maxPixelsPerFrame = 4'000'000;
    options.limits.maxTotalPixels = 16'000'000;
    checkDecoded(platform::detail::decodeGIF(bytes, size, options), options.limits);
    // As the progressive loader asks for it: the first frame alone.
    options.firstFrameOnly = true;
    checkDecoded(platform::detail::decodeGIF(bytes, size, options), options.limits);
    return 0;
}
