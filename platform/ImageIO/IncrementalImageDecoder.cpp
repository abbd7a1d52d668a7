/*
 * Collects chunks in one buffer and decodes that buffer from its start on each attempt, so no
 * codec state is kept between calls. appendData checks the size, appends, settles the format, then
 * runs either the full decode or partialImage. Once finished_ or failed_ is set, later calls
 * return nothing.
 */
#include "ImageIO/IncrementalImageDecoder.h"

#include <new>

#include "Core/Clock.h"
#include "ImageIO/ImageCodecs.h"
#include "ImageIO/ImageDecoder.h"
#include "Kits/Logging/LogFacade.h"

IncrementalImageDecoder::IncrementalImageDecoder(const ImageDecodeLimits& limits)
    : limits_(limits) {}

void IncrementalImageDecoder::fail(const std::string& why) {
    failed_ = true;
    data_ = NSData();
    LOG_ERROR("image refused, over the decoding limits: %s", why.c_str());
}

std::optional<DecodedImage> IncrementalImageDecoder::appendData(const uint8_t* data, size_t size,
                                                                bool finished) {
    if (finished_ || failed_) return std::nullopt;
    if (data != nullptr && size > 0) {
        // The buffer never exceeds the limit, so the subtraction cannot wrap, whereas adding size
        // to the length could. With a limit of 100 and 90 held, 10 more bytes fit and 11 fail.
        if (size > limits_.maxInputBytes - data_.length()) {
            fail("input over " + std::to_string(limits_.maxInputBytes) + " bytes");
            return std::nullopt;
        }
        try {
            data_.appendBytes(data, size);
        } catch (const std::bad_alloc&) {
            fail("out of memory");
            return std::nullopt;
        }
    }
    // Retried on each call until enough bytes are in to recognise the signature.
    if (format_ == ImageFormat::Unknown) format_ = ImageDecoder::formatOf(data_);

    if (finished) {
        finished_ = true;
        return ImageDecoder::decode(data_, limits_);
    }
    return partialImage();
}

std::optional<DecodedImage> IncrementalImageDecoder::partialImage() {
    platform::detail::DecodeOptions options;
    options.limits = limits_;
    switch (format_) {
        case ImageFormat::Unknown:
            return std::nullopt;
        case ImageFormat::JPEG:
        case ImageFormat::PNG: {
            const int64_t now = platform::clock().monotonicNs();
            if (lastAttemptNs_ && now - *lastAttemptNs_ < kMinimumIntervalNs) return std::nullopt;
            // Stamped before decoding, so a failed attempt also starts the interval. After one at
            // 0 ms, a chunk at 60 ms is skipped and one at 100 ms decodes.
            lastAttemptNs_ = now;
            options.allowPartial = true;
            break;
        }
        case ImageFormat::GIF:
        case ImageFormat::WebP:
            if (firstFrameShown_) return std::nullopt;
            options.firstFrameOnly = true;
            break;
    }
    auto result = platform::detail::decodeAny(data_.bytes(), data_.length(), options);
    using platform::detail::DecodeStatus;
    if (result.status == DecodeStatus::TooLarge) {
        fail(result.message);
        return std::nullopt;
    }
    // Not decodable yet: more bytes may make it so.
    if (result.status != DecodeStatus::Ok) return std::nullopt;
    // Set only on success, so an incomplete first frame is tried again with the next chunk.
    if (format_ == ImageFormat::GIF || format_ == ImageFormat::WebP) firstFrameShown_ = true;
    return std::move(result.image);
}
