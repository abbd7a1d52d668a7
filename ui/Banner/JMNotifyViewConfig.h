#pragma once
// The look and timing of a top banner: entrance style, colour scheme, text
// size, colour and line spacing, and how long the banner stays shown.
#include <cstdint>

#include "Core/NSObject.h"
#include "UIKit/Graphics/UIColor.h"

class JMNotifyViewConfig : public NSObject {
    PF_CLASS(JMNotifyViewConfig, NSObject)
  public:
    // Entrance styles: spring-in with side margins and round corners; a
    // 0.5 s slide, full width; no movement, full width, under a 64-point
    // top bar. Any other value: side margins, square corners, no movement.
    static constexpr int64_t kStyleSpring = 0;
    static constexpr int64_t kStyleSlide = 1;
    static constexpr int64_t kStyleBelowBar = 2;

    JMNotifyViewConfig() = default;
    // A new configuration with the defaults of initNotifyConfig.
    static Ref<JMNotifyViewConfig> defaultNotifyConfig();
    JMNotifyViewConfig& init();
    // Style 0, scheme 0, text 16 × W / 375 in black, line spacing 2, a stay
    // of 1.5 s.
    void initNotifyConfig();

    int64_t notifyStyle() const { return notifyStyle_; }
    void setNotifyStyle(int64_t style) { notifyStyle_ = style; }
    // Schemes 0 to 3 set both colours; any other number changes neither.
    int64_t backgroundColorType() const { return backgroundColorType_; }
    void setBackgroundColorType(int64_t type);
    const UIColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const UIColor& color) { backgroundColor_ = color; }
    double textSize() const { return textSize_; }
    void setTextSize(double size) { textSize_ = size; }
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color) { textColor_ = color; }
    double textLineSpace() const { return textLineSpace_; }
    void setTextLineSpace(double space) { textLineSpace_ = space; }
    double notifyViewWaitDuration() const { return notifyViewWaitDuration_; }
    void setNotifyViewWaitDuration(double seconds) { notifyViewWaitDuration_ = seconds; }

  private:
    int64_t notifyStyle_ = 0;
    int64_t backgroundColorType_ = 0;
    UIColor backgroundColor_;
    double textSize_ = 0;
    UIColor textColor_;
    double textLineSpace_ = 0;
    double notifyViewWaitDuration_ = 0;
};
