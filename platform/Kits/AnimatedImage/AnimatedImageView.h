#pragma once
// An image view that plays an AnimatedImage frame by frame, each frame for
// its own delay, on the main run loop's clock. It plays only while it is in
// a window (leaving the window pauses on the current frame, coming back
// resumes from it), and stops after the image's loop count (0 = forever).
// A still image set through setImage shows as in any image view.
#include "Foundation/RunLoop/DelayedPerform.h"
#include "Kits/AnimatedImage/AnimatedImage.h"
#include "UIKit/UIImageView.h"

class AnimatedImageView : public UIImageView {
    PF_CLASS(AnimatedImageView, UIImageView)
  public:
    AnimatedImageView();
    ~AnimatedImageView() override;

    // Shows frame 0 and, with autoPlayAnimatedImage, plays.
    void setAnimatedImage(Ref<AnimatedImage> image);
    const Ref<AnimatedImage>& animatedImage() const { return animatedImage_; }
    // A still image; ends any animation.
    void setImage(UIImageRef image);

    size_t currentAnimatedImageIndex() const { return index_; }
    // Loops played to their end so far.
    size_t loopsPlayed() const { return loopsPlayed_; }
    bool autoPlayAnimatedImage() const { return autoPlay_; }
    void setAutoPlayAnimatedImage(bool autoPlay);

    void startAnimating();
    void stopAnimating();
    // Wanted and actually advancing (in a window, not finished).
    bool isAnimating() const;

    void didMoveToWindow() override;

  private:
    void showFrame(size_t index);
    void updatePlayback();
    void scheduleNext();

    Ref<AnimatedImage> animatedImage_;
    bool autoPlay_ = true;
    bool wanted_ = false;
    size_t index_ = 0;
    size_t loopsPlayed_ = 0;
    DelayedPerform timer_;
};
