/*
 * Chooses a codec from the leading bytes and runs it over the whole buffer. decodeAny checks the
 * byte count, then sniffs, then dispatches, and hands back a status with a message.
 * ImageDecoder::decode turns that status into a log line and an empty result.
 * IncrementalImageDecoder calls decodeAny directly with its own options, so its early attempts on
 * unfinished data log no warning.
 */
#include "ImageIO/ImageDecoder.h"

#include <cstring>
#include <new>

#include "Foundation/NSData.h"
#include "ImageIO/ImageCodecs.h"
#include "Kits/Logging/LogFacade.h"

namespace platform::detail {

ImageFormat sniffImageFormat(const uint8_t* data, size_t size) {
    if (data == nullptr) return ImageFormat::Unknown;
    // The length test comes first, so memcmp never reads past the buffer. A prefix shorter than
    // the signature simply does not match.
    auto starts = [&](const char* magic, size_t length, size_t at = 0) {
        return size >= at + length && std::memcmp(data + at, magic, length) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::JPEG;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::PNG;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::GIF;
    // RIFF is a general container, so the tag at offset 8 decides. Bytes 4 to 7 hold a length and
    // are skipped; a match needs 12 bytes.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return ImageFormat::WebP;
    return ImageFormat::Unknown;
}

DecodeResult decodeAny(const uint8_t* data, size_t size, const DecodeOptions& options) {
    // Input of exactly maxInputBytes still passes.
    if (size > options.limits.maxInputBytes) {
        return DecodeResult::failure(DecodeStatus::TooLarge,
                                     "input of " + std::to_string(size) + " bytes");
    }
    try {
        switch (sniffImageFormat(data, size)) {
            case ImageFormat::JPEG:
                return decodeJPEG(data, size, options);
            case ImageFormat::PNG:
                return decodePNG(data, size, options);
            case ImageFormat::GIF:
                return decodeGIF(data, size, options);
            case ImageFormat::WebP:
                return decodeWebP(data, size, options);
            case ImageFormat::Unknown:
                break;
        }
    } catch (const std::bad_alloc&) {
        // Reported as TooLarge, not Corrupt, so the incremental decoder stops instead of retrying
        // with even more data.
        return DecodeResult::failure(DecodeStatus::TooLarge, "out of memory");
    }
    return DecodeResult::failure(DecodeStatus::Corrupt, "unknown image format");
}

}  // namespace platform::detail

ImageFormat ImageDecoder::formatOf(const uint8_t* data, size_t size) {
    return platform::detail::sniffImageFormat(data, size);
}

ImageFormat ImageDecoder::formatOf(const NSData& data) {
    return formatOf(data.bytes(), data.length());
}

std::optional<DecodedImage> ImageDecoder::decode(const uint8_t* data, size_t size,
                                                 const ImageDecodeLimits& limits) {
    using platform::detail::DecodeStatus;
    // Returns quietly, without the warning that an unknown format logs.
    if (data == nullptr || size == 0) return std::nullopt;
    platform::detail::DecodeOptions options;
    options.limits = limits;
    auto result = platform::detail::decodeAny(data, size, options);
    switch (result.status) {
        case DecodeStatus::Ok:
            return std::move(result.image);
        case DecodeStatus::TooLarge:
            LOG_ERROR("image refused, over the decoding limits: %s", result.message.c_str());
            break;
        case DecodeStatus::Corrupt:
            LOG_WARNING("image not decodable: %s", result.message.c_str());
            break;
    }
    return std::nullopt;
}

std::optional<DecodedImage> ImageDecoder::decode(const NSData& data,
                                                 const ImageDecodeLimits& limits) {
    return decode(data.bytes(), data.length(), limits);
}
