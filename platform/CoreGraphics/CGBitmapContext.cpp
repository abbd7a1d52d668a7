/*
 * Provides a drawing context whose picture lives twice: in a cairo surface that receives the
 * drawing, and in a byte buffer with the requested layout, owned or supplied by the caller.
 * willDraw brings outside writes to the buffer into the surface, and didDraw marks the buffer
 * stale or refreshes it at once if someone holds its pointer. data() and createImage() synchronise
 * before they hand anything out. The free functions check their arguments, or downcast a general
 * context and return null or 0 when it is not a bitmap.
 */
#include "CoreGraphics/CGBitmapContext.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <new>

using platform::detail::PixelLayout;

namespace {

bool isOpaque(PixelLayout layout) {
    return !platform::detail::layoutHasAlpha(layout);
}

}  // namespace

CGBitmapContext::CGBitmapContext(size_t width, size_t height, PixelLayout layout,
                                 size_t bytesPerRow, void* data)
    : CGContext(width, height, isOpaque(layout)),
      layout_(layout),
      bytesPerRow_(bytesPerRow),
      userData_(static_cast<uint8_t*>(data)) {
    // A constructor cannot return null, so the failure is recorded for CGBitmapContextCreate to
    // turn into a null context. The buffers stay unset on this path.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        failed_ = true;
        return;
    }
    if (!userData_) owned_.assign(bytesPerRow_ * height_, 0);
    // The surface starts as whatever the buffer holds: zeros, or the
    // caller's bytes, which the caller keeps reading.
    cairo_surface_flush(surface_);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
    // Cairo gives the stride in bytes; dividing by 4 turns it into 32-bit pixels.
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_)) / 4;
    platform::detail::importPixels(buffer(), bytesPerRow_, width_, height_, layout_, pixels,
                                   stride);
    // Cairo has to be told that its pixel memory was changed directly.
    cairo_surface_mark_dirty(surface_);
    // This snapshot is what importIfWritten compares against to detect outside writes.
    lastExport_.assign(buffer(), buffer() + bytesPerRow_ * height_);
    bufferStale_ = false;
    // A caller who supplied the memory can read and write it from the start, without calling
    // data().
    handedOut_ = userData_ != nullptr;
}

// Rebuilt from the layout, since only the model of the space given at creation was used.
CGColorSpaceRef CGBitmapContext::colorSpace() const {
    return platform::detail::colorModelOf(layout_) == CGColorSpaceModel::Monochrome
               ? CGColorSpaceCreateDeviceGray()
               : CGColorSpaceCreateDeviceRGB();
}

void CGBitmapContext::exportToBuffer() {
    cairo_surface_flush(surface_);
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_));
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_)) / 4;
    platform::detail::exportPixels(pixels, stride, width_, height_, layout_, buffer(),
                                   bytesPerRow_);
    // Copies the whole buffer, row padding included, so that the export itself is not later
    // mistaken for an outside write.
    std::memcpy(lastExport_.data(), buffer(), lastExport_.size());
    bufferStale_ = false;
}

void CGBitmapContext::importIfWritten() {
    // Without a pointer given out, nobody outside can have written. A stale buffer is older than
    // the surface, and importing it would undo the latest drawing.
    if (!handedOut_ || bufferStale_) return;
    if (std::memcmp(lastExport_.data(), buffer(), lastExport_.size()) == 0) return;
    cairo_surface_flush(surface_);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_)) / 4;
    platform::detail::importPixels(buffer(), bytesPerRow_, width_, height_, layout_, pixels,
                                   stride);
    cairo_surface_mark_dirty(surface_);
    // Updates the snapshot so the same bytes are not imported again before the next drawing.
    std::memcpy(lastExport_.data(), buffer(), lastExport_.size());
}

void CGBitmapContext::willDraw() {
    importIfWritten();
}

void CGBitmapContext::didDraw() {
    bufferStale_ = true;
    // Someone may be reading the buffer they were given: keep it current.
    if (handedOut_) exportToBuffer();
}

void* CGBitmapContext::data() {
    settleExternalDrawing();
    if (bufferStale_) exportToBuffer();
    // Never cleared again: the pointer may be kept, so from now on each didDraw exports.
    handedOut_ = true;
    return buffer();
}

CGImageRef CGBitmapContext::createImage() {
    settleExternalDrawing();
    importIfWritten();
    cairo_surface_flush(surface_);
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_));
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_)) / 4;
    // Reads the surface, not the buffer, and packs the rows without stride padding, so pixel (x,
    // y) lands at y * width_ + x.
    std::vector<uint32_t> argb(width_ * height_);
    // Surfaces without alpha leave the top byte undefined: make it opaque.
    uint32_t forceAlpha = isOpaque(layout_) ? 0xFF000000u : 0;
    for (size_t y = 0; y < height_; ++y)
        for (size_t x = 0; x < width_; ++x)
            argb[y * width_ + x] = pixels[y * stride + x] | forceAlpha;
    return CGImage::create(width_, height_, std::move(argb), layout_, bytesPerRow_);
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, const CGColorSpaceRef& space,
                                   CGBitmapInfo bitmapInfo) {
    if (!space || width == 0 || height == 0) return nullptr;
    // cairo surfaces are limited to 32767 pixels a side.
    if (width > 32767 || height > 32767) return nullptr;
    auto layout = platform::detail::pixelLayoutFor(space->model(), bitsPerComponent, bitmapInfo);
    if (!layout) return nullptr;
    size_t minRow = width * platform::detail::bytesPerPixel(*layout);
    // Zero asks for tightly packed rows. At 4 bytes per pixel, a width of 10 gives 40; an explicit
    // 39 is refused, and 64 leaves 24 bytes of padding.
    if (bytesPerRow == 0) bytesPerRow = minRow;
    // The division tests whether bytesPerRow * height would overflow size_t, since the constructor
    // sizes its buffers by that product.
    if (bytesPerRow < minRow || height > SIZE_MAX / bytesPerRow) return nullptr;
    // Running out of memory for a large bitmap is a null context, as on the
    // device, not an exception.
    try {
        auto context = alloc<CGBitmapContext>(width, height, *layout, bytesPerRow, data);
        return context->failed_ ? nullptr : context;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* CGBitmapContextGetData(const CGContextRef& c) {
    auto bitmap = std::dynamic_pointer_cast<CGBitmapContext>(c);
    return bitmap ? bitmap->data() : nullptr;
}

size_t CGBitmapContextGetWidth(const CGContextRef& c) {
    // The cast only tests the type; the size itself is read through the general context.
    return std::dynamic_pointer_cast<CGBitmapContext>(c) ? c->pixelWidth() : 0;
}

size_t CGBitmapContextGetHeight(const CGContextRef& c) {
    return std::dynamic_pointer_cast<CGBitmapContext>(c) ? c->pixelHeight() : 0;
}

size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c) {
    auto bitmap = std::dynamic_pointer_cast<CGBitmapContext>(c);
    return bitmap ? bitmap->bytesPerRow() : 0;
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& c) {
    auto bitmap = std::dynamic_pointer_cast<CGBitmapContext>(c);
    return bitmap ? bitmap->createImage() : nullptr;
}
