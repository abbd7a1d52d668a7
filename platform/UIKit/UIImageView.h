#pragma once
// Shows one image through its layer's contents, placed by the view's
// contentMode (scale to fill, aspect fit, aspect fill, centre, edges and
// corners). It does not take touches unless told to, so a tap on it goes to
// the view behind. Every mutator belongs to the main thread.
//
// An image sequence (animationImages) plays in place of the image between
// startAnimating and stopAnimating, or until it has played
// animationRepeatCount times. Frames advance on the main run loop's clock,
// and only while the view is in a window.
//
// A template image (rendering mode AlwaysTemplate) shows as its shape
// filled with the view's tintColor, redrawn when that tint changes.
#include <vector>

#include "Foundation/RunLoop/DelayedPerform.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIView.h"

class UIImageView : public UIView {
    PF_CLASS(UIImageView, UIView)
  public:
    UIImageView();

    // At (0, 0) with the image's size in points (zero without an image).
    void initWithImage(const UIImageRef& image);
    void initWithImage(const UIImageRef& image, const UIImageRef& highlightedImage);

    const UIImageRef& image() const { return image_; }
    void setImage(UIImageRef image);
    // Shown instead of `image` while highlighted, when there is one.
    const UIImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(UIImageRef image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // ---- Image sequences ----
    const std::vector<UIImageRef>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<UIImageRef> images);
    // Played instead while highlighted, when there are any.
    const std::vector<UIImageRef>& highlightedAnimationImages() const {
        return highlightedAnimationImages_;
    }
    void setHighlightedAnimationImages(std::vector<UIImageRef> images);
    // Seconds one cycle lasts; 0: a thirtieth of a second per frame.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds);
    // Cycles to play; 0: until stopped.
    int64_t animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int64_t count);
    void startAnimating();
    // Shows the still image again.
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void didMoveToWindow() override;
    void didMoveToSuperview() override;
    void tintColorDidChange() override;

    // The shown image's size; zero without one.
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

  private:
    const UIImageRef& shownImage() const;
    bool showsTemplate() const;
    // Puts the shown image's upright pixels in the layer.
    void updateContents();
    const std::vector<UIImageRef>& playedFrames() const;
    // Plays from the first frame when animating in a window, else pauses.
    void restartSequence();
    void scheduleNextFrame();
    void finishSequence();

    UIImageRef image_;
    UIImageRef highlightedImage_;
    bool highlighted_ = false;

    std::vector<UIImageRef> animationImages_;
    std::vector<UIImageRef> highlightedAnimationImages_;
    double animationDuration_ = 0;
    int64_t animationRepeatCount_ = 0;
    bool animating_ = false;
    // The frame on show while the sequence plays; -1 when it does not.
    int64_t frame_ = -1;
    int64_t cyclesPlayed_ = 0;
    DelayedPerform frameTimer_;
};
