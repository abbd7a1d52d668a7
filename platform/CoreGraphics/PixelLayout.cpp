/*
 * Maps a colour space model and bitmap info to one of four pixel layouts, and converts pixels
 * between those byte layouts and the surface's 32-bit premultiplied words. pixelLayoutFor turns a
 * declaration into a layout, while bitmapInfoOf and colorModelOf turn a layout back into a
 * declaration that pixelLayoutFor accepts. exportPixels and importPixels switch on that layout for
 * each pixel. Nothing is stored between calls: the caller supplies both buffers, with strides
 * counted in words on the surface side and in bytes on the other.
 */
#include "CoreGraphics/PixelLayout.h"

#include <algorithm>
#include <cstring>

namespace platform::detail {

std::optional<PixelLayout> pixelLayoutFor(CGColorSpaceModel model, size_t bitsPerComponent,
                                          CGBitmapInfo info) {
    if (bitsPerComponent != 8) return std::nullopt;
    // The info word carries two separate fields: 0x2002 splits into alpha 2 (premultiplied first)
    // and order 0x2000 (32-bit little), which for an RGB model selects ARGB32. Bits outside both
    // masks are ignored.
    CGBitmapInfo alpha = info & kCGBitmapAlphaInfoMask;
    CGBitmapInfo order = info & kCGBitmapByteOrderMask;
    if (model == CGColorSpaceModel::Monochrome) {
        if (alpha == kCGImageAlphaNone && order == kCGBitmapByteOrderDefault)
            return PixelLayout::Gray8;
        return std::nullopt;
    }
    if (model != CGColorSpaceModel::RGB) return std::nullopt;
    // Default order and 32-bit big both mean bytes R G B A in memory, so they share a layout.
    if (alpha == kCGImageAlphaPremultipliedLast &&
        (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Big))
        return PixelLayout::RGBA8888;
    if (alpha == kCGImageAlphaPremultipliedFirst && order == kCGBitmapByteOrder32Little)
        return PixelLayout::ARGB32;
    if (alpha == kCGImageAlphaNoneSkipFirst && order == kCGBitmapByteOrder32Little)
        return PixelLayout::XRGB32;
    return std::nullopt;
}

size_t bytesPerPixel(PixelLayout layout) {
    return layout == PixelLayout::Gray8 ? 1 : 4;
}

// RGBA8888 comes back with the explicit big-endian flag, so an info declared with the default
// order does not return bit for bit, though it still names the same layout.
CGBitmapInfo bitmapInfoOf(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray8:
            return kCGImageAlphaNone;
        case PixelLayout::RGBA8888:
            return kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big;
        case PixelLayout::ARGB32:
            return kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
        case PixelLayout::XRGB32:
            return kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little;
    }
    return 0;
}

CGColorSpaceModel colorModelOf(PixelLayout layout) {
    return layout == PixelLayout::Gray8 ? CGColorSpaceModel::Monochrome : CGColorSpaceModel::RGB;
}

bool layoutHasAlpha(PixelLayout layout) {
    return layout == PixelLayout::RGBA8888 || layout == PixelLayout::ARGB32;
}

void exportPixels(const uint32_t* src, size_t srcStride, size_t width, size_t height,
                  PixelLayout layout, uint8_t* dst, size_t dstBytesPerRow) {
    for (size_t y = 0; y < height; ++y) {
        const uint32_t* in = src + y * srcStride;
        uint8_t* out = dst + y * dstBytesPerRow;
        for (size_t x = 0; x < width; ++x) {
            uint32_t p = in[x];
            // Shifting the word's value, rather than reading its bytes, gives the same channels on
            // either host byte order.
            uint8_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            switch (layout) {
                // The weights add up to 1000 and the 500 rounds to nearest: r = g = b = 200 gives
                // 200500 / 1000 = 200.
                case PixelLayout::Gray8:
                    // Luma of the colour over black: exact for grey pixels.
                    out[x] = static_cast<uint8_t>((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
                    break;
                case PixelLayout::RGBA8888:
                    out[4 * x] = r;
                    out[4 * x + 1] = g;
                    out[4 * x + 2] = b;
                    out[4 * x + 3] = a;
                    break;
                case PixelLayout::ARGB32:
                case PixelLayout::XRGB32:
                    out[4 * x] = b;
                    out[4 * x + 1] = g;
                    out[4 * x + 2] = r;
                    // Colour stays premultiplied when alpha is dropped, so half-covered white
                    // 0x80808080 becomes bytes 80 80 80 FF, as if drawn over black.
                    out[4 * x + 3] = layout == PixelLayout::XRGB32 ? 0xFF : a;
                    break;
            }
        }
    }
}

void importPixels(const uint8_t* src, size_t srcBytesPerRow, size_t width, size_t height,
                  PixelLayout layout, uint32_t* dst, size_t dstStride) {
    // The parameters are 32-bit unsigned so that a << 24 cannot overflow a signed int, as a
    // promoted byte of 0x80 or more would.
    auto pack = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        // Premultiplied colour never exceeds alpha; clamp bytes written by
        // hand so drawing over them stays well defined.
        r = std::min(r, a);
        g = std::min(g, a);
        b = std::min(b, a);
        return a << 24 | r << 16 | g << 8 | b;
    };
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = src + y * srcBytesPerRow;
        uint32_t* out = dst + y * dstStride;
        for (size_t x = 0; x < width; ++x) {
            switch (layout) {
                case PixelLayout::Gray8:
                    out[x] = pack(0xFF, in[x], in[x], in[x]);
                    break;
                case PixelLayout::RGBA8888:
                    out[x] = pack(in[4 * x + 3], in[4 * x], in[4 * x + 1], in[4 * x + 2]);
                    break;
                case PixelLayout::ARGB32:
                    out[x] = pack(in[4 * x + 3], in[4 * x + 2], in[4 * x + 1], in[4 * x]);
                    break;
                case PixelLayout::XRGB32:
                    // The fourth byte is never read, so whatever it holds the pixel becomes
                    // opaque.
                    out[x] = pack(0xFF, in[4 * x + 2], in[4 * x + 1], in[4 * x]);
                    break;
            }
        }
    }
}

}  // namespace platform::detail
