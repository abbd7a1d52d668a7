#pragma once
// Conversions between the drawing surface's pixels (premultiplied ARGB32 in
// native-endian 32-bit words, a << 24 | r << 16 | g << 8 | b) and the byte
// layouts bitmap contexts and images declare.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "CoreGraphics/CGColorSpace.h"

using CGBitmapInfo = uint32_t;

enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};

inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4u << 12;

namespace platform::detail {

enum class PixelLayout {
    Gray8,     // DeviceGray, 8 bits, no alpha
    RGBA8888,  // DeviceRGB, premultiplied last, bytes R G B A
    ARGB32,    // DeviceRGB, premultiplied first, 32-bit little-endian words (bytes B G R A)
    XRGB32,    // DeviceRGB, no alpha, skip first, 32-bit little-endian words (bytes B G R x)
};

// The layout for a colour space and bitmap info with 8 bits per component,
// or nothing when the combination is not one the system uses.
std::optional<PixelLayout> pixelLayoutFor(CGColorSpaceModel model, size_t bitsPerComponent,
                                          CGBitmapInfo info);
size_t bytesPerPixel(PixelLayout layout);
CGBitmapInfo bitmapInfoOf(PixelLayout layout);
CGColorSpaceModel colorModelOf(PixelLayout layout);
bool layoutHasAlpha(PixelLayout layout);

// Writes `width` × `height` surface pixels (rows `srcStride` words apart)
// into `dst` in `layout`, rows `dstBytesPerRow` apart. Row padding is left
// as it is.
void exportPixels(const uint32_t* src, size_t srcStride, size_t width, size_t height,
                  PixelLayout layout, uint8_t* dst, size_t dstBytesPerRow);
// The reverse. Layouts without alpha give opaque pixels; alpha-carrying
// input is taken as premultiplied, colour clamped to alpha.
void importPixels(const uint8_t* src, size_t srcBytesPerRow, size_t width, size_t height,
                  PixelLayout layout, uint32_t* dst, size_t dstStride);

}  // namespace platform::detail
