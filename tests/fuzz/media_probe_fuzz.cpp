// Media probing of a byte buffer (a streamed or received video) through the
// FFmpeg back-end: any bytes give an answer or an error, never a crash, a
// hang or an allocation beyond the limits.
#include <cstddef>
#include <cstdint>

#include "Media/MediaBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::MediaLimits limits;
    limits.maxDimension = 4096;
    limits.maxDurationSeconds = 3600;
    auto info = platform::MediaBackend::probeBytes(data, size, nullptr, limits);
    if (info) {
        // The derived values stay within the limits that let them through.
        if (info->width > limits.maxDimension || info->height > limits.maxDimension)
            __builtin_trap();
        (void)info->preferredTransform();
    }
    return 0;
}
