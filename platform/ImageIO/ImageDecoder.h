#pragma once
// Decodes JPEG, PNG, GIF and WebP from bytes of any origin. The format is
// told by the leading bytes, never by a name. Input over the limits (size,
// pixels, frames) gives no image and logs an error; undecodable input gives
// no image and logs a warning; nothing here throws.
//
//   JPEG  EXIF orientation from APP1. A file cut short decodes what there
//         is: the missing rows come out grey.
//   PNG   every bit depth and colour type to 8-bit ARGB; interlaced too.
//   GIF   every frame composited onto the canvas, with delays and the loop
//         count; a damaged tail keeps the frames complete before it.
//   WebP  stills and animations (frames composited by libwebp).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ImageIO/ImageTypes.h"

class NSData;

class ImageDecoder {
  public:
    static ImageFormat formatOf(const uint8_t* data, size_t size);
    static ImageFormat formatOf(const NSData& data);

    [[nodiscard]] static std::optional<DecodedImage> decode(const uint8_t* data, size_t size,
                                                            const ImageDecodeLimits& limits = {});
    [[nodiscard]] static std::optional<DecodedImage> decode(const NSData& data,
                                                            const ImageDecodeLimits& limits = {});
};
