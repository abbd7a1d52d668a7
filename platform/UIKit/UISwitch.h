#pragma once
// An on/off switch of the device's fixed size (51 × 31 points): a rounded
// track, filled with onTintColor when on and outlined in light grey when
// off, and a white thumb with a faint shadow that sits at the end of the
// track the value names. A tap that lifts inside flips the value and sends
// ValueChanged; setting the value from code sends nothing. Every mutator
// belongs to the main thread.
#include <optional>

#include "UIKit/UIControl.h"

class UISwitch : public UIControl {
    PF_CLASS(UISwitch, UIControl)
  public:
    UISwitch();
    ~UISwitch() override;

    // The frame keeps its origin and takes the switch's own size.
    void initWithFrame(CGRect frame) override;

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    // Moves the thumb (over a quarter second when `animated` and in a
    // window); no control event is sent.
    void setOn(bool on, bool animated);

    // Empty: the device's green, #4CD964.
    const std::optional<UIColor>& onTintColor() const { return onTintColor_; }
    void setOnTintColor(std::optional<UIColor> color);
    // Empty: white.
    const std::optional<UIColor>& thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(std::optional<UIColor> color);

    // Disabled, the switch shows at half strength.
    void setEnabled(bool enabled) override;

    // Always 51 × 31, whatever is offered.
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    void layoutSubviews() override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

    static constexpr CGFloat kWidth = 51;
    static constexpr CGFloat kHeight = 31;

  private:
    // Track colours and border, and the thumb's place, from the state.
    void updateAppearance();
    CGPoint thumbCenter() const;

    bool on_ = false;
    std::optional<UIColor> onTintColor_;
    std::optional<UIColor> thumbTintColor_;
    // Below any subview: the track with the thumb on it, in one layer so a
    // disabled switch fades as a whole.
    Ref<CALayer> content_;
    Ref<CALayer> track_;
    Ref<CALayer> thumb_;
};
