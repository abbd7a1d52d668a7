/*
 * Builds immutable images from a CGImage or a grey grid and samples them on demand. Transforming
 * makes a new object that shares the samples and only extends the matrix, so chains cost no pixel
 * work. colorAt then walks back from an output point to one stored sample.
 */
#include "CoreImage/CIImage.h"

#include <cmath>

#include "ImageIO/ImageTypes.h"

CIImageRef CIImage::imageWithCGImage(const CGImageRef& image) {
    if (!image) return nullptr;
    auto made = alloc<CIImage>();
    made->width_ = static_cast<int>(image->width());
    made->height_ = static_cast<int>(image->height());
    made->cgImage_ = image;
    return made;
}

CIImageRef CIImage::imageWithGreyGrid(int width, int height, std::vector<uint8_t> grey) {
    // Widening before the multiplication keeps a large width times height from overflowing int.
    if (width <= 0 || height <= 0 ||
        grey.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return nullptr;
    }
    auto made = alloc<CIImage>();
    made->width_ = width;
    made->height_ = height;
    made->grey_ = std::make_shared<const std::vector<uint8_t>>(std::move(grey));
    return made;
}

CGRect CIImage::extent() const {
    return CGRectApplyAffineTransform(CGRectMake(0, 0, width_, height_), transform_);
}

CIImageRef CIImage::imageByApplyingTransform(const CGAffineTransform& transform) const {
    auto made = alloc<CIImage>();
    made->width_ = width_;
    made->height_ = height_;
    made->grey_ = grey_;
    made->cgImage_ = cgImage_;
    // The existing transform applies first: scaling by 2, then moving by 10, puts sample edge 3 at
    // 16.
    made->transform_ = CGAffineTransformConcat(transform_, transform);
    return made;
}

uint32_t CIImage::colorAt(CGFloat x, CGFloat y, const CGAffineTransform& inverse) const {
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(x, y), inverse);
    // NaN would pass the range tests below, as its comparisons are false, and then reach an
    // integer cast.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
    const double col = std::floor(p.x), fromBottom = std::floor(p.y);
    if (col < 0 || col >= width_ || fromBottom < 0 || fromBottom >= height_) return 0;
    const auto u = static_cast<size_t>(col);
    // Rows are stored top first, so with height 3 the bottom row (fromBottom 0) is row 2.
    const auto v = static_cast<size_t>(height_ - 1 - static_cast<int>(fromBottom));
    if (grey_) {
        const uint8_t g = (*grey_)[v * static_cast<size_t>(width_) + u];
        return platform::imageio::packARGB(255, g, g, g);
    }
    return cgImage_->argb32()[v * static_cast<size_t>(width_) + u];
}
