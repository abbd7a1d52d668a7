#pragma once
// Core Image images: a recipe, not pixels. Either a grid of grey samples
// (what the QR generator outputs: one sample per module) or a CGImage, plus
// a transform. Core Image space has its origin at the bottom left: the
// first row of the grid or of the CGImage is at the top of the extent.
// Samples are taken nearest-neighbour, so a scaled QR symbol stays sharp.
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGImage.h"

class CIImage;
using CIImageRef = Ref<const CIImage>;

class CIImage : public NSObject {
    PF_CLASS(CIImage, NSObject)
  public:
    CIImage() = default;

    // Null for a null image.
    static CIImageRef imageWithCGImage(const CGImageRef& image);
    // A `width` × `height` grid of grey levels (0 black … 255 white), first
    // row at the top. Null for an empty size or a sample count that does not
    // match.
    static CIImageRef imageWithGreyGrid(int width, int height, std::vector<uint8_t> grey);

    // The transformed bounds of the samples.
    CGRect extent() const;
    CIImageRef imageByApplyingTransform(const CGAffineTransform& transform) const;

    const CGAffineTransform& transform() const { return transform_; }
    // True for a grey grid (the generator's output).
    bool isGreyGrid() const { return !cgImage_; }
    int sampleWidth() const { return width_; }
    int sampleHeight() const { return height_; }

    // The premultiplied ARGB32 colour at Core Image point (x, y), nearest
    // sample; transparent outside the samples.
    uint32_t colorAt(CGFloat x, CGFloat y, const CGAffineTransform& inverse) const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<const std::vector<uint8_t>> grey_;
    CGImageRef cgImage_;
    CGAffineTransform transform_ = CGAffineTransformIdentity;
};
