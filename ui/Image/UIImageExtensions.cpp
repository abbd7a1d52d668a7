/*
 * Makes images mostly by drawing into a temporary image context and taking a snapshot of it. The
 * drawing operations share one helper that opens the context, runs a closure and closes it again,
 * so they supply just a size, a scale and the drawing steps. Grey conversion and colour averaging
 * use bitmap contexts instead, because they read raw bytes back. Cropping and resizable copies
 * draw nothing and derive the new image from the existing one.
 */
#include "ui/Image/UIImageExtensions.h"

#include <cmath>
#include <functional>

#include "CoreGraphics/CGBitmapContext.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImageGraphics.h"

namespace {

constexpr CGFloat kPi = 3.14159265358979323846;

// Runs `draw` in a fresh image context and returns its contents; null when
// the size makes no pixels.
UIImageRef drawImage(CGSize size, CGFloat scale,
                     const std::function<void(const CGContextRef&)>& draw) {
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return nullptr;
    draw(context);
    // The snapshot has to come before the context is ended, since it reads whichever context is
    // current.
    UIImageRef made = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return made;
}

// Fills with the colour the caller has already set on the context. beginPath drops any path left
// over, so the disc alone is filled.
void fillDisc(const CGContextRef& c, CGFloat cx, CGFloat cy, CGFloat radius) {
    c->beginPath();
    c->addArc(cx, cy, radius, 0, 2 * kPi, false);
    c->closePath();
    c->fillPath();
}

// The bitmap as stored (no orientation applied) drawn to fill the new size.
UIImageRef redrawBitmap(const UIImageRef& image, CGSize size) {
    if (!image || !image->CGImage()) return nullptr;
    return drawImage(size, 0, [&](const CGContextRef& c) {
        // Flip the context back to a bottom-left origin so the bitmap,
        // drawn first row at the top of user space, lands upright.
        c->translateCTM(0, size.height);
        c->scaleCTM(1, -1);
        // Copy replaces the destination pixels, alpha included, instead of blending over them.
        c->setBlendMode(CGBlendMode::Copy);
        c->drawImage(CGRectMake(0, 0, size.width, size.height), image->CGImage().get());
    });
}

}  // namespace

// Always-original keeps the picture's own colours where a control would otherwise tint it.
UIImageRef vsa_originalImageNamed(const std::string& name) {
    const UIImageRef image = UIImage::imageNamed(name);
    return image ? image->imageWithRenderingMode(UIImageRenderingMode::AlwaysOriginal) : nullptr;
}

// A template image serves as a shape: its alpha is kept and the tint colour of the view showing it
// replaces its colours.
UIImageRef vsa_templateImageNamed(const std::string& name) {
    const UIImageRef image = UIImage::imageNamed(name);
    return image ? image->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate) : nullptr;
}

UIImageRef imageWithColor(const UIColor& color, CGSize size) {
    return drawImage(size, 1, [&](const CGContextRef& c) {
        c->setFillColorWithColor(color.CGColor());
        c->fillRect(CGRectMake(0, 0, size.width, size.height));
    });
}

UIImageRef imageWithColor(const UIColor& color) {
    return imageWithColor(color, CGSizeMake(1, 1));
}

UIImageRef roundImageWithColor(const UIColor& color, CGFloat radius) {
    return roundImageWithColor(color, radius, 0);
}

UIImageRef roundImageWithColor(const UIColor& color, CGFloat radius, CGFloat padding) {
    // Radius 10 with padding 2 gives a side of 24 and a centre at 12, so the disc runs from 2 to
    // 22.
    const CGFloat side = 2 * radius + 2 * padding;
    return drawImage(CGSizeMake(side, side), 1, [&](const CGContextRef& c) {
        c->setFillColorWithColor(color.CGColor());
        fillDisc(c, padding + radius, padding + radius, radius);
    });
}

UIImageRef circleImageWithOrigImage(const UIImageRef& image, CGFloat borderWidth,
                                    const UIColor& borderColor) {
    const CGSize inner = image ? image->size() : CGSizeZero;
    // A 40 × 40 image with a border of 2 gets a 44 × 44 canvas, an outer radius of 22 and a
    // picture radius of 20.
    const CGFloat width = inner.width + 2 * borderWidth;
    const CGFloat height = inner.height + 2 * borderWidth;
    return drawImage(CGSizeMake(width, height), 0, [&](const CGContextRef& c) {
        const CGFloat radius = width / 2;
        c->setFillColorWithColor(borderColor.CGColor());
        // The full disc is painted before the clip is set; the picture then covers its middle and
        // leaves the border showing as a ring. With the clip first, the ring would be cut away.
        fillDisc(c, radius, radius, radius);
        c->beginPath();
        c->addArc(radius, radius, radius - borderWidth, 0, 2 * kPi, false);
        c->closePath();
        c->clip();
        if (image)
            image->drawInRect(CGRectMake(borderWidth, borderWidth, inner.width, inner.height));
    });
}

UIImageRef circleImageWithName(const std::string& name, CGFloat borderWidth,
                               const UIColor& borderColor) {
    // An unknown name passes a null image on, which yields a plain disc of the border colour and
    // not null.
    return circleImageWithOrigImage(UIImage::imageNamed(name), borderWidth, borderColor);
}

UIImageRef resizableImage(const UIImageRef& image) {
    if (!image) return nullptr;
    const CGSize size = image->size();
    // The same value serves top and bottom, or left and right. A 41 × 31 image gets caps of 20 and
    // 15, which leaves a centre of one point to tile.
    const CGFloat top = std::floor(static_cast<float>(size.height / 2));
    const CGFloat left = std::floor(static_cast<float>(size.width / 2));
    return image->resizableImageWithCapInsets(UIEdgeInsetsMake(top, left, top, left),
                                              UIImageResizingMode::Tile);
}

