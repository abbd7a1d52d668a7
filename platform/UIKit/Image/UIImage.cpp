/*
 * Builds immutable images from decoded files, raw pixels or lists of frames, and turns them back
 * into JPEG or PNG data. File loading finds the scale in the name and passes the bytes to the
 * decoder, whose frames become one still image or an animation. Orientation is kept as a tag
 * beside the stored pixels and is applied only when the size is asked for or upright pixels are
 * needed, as the encoders do. Variants are copies of the fields that share the same pixels, so an
 * existing image is not altered by making one.
 */
#include "UIKit/Image/UIImage.h"

#include <cmath>
#include <string_view>

#include "ImageIO/ImageDecoder.h"
#include "ImageIO/ImageEncoder.h"
#include "UIKit/Image/UIImageOrientationMath.h"

namespace {

using platform::detail::PixelLayout;

UIImageOrientation fromExif(ImageOrientation o) {
    switch (o) {
        case ImageOrientation::Up:
            return UIImageOrientation::Up;
        case ImageOrientation::UpMirrored:
            return UIImageOrientation::UpMirrored;
        case ImageOrientation::Down:
            return UIImageOrientation::Down;
        case ImageOrientation::DownMirrored:
            return UIImageOrientation::DownMirrored;
        case ImageOrientation::LeftMirrored:
            return UIImageOrientation::LeftMirrored;
        case ImageOrientation::Right:
            return UIImageOrientation::Right;
        case ImageOrientation::RightMirrored:
            return UIImageOrientation::RightMirrored;
        case ImageOrientation::Left:
            return UIImageOrientation::Left;
    }
    // Reached only by a value outside the named enumerators, which is then shown unturned.
    return UIImageOrientation::Up;
}

// Moves the pixels out of the frame, so each frame can be converted only once. Opaque frames get
// the layout without alpha.
CGImageRef imageOfFrame(ImageFrame& frame, bool opaque) {
    const auto w = static_cast<size_t>(frame.width);
    const auto h = static_cast<size_t>(frame.height);
    return CGImage::create(w, h, std::move(frame.pixels),
                           opaque ? PixelLayout::XRGB32 : PixelLayout::ARGB32);
}

CGFloat sanitizedScale(CGFloat scale) {
    // Sizes are divided by the scale, so zero, negative, infinite and NaN scales become 1.
    return (scale > 0 && std::isfinite(scale)) ? scale : 1;
}

// "name@2x.png" → 2; 1 without a suffix.
CGFloat scaleOfFileName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = file.find_last_of('.');
    std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
    if (stem.ends_with("@2x")) return 2;
    if (stem.ends_with("@3x")) return 3;
    return 1;
}

}  // namespace

// Copies every field into a new object that the caller may still change before handing it out as
// const. A field added to the class must be copied here too, or variants lose it.
Ref<UIImage> UIImage::derived() const {
    auto made = alloc<UIImage>();
    made->cgImage_ = cgImage_;
    made->scale_ = scale_;
    made->orientation_ = orientation_;
    made->images_ = images_;
    made->duration_ = duration_;
    made->renderingMode_ = renderingMode_;
    made->capInsets_ = capInsets_;
    made->resizingMode_ = resizingMode_;
    made->resizable_ = resizable_;
    made->name_ = name_;
    return made;
}

UIImageRef UIImage::imageWithCGImage(const CGImageRef& image, CGFloat scale,
                                     UIImageOrientation orientation) {
    if (!image) return nullptr;
    auto made = alloc<UIImage>();
    made->cgImage_ = image;
    made->scale_ = sanitizedScale(scale);
    made->orientation_ = orientation;
    return made;
}

UIImageRef UIImage::animatedImageWithImages(const std::vector<UIImageRef>& images,
                                            double duration) {
    std::vector<UIImageRef> frames;
    for (const auto& i : images) {
        // Null entries are dropped, so a list holding nothing else counts as empty.
        if (i) frames.push_back(i);
    }
    if (frames.empty()) return nullptr;
    // The animation starts as a copy of its first frame, taking over its pixels, scale,
    // orientation and name; its frame list and duration are then replaced.
    auto made = frames.front()->derived();
    made->images_ = std::move(frames);
    made->duration_ = (duration > 0 && std::isfinite(duration)) ? duration : 0;
    return made;
}

