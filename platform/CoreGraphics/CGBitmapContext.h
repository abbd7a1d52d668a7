#pragma once
// Bitmap contexts in the layouts the system uses:
//  - DeviceGray, 8 bits per pixel, no alpha;
//  - DeviceRGB, premultiplied alpha last, bytes R G B A per pixel;
//  - DeviceRGB, premultiplied alpha first or no alpha (skip first) in
//    32-bit little-endian words (what UIKit image contexts use).
// Drawing happens on a cairo surface; the byte buffer in the declared layout
// is produced when asked for (CGBitmapContextGetData). Once the buffer has
// been handed out (or was supplied by the caller) it is rewritten after
// every drawing call, and bytes written through it are taken back in before
// the next one.
#include <vector>

#include "CoreGraphics/CGContext.h"

// Null for a zero size, a layout other than the ones above, or a row length
// shorter than a row. `data` may be null (the context owns its buffer,
// zero-filled); otherwise it must hold `bytesPerRow` × `height` bytes and
// outlive the context. `bytesPerRow` 0 means tightly packed.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, const CGColorSpaceRef& space,
                                   CGBitmapInfo bitmapInfo);

class CGBitmapContext : public CGContext {
    PF_CLASS(CGBitmapContext, CGContext)
  public:
    // Use CGBitmapContextCreate.
    CGBitmapContext(size_t width, size_t height, platform::detail::PixelLayout layout,
                    size_t bytesPerRow, void* data);

    // The pixels in the declared layout, `bytesPerRow` per row.
    void* data();
    size_t bytesPerRow() const { return bytesPerRow_; }
    platform::detail::PixelLayout layout() const { return layout_; }
    CGColorSpaceRef colorSpace() const;
    CGBitmapInfo bitmapInfo() const { return platform::detail::bitmapInfoOf(layout_); }

    // A snapshot of the current pixels.
    CGImageRef createImage();

  protected:
    void willDraw() override;
    void didDraw() override;

  private:
    friend CGContextRef CGBitmapContextCreate(void*, size_t, size_t, size_t, size_t,
                                              const CGColorSpaceRef&, CGBitmapInfo);
    uint8_t* buffer() { return userData_ ? userData_ : owned_.data(); }
    void exportToBuffer();
    void importIfWritten();

    platform::detail::PixelLayout layout_;
    size_t bytesPerRow_;
    uint8_t* userData_;
    std::vector<uint8_t> owned_;
    // The buffer as last written by us, to notice writes through data().
    std::vector<uint8_t> lastExport_;
    bool handedOut_ = false;
    bool bufferStale_ = true;
    // The surface could not be made (out of memory).
    bool failed_ = false;
};

// Null for a null or non-bitmap context.
void* CGBitmapContextGetData(const CGContextRef& c);
size_t CGBitmapContextGetWidth(const CGContextRef& c);
size_t CGBitmapContextGetHeight(const CGContextRef& c);
size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c);
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);