UIImageRef scaleWithFixedWidth(const UIImageRef& image, CGFloat width) {
    if (!image) return nullptr;
    const CGSize size = image->size();
    // A 200 × 100 image at width 50 gets height 100 * (50 / 200) = 25. The result passes through
    // float, so it keeps about seven significant digits.
    const CGFloat height = static_cast<float>(size.height * (width / size.width));
    return redrawBitmap(image, CGSizeMake(width, height));
}

UIImageRef scaleWithFixedHeight(const UIImageRef& image, CGFloat height) {
    if (!image) return nullptr;
    const CGSize size = image->size();
    // Mirrors the fixed-width case: 200 × 100 at height 50 gives width 100.
    const CGFloat width = static_cast<float>(size.width * (height / size.height));
    return redrawBitmap(image, CGSizeMake(width, height));
}

UIImageRef grayScale(const UIImageRef& image) {
    if (!image || !image->CGImage()) return nullptr;
    const CGSize size = image->size();
    // The negated comparisons also turn away NaN, which must not reach the integer casts below.
    if (!(size.width >= 1) || !(size.height >= 1)) return nullptr;
    // The cast drops a fraction, so 10.7 points become 10 pixels.
    const auto width = static_cast<size_t>(size.width);
    const auto height = static_cast<size_t>(size.height);
    // Null data and a row length of 0 leave the buffer and its stride to the context. Rows may
    // therefore be padded, and the stride is asked for again when the image is built.
    const CGContextRef context = CGBitmapContextCreate(
        nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
    if (!context) return nullptr;
    context->drawImage(CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image->CGImage().get());
    // The image is made from the grey bytes themselves, so its pixels are
    // the grey levels whatever the drawing surface kept.
    const auto* grey = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    if (!grey) return nullptr;
    return UIImage::imageWithCGImage(
        CGImage::createWithBytes(width, height, 8, CGBitmapContextGetBytesPerRow(context),
                                 CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone, grey),
        1);
}

UIColor averageColor(const UIImageRef& image) {
    if (!image || !image->CGImage()) return UIColor::clearColor();
    uint8_t rgba[4] = {0, 0, 0, 0};
    const CGContextRef context =
        CGBitmapContextCreate(rgba, 1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(),
                              kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    if (!context) return UIColor::clearColor();
    // The whole image shrinks to one pixel, so the interpolation decides how many source pixels
    // count towards the result.
    context->setInterpolationQuality(CGInterpolationQuality::High);
    context->drawImage(CGRectMake(0, 0, 1, 1), image->CGImage().get());
    // The context writes its buffer back after each drawing call.
    (void)CGBitmapContextGetData(context);
    const CGFloat alpha = rgba[3];
    if (alpha > 0) {
        // At alpha 255 the factor is 1/255, the plain conversion. At alpha 128 a stored red of 128
        // becomes 128 * 128 / 65025, about 0.25.
        const CGFloat m = (alpha / 255.0) / 255.0;
        return UIColor(rgba[0] * m, rgba[1] * m, rgba[2] * m, alpha / 255.0);
    }
    return UIColor(rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, 0);
}

UIImageRef croppedImageAtFrame(const UIImageRef& image, CGRect frame) {
    if (!image || !image->CGImage()) return nullptr;
    const CGFloat s = image->scale();
    // The crop works in pixels: at scale 2 a 50 × 50 frame at (10, 10) becomes 100 × 100 at (20,
    // 20).
    const CGRect pixels = CGRectMake(frame.origin.x * s, frame.origin.y * s, frame.size.width * s,
                                     frame.size.height * s);
    const CGImageRef piece = CGImageCreateWithImageInRect(image->CGImage(), pixels);
    if (!piece) return nullptr;
    // The piece is a bare bitmap, so scale and orientation are given again to show it at the same
    // size and the same way up.
    return UIImage::imageWithCGImage(piece, s, image->imageOrientation());
}

UIImageRef addImageToImage(const UIImageRef& image, const UIImageRef& other, CGRect rect) {
    if (!image) return nullptr;
    const CGSize size = image->size();
    // drawInRect draws into the current context, so the closure needs no context argument. The
    // receiver goes first because later drawing lands on top.
    return drawImage(size, image->scale(), [&](const CGContextRef&) {
        image->drawInRect(CGRectMake(0, 0, size.width, size.height));
        if (other) {
            const CGSize own = other->size();
            other->drawInRect(CGRectMake(rect.origin.x, rect.origin.y, own.width, own.height));
        }
    });
}

UIImageRef fillClipSize(const UIImageRef& image, CGSize size) {
    if (!image) return nullptr;
    const CGSize tile = image->size();
    // A zero tile side would never advance the loops below, so it is refused here; the negated
    // form refuses NaN as well.
    if (!(tile.width > 0) || !(tile.height > 0)) return nullptr;
    return drawImage(size, 1, [&](const CGContextRef& c) {
        c->clipToRect(CGRectMake(0, 0, size.width, size.height));
        // A 100 × 50 area with 40 × 40 tiles takes three columns and two rows; the clip cuts what
        // passes the right and bottom edges.
        for (CGFloat y = 0; y < size.height; y += tile.height)
            for (CGFloat x = 0; x < size.width; x += tile.width)
                image->drawInRect(CGRectMake(x, y, tile.width, tile.height));
    });
}
