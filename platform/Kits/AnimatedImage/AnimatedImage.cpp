/*
 * Turns GIF or WebP bytes into parallel lists of frames and delays that a view can step through by
 * index. The factory settles format, scale and delays once, while decoding, and the accessors then
 * read the lists. Data that yields no animation can still become a plain still through the
 * fallback.
 */
#include "Kits/AnimatedImage/AnimatedImage.h"

#include <cmath>

#include "CoreGraphics/CGImage.h"
#include "ImageIO/ImageDecoder.h"

Ref<AnimatedImage> AnimatedImage::imageWithData(const NSData& data, double scale) {
    const ImageFormat format = ImageDecoder::formatOf(data);
    if (format != ImageFormat::GIF && format != ImageFormat::WebP) return nullptr;
    auto decoded = ImageDecoder::decode(data);
    if (!decoded || decoded->frames.size() < 2) return nullptr;
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    auto made = alloc<AnimatedImage>();
    made->scale_ = scale;
    made->loopCount_ = decoded->loopCount;
    made->data_ = data;
    for (auto& frame : decoded->frames) {
        if (frame.empty()) continue;
        // A stated delay of 0.01 s becomes 0.1 s, while 0.02 s is kept as it is.
        double delay = frame.delay < kMinimumFrameDelay ? kDefaultFrameDelay : frame.delay;
        auto cg =
            CGImage::create(static_cast<size_t>(frame.width), static_cast<size_t>(frame.height),
                            std::move(frame.pixels), platform::detail::PixelLayout::ARGB32);
        // Both lists grow together or not at all, so one index names a frame and its own delay.
        if (auto image = UIImage::imageWithCGImage(cg, scale)) {
            made->frames_.push_back(std::move(image));
            made->delays_.push_back(delay);
        }
    }
    // Counted again because empty or unconvertible frames were dropped above.
    if (made->frames_.size() < 2) return nullptr;
    return made;
}

UIImageRef AnimatedImage::stillOrAnimatedImageWithData(const NSData& data, double scale) {
    if (auto animated = imageWithData(data, scale)) return animated->asUIImage();
    return UIImage::imageWithData(data, scale);
}

UIImageRef AnimatedImage::animatedImageFrameAtIndex(size_t index) const {
    return index < frames_.size() ? frames_[index] : nullptr;
}

double AnimatedImage::animatedImageDurationAtIndex(size_t index) const {
    return index < delays_.size() ? delays_[index] : 0;
}

// Passes on just the sum of the delays: frames of 0.1 s and 0.3 s give one duration of 0.4 s,
// without the loop count.
UIImageRef AnimatedImage::asUIImage() const {
    double total = 0;
    for (double d : delays_) total += d;
    return UIImage::animatedImageWithImages(frames_, total);
}

Ref<const AnimatedImage> AnimatedImage::decodedImage() const {
    return std::static_pointer_cast<const AnimatedImage>(shared_from_this());
}
