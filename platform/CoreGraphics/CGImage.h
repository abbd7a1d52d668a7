#pragma once
// Immutable images. Pixels are kept as premultiplied ARGB32 (what the
// drawing surface uses) together with the layout the image declares; the
// getters and the data-provider copy answer in the declared layout.
#include <cstdint>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/PixelLayout.h"
#include "Foundation/NSData.h"

class CGImage : public NSObject {
    PF_CLASS(CGImage, NSObject)
  public:
    CGImage() = default;

    // An image of `argb` (premultiplied ARGB32 words, `width` × `height`,
    // first row first) declaring `layout`. Null for an empty size or a pixel
    // count that does not match. `bytesPerRow` 0 means tightly packed.
    static Ref<const CGImage> create(size_t width, size_t height, std::vector<uint32_t> argb,
                                     platform::detail::PixelLayout layout, size_t bytesPerRow = 0);
    // An image from bytes in a declared layout (the layouts bitmap contexts
    // accept); null for anything else or a too small row length.
    static Ref<const CGImage> createWithBytes(size_t width, size_t height, size_t bitsPerComponent,
                                              size_t bytesPerRow, const CGColorSpaceRef& space,
                                              CGBitmapInfo info, const uint8_t* bytes);

    size_t width() const { return width_; }
    size_t height() const { return height_; }
    size_t bitsPerComponent() const { return 8; }
    size_t bitsPerPixel() const { return 8 * platform::detail::bytesPerPixel(layout_); }
    size_t bytesPerRow() const { return bytesPerRow_; }
    CGColorSpaceRef colorSpace() const;
    CGBitmapInfo bitmapInfo() const { return platform::detail::bitmapInfoOf(layout_); }
    CGImageAlphaInfo alphaInfo() const {
        return static_cast<CGImageAlphaInfo>(bitmapInfo() & kCGBitmapAlphaInfoMask);
    }
    platform::detail::PixelLayout layout() const { return layout_; }

    // Premultiplied ARGB32 words, `width` per row.
    const std::vector<uint32_t>& argb32() const { return argb_; }
    // The bytes in the declared layout, `bytesPerRow` per row.
    NSData copyBytes() const;

    // The part of this image inside `rect` (pixels, first row at y 0),
    // rounded out to whole pixels and clamped to the image; null when
    // nothing is left.
    Ref<const CGImage> cropped(CGRect rect) const;

  private:
    size_t width_ = 0;
    size_t height_ = 0;
    size_t bytesPerRow_ = 0;
    platform::detail::PixelLayout layout_ = platform::detail::PixelLayout::ARGB32;
    std::vector<uint32_t> argb_;
};

using CGImageRef = Ref<const CGImage>;

// The bytes behind an image, as the platform's data provider hands them out.
class CGDataProvider : public NSObject {
    PF_CLASS(CGDataProvider, NSObject)
  public:
    CGDataProvider() = default;
    explicit CGDataProvider(NSData data) : data_(std::move(data)) {}
    const NSData& data() const { return data_; }

  private:
    NSData data_;
};
using CGDataProviderRef = Ref<const CGDataProvider>;

inline size_t CGImageGetWidth(const CGImageRef& i) {
    return i ? i->width() : 0;
}
inline size_t CGImageGetHeight(const CGImageRef& i) {
    return i ? i->height() : 0;
}
inline size_t CGImageGetBitsPerComponent(const CGImageRef& i) {
    return i ? i->bitsPerComponent() : 0;
}
inline size_t CGImageGetBitsPerPixel(const CGImageRef& i) {
    return i ? i->bitsPerPixel() : 0;
}
inline size_t CGImageGetBytesPerRow(const CGImageRef& i) {
    return i ? i->bytesPerRow() : 0;
}
inline CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& i) {
    return i ? i->colorSpace() : nullptr;
}
inline CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& i) {
    return i ? i->alphaInfo() : kCGImageAlphaNone;
}
inline CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& i) {
    return i ? i->bitmapInfo() : 0;
}
inline CGImageRef CGImageCreateWithImageInRect(const CGImageRef& i, CGRect rect) {
    return i ? i->cropped(rect) : nullptr;
}
CGDataProviderRef CGImageGetDataProvider(const CGImageRef& i);
inline NSData CGDataProviderCopyData(const CGDataProviderRef& p) {
    return p ? p->data() : NSData();
}
