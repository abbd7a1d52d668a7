#pragma once
// Images made from colours and shapes, and images reshaped, cropped,
// composed or reduced from another image. Category operations of UIImage:
// free functions taking the receiver first; a null receiver gives null (or
// a clear colour), as a message to nil would.
//
// "Scale 1" below is an image context of scale 1.0; "screen scale" one
// created with scale 0 (the screen's). Every context keeps an alpha channel.
#include <string>

#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Image/UIImage.h"

// ---- class operations ----
// The named resource image with rendering mode always-original / template;
// null when no resource has that name.
UIImageRef vsa_originalImageNamed(const std::string& name);
UIImageRef vsa_templateImageNamed(const std::string& name);

// `size` filled with `color` (scale 1); 1 × 1 without a size.
UIImageRef imageWithColor(const UIColor& color, CGSize size);
UIImageRef imageWithColor(const UIColor& color);
// A disc of diameter 2r inset by `padding` on every side of a
// (2r + 2 padding) square (scale 1); the corners stay transparent.
UIImageRef roundImageWithColor(const UIColor& color, CGFloat radius);
UIImageRef roundImageWithColor(const UIColor& color, CGFloat radius, CGFloat padding);
// The image clipped to a circle inside a ring of `borderColor`, on a
// (width + 2b) × (height + 2b) canvas at screen scale. Centre and radius
// come from the canvas width alone: a square image gives a round avatar, a
// tall one is cut at the bottom. A null image gives a 2b disc of the colour.
UIImageRef circleImageWithOrigImage(const UIImageRef& image, CGFloat borderWidth,
                                    const UIColor& borderColor);
UIImageRef circleImageWithName(const std::string& name, CGFloat borderWidth,
                               const UIColor& borderColor);

// ---- instance operations ----
// Tiling resizable copy with caps of half the size each way, floored.
UIImageRef resizableImage(const UIImageRef& image);
// Redrawn at the given width (height) keeping the aspect ratio, at screen
// scale; the bitmap is drawn as stored.
UIImageRef scaleWithFixedWidth(const UIImageRef& image, CGFloat width);
UIImageRef scaleWithFixedHeight(const UIImageRef& image, CGFloat height);
// An 8-bit grey copy without alpha, one pixel per whole point of the image
// (scale 1): transparent areas turn black. Null below one pixel.
UIImageRef grayScale(const UIImageRef& image);
// The image reduced to one pixel, read back as a colour. Opaque images
// give their mean colour; the channels of partly transparent ones are
// weighted by alpha twice, as the pixel is read premultiplied.
UIColor averageColor(const UIImageRef& image);
// The part inside `frame` (points), with the receiver's scale and
// orientation; null when the frame misses the image.
UIImageRef croppedImageAtFrame(const UIImageRef& image, CGRect frame);
// The receiver with `other` drawn over it at its own size at the rect's
// origin (the rect's size is not used); receiver's size and scale.
UIImageRef addImageToImage(const UIImageRef& image, const UIImageRef& other, CGRect rect);
// `size` (scale 1) tiled with the receiver at its own size from the origin.
UIImageRef fillClipSize(const UIImageRef& image, CGSize size);
