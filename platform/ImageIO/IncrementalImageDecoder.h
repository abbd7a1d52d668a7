#pragma once
// Decodes an image while its bytes arrive, for progressive display.
//
//   IncrementalImageDecoder decoder;
//   // for each chunk received:
//   if (auto image = decoder.appendData(chunk, isLast)) show(*image);
//
// JPEG and PNG: the bytes so far are decoded again at most once per 100 ms
// of the platform clock (the first time at once); rows not yet received are
// grey (JPEG) or transparent (PNG, non-interlaced; an interlaced PNG shows
// only when complete). GIF and WebP: the first frame, once it is complete.
// When the last bytes arrive the whole image is decoded, every frame
// included, whatever the time. Input over the limits stops the decoder:
// the bytes are dropped and an error is logged once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/NSData.h"
#include "ImageIO/ImageTypes.h"

class IncrementalImageDecoder {
  public:
    static constexpr int64_t kMinimumIntervalNs = 100'000'000;

    explicit IncrementalImageDecoder(const ImageDecodeLimits& limits = {});

    // Adds the next bytes; `finished` says no more will come. Returns an
    // image when there is a new one to show, else nullopt.
    std::optional<DecodedImage> appendData(const uint8_t* data, size_t size, bool finished);
    std::optional<DecodedImage> appendData(const NSData& data, bool finished) {
        return appendData(data.bytes(), data.length(), finished);
    }

    ImageFormat format() const { return format_; }
    size_t length() const { return data_.length(); }
    bool isFinished() const { return finished_; }
    // True once the input went over a limit; nothing more is decoded.
    bool hasFailed() const { return failed_; }

  private:
    std::optional<DecodedImage> partialImage();
    void fail(const std::string& why);

    ImageDecodeLimits limits_;
    NSData data_;
    ImageFormat format_ = ImageFormat::Unknown;
    std::optional<int64_t> lastAttemptNs_;
    bool firstFrameShown_ = false;
    bool finished_ = false;
    bool failed_ = false;
};
