#pragma once
// Encodes one frame to JPEG, PNG or WebP. An empty frame (no pixels) gives
// no data.
//
// JPEG has no alpha: a frame with transparency is encoded as composited onto
// black (its premultiplied colour as it is), so a fully transparent pixel
// becomes black.
#include <optional>

#include "Foundation/NSData.h"
#include "ImageIO/ImageTypes.h"

class ImageEncoder {
  public:
    // `quality` in [0, 1] (clamped) maps to libjpeg's 1–100 as
    // max(1, round(quality × 100)).
    [[nodiscard]] static std::optional<NSData> encodeJPEG(const ImageFrame& frame, double quality);
    static int jpegQuality(double quality);

    // 8-bit RGBA, colour un-premultiplied.
    [[nodiscard]] static std::optional<NSData> encodePNG(const ImageFrame& frame);

    // Lossless, or lossy at `quality` in [0, 1] (clamped; libwebp's 0–100).
    [[nodiscard]] static std::optional<NSData> encodeWebP(const ImageFrame& frame, double quality,
                                                          bool lossless = false);
};
