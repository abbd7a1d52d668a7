#pragma once
// A thin bar showing how far something has got: the track across the
// bounds and the filled part from the left edge, progress × the width. As
// on the device the bar is 2 points high whatever frame it is made with; a
// screen that wants it thicker scales it with a transform. Every mutator
// belongs to the main thread.
#include <optional>

#include "UIKit/UIView.h"

class UIProgressView : public UIView {
    PF_CLASS(UIProgressView, UIView)
  public:
    UIProgressView();

    // The frame keeps its origin and width; the height is the bar's.
    void initWithFrame(CGRect frame) override;

    float progress() const { return progress_; }
    // Clamped to 0 … 1 (NaN counts as 0).
    void setProgress(float progress) { setProgress(progress, false); }
    // Animated in a window, the fill grows or shrinks over a quarter second.
    void setProgress(float progress, bool animated);

    // Empty: the view's tintColor, as it is at the layout pass.
    const std::optional<UIColor>& progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<UIColor> color);
    // Empty: the device's light grey.
    const std::optional<UIColor>& trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<UIColor> color);

    // The bar's height, at the width offered.
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    void layoutSubviews() override;

    static constexpr CGFloat kBarHeight = 2;

  private:
    CGRect fillFrame() const;
    void placeBar();
    void updateColours();

    float progress_ = 0;
    std::optional<UIColor> progressTint_;
    std::optional<UIColor> trackTint_;
    // Below any subview: the track across the bounds and the fill on it.
    Ref<CALayer> track_;
    Ref<CALayer> fill_;
};