UIImageRef UIImage::imageWithData(const NSData& data, CGFloat scale) {
    auto decoded = ImageDecoder::decode(data);
    if (!decoded || decoded->frames.empty()) return nullptr;
    scale = sanitizedScale(scale);
    // JPEG has no alpha channel, so its pixels are marked opaque; the other formats keep theirs.
    const bool opaque = decoded->format == ImageFormat::JPEG;
    const UIImageOrientation orientation = fromExif(decoded->orientation);
    if (!decoded->isAnimated()) {
        return imageWithCGImage(imageOfFrame(decoded->frames.front(), opaque), scale, orientation);
    }
    std::vector<UIImageRef> frames;
    frames.reserve(decoded->frames.size());
    const double duration = decoded->duration();
    for (auto& frame : decoded->frames) {
        auto image = imageWithCGImage(imageOfFrame(frame, opaque), scale, orientation);
        if (image) frames.push_back(std::move(image));
    }
    return animatedImageWithImages(frames, duration);
}

UIImageRef UIImage::imageWithContentsOfFile(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return nullptr;
    return imageWithData(*data, scaleOfFileName(path));
}

CGSize UIImage::size() const {
    if (!cgImage_) return CGSizeZero;
    // For example, 200 × 100 pixels at scale 2 make 100 × 50 points, and a quarter turn then swaps
    // them to 50 × 100.
    CGSize s = CGSizeMake(static_cast<CGFloat>(cgImage_->width()) / scale_,
                          static_cast<CGFloat>(cgImage_->height()) / scale_);
    if (platform::detail::swapsAxes(orientation_)) std::swap(s.width, s.height);
    return s;
}

UIImageRef UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
    auto made = derived();
    made->renderingMode_ = mode;
    return made;
}

UIImageRef UIImage::resizableImageWithCapInsets(UIEdgeInsets insets,
                                                UIImageResizingMode mode) const {
    auto made = derived();
    made->capInsets_ = insets;
    made->resizingMode_ = mode;
    made->resizable_ = true;
    return made;
}

CGImageRef UIImage::uprightCGImage() const {
    // Upright images hand back the stored pixels themselves, without a copy.
    if (!cgImage_ || orientation_ == UIImageOrientation::Up) return cgImage_;
    const size_t w = cgImage_->width(), h = cgImage_->height();
    const bool swap = platform::detail::swapsAxes(orientation_);
    // A quarter turn exchanges the sides: 3 × 2 stored pixels fill an output 2 wide and 3 high.
    const size_t ow = swap ? h : w, oh = swap ? w : h;
    const auto& src = cgImage_->argb32();
    std::vector<uint32_t> out(ow * oh);
    // Each stored pixel (u, v) lands where the orientation shows it.
    for (size_t v = 0; v < h; ++v) {
        for (size_t u = 0; u < w; ++u) {
            auto [x, y] = platform::detail::orientedPixel(orientation_, u, v, w, h);
            // Both buffers are row by row without padding, but each has its own row length: ow for
            // the output, w for the source.
            out[y * ow + x] = src[v * w + u];
        }
    }
    // Keeping the layout keeps an opaque image opaque after turning.
    return CGImage::create(ow, oh, std::move(out), cgImage_->layout());
}

namespace {
// Gives the encoders a frame they can use as it is: the orientation is already applied to the
// pixels, so it need not be stored in the file. The pixels are copied, because the image shares
// its own with others. Null images and images without pixels give nothing.
std::optional<ImageFrame> uprightFrame(const UIImageRef& image) {
    if (!image) return std::nullopt;
    CGImageRef cg = image->uprightCGImage();
    if (!cg) return std::nullopt;
    ImageFrame frame;
    frame.width = static_cast<int>(cg->width());
    frame.height = static_cast<int>(cg->height());
    frame.pixels = cg->argb32();
    return frame;
}
}  // namespace

std::optional<NSData> UIImageJPEGRepresentation(const UIImageRef& image,
                                                CGFloat compressionQuality) {
    auto frame = uprightFrame(image);
    if (!frame) return std::nullopt;
    return ImageEncoder::encodeJPEG(*frame, compressionQuality);
}

std::optional<NSData> UIImagePNGRepresentation(const UIImageRef& image) {
    auto frame = uprightFrame(image);
    if (!frame) return std::nullopt;
    return ImageEncoder::encodePNG(*frame);
}
