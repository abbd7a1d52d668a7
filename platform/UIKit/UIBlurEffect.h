#pragma once
// Visual effects a UIVisualEffectView shows behind its content. There is no
// real blur here: a blur style stands for the translucent panel colour the
// device's frosted glass averages out to.
#include <cstdint>

#include "Core/NSObject.h"
#include "UIKit/Graphics/UIColor.h"

class UIVisualEffect : public NSObject {
    PF_CLASS(UIVisualEffect, NSObject)
  public:
    UIVisualEffect() = default;
    // What the effect view paints behind its content.
    virtual UIColor panelColor() const { return UIColor::clearColor(); }
};

enum class UIBlurEffectStyle : int64_t {
    ExtraLight = 0,
    Light = 1,
    Dark = 2,
};

class UIBlurEffect : public UIVisualEffect {
    PF_CLASS(UIBlurEffect, UIVisualEffect)
  public:
    UIBlurEffect() = default;
    static Ref<UIBlurEffect> effectWithStyle(UIBlurEffectStyle style);

    UIBlurEffectStyle style() const { return style_; }
    // Near-white for the light styles, near-black for Dark, all see-through.
    UIColor panelColor() const override;

  private:
    UIBlurEffectStyle style_ = UIBlurEffectStyle::Light;
};
