#pragma once
// A panel that shows a visual effect behind its content: the effect's
// translucent colour fills the bounds (rounded as the view's layer is), and
// contentView, a subview that always covers the bounds, holds what goes on
// top. Content belongs in contentView, not in the effect view itself. Every
// mutator belongs to the main thread.
#include "UIKit/UIBlurEffect.h"
#include "UIKit/UIView.h"

class UIVisualEffectView : public UIView {
    PF_CLASS(UIVisualEffectView, UIView)
  public:
    UIVisualEffectView();

    // A zero frame showing `effect`.
    void initWithEffect(const Ref<UIVisualEffect>& effect);
    void initWithFrame(CGRect frame) override;

    const Ref<UIVisualEffect>& effect() const { return effect_; }
    // nullptr shows no panel.
    void setEffect(Ref<UIVisualEffect> effect);
    // Made by initWithFrame (or initWithEffect); nullptr before.
    const Ref<UIView>& contentView() const { return contentView_; }

    void layoutSubviews() override;

  private:
    void updatePanel();

    Ref<UIVisualEffect> effect_;
    Ref<UIView> contentView_;
    // Below every subview's layer.
    Ref<CALayer> backdrop_;
};
