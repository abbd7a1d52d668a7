/*
 * Paints a coloured backdrop layer beneath a content view and keeps both matched to the view's
 * bounds. The backdrop exists from construction, while the content view arrives with
 * initWithFrame. Changes of effect and layout passes both end in updatePanel, which works out
 * colour, frame and radius afresh from current state.
 */
#include "UIKit/UIVisualEffectView.h"

#include "Core/MainThreadChecker.h"

// Expands to a bare return, so it fits only functions that return void.
#define PF_EFFECT_VIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

UIVisualEffectView::UIVisualEffectView() : backdrop_(alloc<CALayer>()) {
    // Index 0 puts the backdrop under the layers of subviews added later.
    layer()->insertSublayerAtIndex(backdrop_, 0);
}

void UIVisualEffectView::initWithEffect(const Ref<UIVisualEffect>& effect) {
    PF_EFFECT_VIEW_MUTATOR("UIVisualEffectView.initWithEffect");
    initWithFrame(CGRectZero);
    setEffect(effect);
}

void UIVisualEffectView::initWithFrame(CGRect frame) {
    PF_EFFECT_VIEW_MUTATOR("UIVisualEffectView.initWithFrame");
    UIView::initWithFrame(frame);
    // A repeated call resizes the view but keeps the existing content view and whatever was put in
    // it.
    if (contentView_) return;
    contentView_ = alloc<UIView>();
    // Uses bounds, not frame, because the content view is placed in this view's own coordinates.
    contentView_->initWithFrame(bounds());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                      UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
    updatePanel();
}

void UIVisualEffectView::setEffect(Ref<UIVisualEffect> effect) {
    PF_EFFECT_VIEW_MUTATOR("UIVisualEffectView.setEffect");
    effect_ = std::move(effect);
    updatePanel();
}

void UIVisualEffectView::updatePanel() {
    // Without an effect the colour is cleared, or the previous effect's panel would stay visible.
    if (effect_)
        backdrop_->setBackgroundColor(effect_->panelColor().CGColor());
    else
        backdrop_->setBackgroundColor(std::nullopt);
    backdrop_->setFrame(bounds());
    backdrop_->setCornerRadius(layer()->cornerRadius());
}

void UIVisualEffectView::layoutSubviews() {
    UIView::layoutSubviews();
    // The panel follows the bounds and the corner radius a caller gave the
    // view's layer (a rounded HUD bezel).
    updatePanel();
}
