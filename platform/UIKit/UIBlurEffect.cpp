/*
 * Maps each blur style to a fixed white level and alpha, with no image filtering.
 */
#include "UIKit/UIBlurEffect.h"

Ref<UIBlurEffect> UIBlurEffect::effectWithStyle(UIBlurEffectStyle style) {
    auto effect = alloc<UIBlurEffect>();
    effect->style_ = style;
    return effect;
}

UIColor UIBlurEffect::panelColor() const {
    switch (style_) {
        case UIBlurEffectStyle::ExtraLight:
            return UIColor::colorWithWhite(0.97, 0.85);
        case UIBlurEffectStyle::Light:
            return UIColor::colorWithWhite(0.9, 0.8);
        case UIBlurEffectStyle::Dark:
            return UIColor::colorWithWhite(0.11, 0.73);
    }
    // Reached only when style_ holds a number outside the three enumerators.
    return UIColor::clearColor();
}
