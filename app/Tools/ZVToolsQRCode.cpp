// QR-code images: the platform's QR generator, then a sharp, unsmoothed
// scaling into an 8-bit grey bitmap.
#include <cmath>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreImage/CIContext.h"
#include "CoreImage/CIFilter.h"
#include "UIKit/Image/UIImage.h"
#include "app/Tools/ZVToolsObject.h"

std::shared_ptr<const UIImage> ZVToolsObject::createNonInterpolatedUIImageFromCIImage(
    const std::shared_ptr<const CIImage>& image, double size) {
    // The null check also covers a generator that produced no image, since
    // generateQRCodeWithString passes its output on unchecked.
    if (!image || !std::isfinite(size)) return nullptr;
    const CGRect extent = CGRectIntegral(image->extent());
    if (CGRectIsEmpty(extent)) return nullptr;
    // The smaller ratio keeps the proportions and fits both sides: a 20 × 10 extent at size 100
    // gives min(5, 10) = 5, so 100 × 50 pixels. A zero or negative size gives sides below 1,
    // refused before the casts to size_t.
    const double scale = std::min(size / CGRectGetWidth(extent), size / CGRectGetHeight(extent));
    const double width = CGRectGetWidth(extent) * scale;
    const double height = CGRectGetHeight(extent) * scale;
    // Truncated to whole pixels; nothing for no pixels (or absurd sizes).
    if (!(width >= 1 && height >= 1 && width * height <= 50'000'000)) return nullptr;
    CGContextRef bitmap =
        CGBitmapContextCreate(nullptr, static_cast<size_t>(width), static_cast<size_t>(height), 8,
                              0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
    if (!bitmap) return nullptr;
    // Rendered at the extent's own size; the enlargement happens only in the draw below.
    CGImageRef modules = CIContext::contextWithOptions()->createCGImage(image, extent);
    if (!modules) return nullptr;
    // Must precede the draw, or module edges could be blended into grey.
    CGContextSetInterpolationQuality(bitmap, CGInterpolationQuality::None);
    CGContextScaleCTM(bitmap, scale, scale);
    CGContextDrawImage(bitmap, extent, modules);
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(bitmap));
}

std::shared_ptr<const UIImage> ZVToolsObject::generateQRCodeWithString(std::string_view text,
                                                                       double size) {
    auto filter = CIFilter::filterWithName("CIQRCodeGenerator");
    if (!filter) return nullptr;
    // Defaults go in before the message, so they cannot overwrite it.
    filter->setDefaults();
    filter->setValue(NSData(text.data(), text.size()), kCIInputMessageKey);
    return createNonInterpolatedUIImageFromCIImage(filter->outputImage(), size);
}
