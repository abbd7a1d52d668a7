#pragma once
// A thumb dragged along a track to choose a value between minimumValue and
// maximumValue. The track runs across the bounds, filled in the minimum
// colour (or image) left of the thumb and the maximum one right of it. A
// touch that lands on the thumb drags it, and each move that changes the
// value sends ValueChanged; a touch elsewhere moves nothing. Setting the
// value from code sends nothing. Every mutator belongs to the main thread.
#include <optional>
#include <utility>
#include <vector>

#include "UIKit/Image/UIImage.h"
#include "UIKit/UIControl.h"

class UISlider : public UIControl {
    PF_CLASS(UISlider, UIControl)
  public:
    UISlider();
    ~UISlider() override;

    void initWithFrame(CGRect frame) override;

    float value() const { return value_; }
    // Clamped to minimumValue … maximumValue (NaN counts as the minimum).
    void setValue(float value) { setValue(value, false); }
    // Animated in a window, the thumb slides over a quarter second.
    void setValue(float value, bool animated);
    float minimumValue() const { return minimum_; }
    // Raises the maximum to it when needed, and clamps the value.
    void setMinimumValue(float minimum);
    float maximumValue() const { return maximum_; }
    // Lowers the minimum to it when needed, and clamps the value.
    void setMaximumValue(float maximum);

    // Per state; a state without its own image shows the Normal one.
    void setThumbImage(UIImageRef image, UIControlState state);
    UIImageRef thumbImageForState(UIControlState state) const;
    void setMinimumTrackImage(UIImageRef image, UIControlState state);
    UIImageRef minimumTrackImageForState(UIControlState state) const;
    void setMaximumTrackImage(UIImageRef image, UIControlState state);
    UIImageRef maximumTrackImageForState(UIControlState state) const;
    // Used where no track image is set. Empty: the tint colour left of the
    // thumb, the device's light grey right of it.
    const std::optional<UIColor>& minimumTrackTintColor() const { return minimumTint_; }
    void setMinimumTrackTintColor(std::optional<UIColor> color);
    const std::optional<UIColor>& maximumTrackTintColor() const { return maximumTint_; }
    void setMaximumTrackTintColor(std::optional<UIColor> color);

    // The track: the whole width, 2 points (or the track image's height)
    // high, centred vertically.
    CGRect trackRectForBounds(CGRect bounds) const;
    // The thumb at `value`, travelling so that it stays inside the bounds.
    CGRect thumbRectForBounds(CGRect bounds, CGRect trackRect, float value) const;

    // The offered width; the thumb's height (at least 31).
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    void setHighlighted(bool highlighted) override;
    void setEnabled(bool enabled) override;
    void layoutSubviews() override;
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

  private:
    using StateImages = std::vector<std::pair<UIControlState, UIImageRef>>;
    static void store(StateImages& images, UIImageRef image, UIControlState state);
    static UIImageRef find(const StateImages& images, UIControlState state);
    // The image shown now: this state's, else Normal's.
    static UIImageRef shown(const StateImages& images, UIControlState state);
    CGSize thumbSize() const;
    void placeParts();
    CGPoint location(const std::vector<Ref<UITouch>>& touches) const;

    float value_ = 0;
    float minimum_ = 0;
    float maximum_ = 1;
    StateImages thumbImages_;
    StateImages minimumTrackImages_;
    StateImages maximumTrackImages_;
    std::optional<UIColor> minimumTint_;
    std::optional<UIColor> maximumTint_;
    // Set while a touch drags the thumb: the finger's distance from the
    // thumb's centre when it landed.
    std::optional<CGFloat> grabOffset_;
    // Below any subview.
    Ref<CALayer> minimumTrack_;
    Ref<CALayer> maximumTrack_;
    Ref<CALayer> thumb_;
};
