#pragma once
// The per-format codecs behind ImageDecoder, ImageEncoder and
// IncrementalImageDecoder. They never log: they say what went wrong and the
// public entry points decide whether it is worth a log line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageIO/ImageTypes.h"

namespace platform::detail {

enum class DecodeStatus {
    Ok,
    TooLarge,  // over one of the ImageDecodeLimits
    Corrupt,   // not decodable (also: not enough data yet)
};

struct DecodeOptions {
    ImageDecodeLimits limits;
    // Stop after the first frame of an animation.
    bool firstFrameOnly = false;
    // Accept a PNG cut short: rows not yet received stay transparent. JPEG
    // always decodes what there is; GIF keeps the frames that are complete.
    bool allowPartial = false;
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Corrupt;
    DecodedImage image;
    std::string message;  // why, when status is not Ok

    static DecodeResult failure(DecodeStatus s, std::string why) {
        DecodeResult r;
        r.status = s;
        r.message = std::move(why);
        return r;
    }
};

ImageFormat sniffImageFormat(const uint8_t* data, size_t size);

DecodeResult decodeJPEG(const uint8_t* data, size_t size, const DecodeOptions& options);
DecodeResult decodePNG(const uint8_t* data, size_t size, const DecodeOptions& options);
DecodeResult decodeGIF(const uint8_t* data, size_t size, const DecodeOptions& options);
DecodeResult decodeWebP(const uint8_t* data, size_t size, const DecodeOptions& options);
DecodeResult decodeAny(const uint8_t* data, size_t size, const DecodeOptions& options);

// The orientation stored in a JPEG APP1 "Exif" segment (the segment's
// payload, starting at "Exif\0\0"); Up when absent, malformed or out of range.
ImageOrientation exifOrientation(const uint8_t* app1, size_t size);

// Encoders take a frame as ImageFrame holds it; empty for an empty frame
// or a library failure.
[[nodiscard]] std::optional<std::vector<uint8_t>> encodeJPEG(const ImageFrame& frame, int quality);
[[nodiscard]] std::optional<std::vector<uint8_t>> encodePNG(const ImageFrame& frame);
[[nodiscard]] std::optional<std::vector<uint8_t>> encodeWebP(const ImageFrame& frame, float quality,
                                                             bool lossless);

// Whether a frame of width × height stays within the limits (both > 0).
inline bool frameFits(uint64_t width, uint64_t height, const ImageDecodeLimits& limits) {
    return width > 0 && height > 0 && width * height <= limits.maxPixelsPerFrame;
}

// Animation delays as browsers show them: 10 ms or less becomes 100 ms.
inline double normalizedDelay(double seconds) {
    return seconds <= 0.010 + 1e-9 ? 0.1 : seconds;
}

}  // namespace platform::detail
