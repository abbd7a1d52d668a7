#pragma once
// An animated GIF or WebP as its decoded frames, each with its own delay,
// and the loop count the file states. Decoding runs under the decoders'
// limits; data with fewer than two frames is no animation (use UIImage for
// stills).
#include <cstdint>
#include <optional>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "UIKit/Image/UIImage.h"

class AnimatedImage : public NSObject {
    PF_CLASS(AnimatedImage, NSObject)
  public:
    // Frames that state no delay, or one too short to see, show this long
    // (what browsers do with such files).
    static constexpr double kDefaultFrameDelay = 0.1;
    static constexpr double kMinimumFrameDelay = 0.02;

    // An animated image for GIF or WebP data with two or more frames; null
    // for stills, other formats and undecodable data.
    static Ref<AnimatedImage> imageWithData(const NSData& data, double scale = 1);
    // The animation when there is one, else the still image; null when the
    // data is no image.
    static UIImageRef stillOrAnimatedImageWithData(const NSData& data, double scale = 1);

    size_t animatedImageFrameCount() const { return frames_.size(); }
    // Null past the end.
    UIImageRef animatedImageFrameAtIndex(size_t index) const;
    // Seconds; 0 past the end.
    double animatedImageDurationAtIndex(size_t index) const;
    // Times to play; 0 = forever.
    int animatedImageLoopCount() const { return loopCount_; }
    const NSData& animatedImageData() const { return data_; }
    double scale() const { return scale_; }
    // The first frame, for views that show a still.
    UIImageRef posterImage() const { return animatedImageFrameAtIndex(0); }
    // A UIImage animation of the frames (for plain image views).
    UIImageRef asUIImage() const;
    // Frames are decoded already: the image itself.
    Ref<const AnimatedImage> decodedImage() const;

  private:
    std::vector<UIImageRef> frames_;
    std::vector<double> delays_;
    int loopCount_ = 0;
    NSData data_;
    double scale_ = 1;
};
