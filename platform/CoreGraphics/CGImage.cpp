/*
 * Builds immutable images and converts between the declared byte layout and the ARGB32 words held
 * in memory. Raw bytes are checked, imported to ARGB32 and handed to the common factory; copying
 * out runs the opposite conversion. Cropping works on the words directly and goes through the same
 * factory, so its result is checked like any other image.
 */
#include "CoreGraphics/CGImage.h"

#include <cmath>
#include <cstdint>

using platform::detail::PixelLayout;

Ref<const CGImage> CGImage::create(size_t width, size_t height, std::vector<uint32_t> argb,
                                   PixelLayout layout, size_t bytesPerRow) {
    if (width == 0 || height == 0 || argb.size() != width * height) return nullptr;
    size_t minRow = width * platform::detail::bytesPerPixel(layout);
    // An explicit row length may add padding but must hold a full row of pixels; 0 selects the
    // minimum below.
    if (bytesPerRow != 0 && bytesPerRow < minRow) return nullptr;
    auto image = alloc<CGImage>();
    image->width_ = width;
    image->height_ = height;
    image->bytesPerRow_ = bytesPerRow ? bytesPerRow : minRow;
    image->layout_ = layout;
    image->argb_ = std::move(argb);
    return image;
}

Ref<const CGImage> CGImage::createWithBytes(size_t width, size_t height, size_t bitsPerComponent,
                                            size_t bytesPerRow, const CGColorSpaceRef& space,
                                            CGBitmapInfo info, const uint8_t* bytes) {
    if (!space || !bytes || width == 0 || height == 0) return nullptr;
    // Keeps width * height * 4, the byte size of the ARGB32 buffer, within size_t.
    if (width > SIZE_MAX / 4 / height) return nullptr;
    auto layout = platform::detail::pixelLayoutFor(space->model(), bitsPerComponent, info);
    if (!layout) return nullptr;
    size_t minRow = width * platform::detail::bytesPerPixel(*layout);
    if (bytesPerRow == 0) bytesPerRow = minRow;
    // The second test keeps bytesPerRow * height within size_t, which copyBytes() later uses as
    // its buffer size.
    if (bytesPerRow < minRow || height > SIZE_MAX / bytesPerRow) return nullptr;
    std::vector<uint32_t> argb(width * height);
    platform::detail::importPixels(bytes, bytesPerRow, width, height, *layout, argb.data(), width);
    return create(width, height, std::move(argb), *layout, bytesPerRow);
}

// Derived from the layout alone, as the space given to createWithBytes is not stored.
CGColorSpaceRef CGImage::colorSpace() const {
    return platform::detail::colorModelOf(layout_) == CGColorSpaceModel::Monochrome
               ? CGColorSpaceCreateDeviceGray()
               : CGColorSpaceCreateDeviceRGB();
}

NSData CGImage::copyBytes() const {
    // Starts zeroed, so padding that the export does not write reads as 0.
    std::vector<uint8_t> bytes(bytesPerRow_ * height_, 0);
    platform::detail::exportPixels(argb_.data(), width_, width_, height_, layout_, bytes.data(),
                                   bytesPerRow_);
    return NSData(std::move(bytes));
}

Ref<const CGImage> CGImage::cropped(CGRect rect) const {
    CGRect bounds = CGRectMake(0, 0, static_cast<CGFloat>(width_), static_cast<CGFloat>(height_));
    // Rounding comes before clipping, so the result has whole-number edges inside the image and
    // the casts below lose nothing. An x range of 0.5 to 1.5 selects columns 0 and 1.
    CGRect r = CGRectIntersection(CGRectIntegral(rect), bounds);
    if (CGRectIsEmpty(r)) return nullptr;
    auto x0 = static_cast<size_t>(r.origin.x), y0 = static_cast<size_t>(r.origin.y);
    auto w = static_cast<size_t>(r.size.width), h = static_cast<size_t>(r.size.height);
    std::vector<uint32_t> argb(w * h);
    for (size_t y = 0; y < h; ++y)
        std::copy_n(argb_.data() + (y0 + y) * width_ + x0, w, argb.data() + y * w);
    // No row length is passed, so a crop is tightly packed even when its source has padding.
    return create(w, h, std::move(argb), layout_);
}

// Each call exports the pixels anew into a provider that holds its own data.
CGDataProviderRef CGImageGetDataProvider(const CGImageRef& i) {
    if (!i) return nullptr;
    return alloc<CGDataProvider>(i->copyBytes());
}
