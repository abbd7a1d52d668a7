#pragma once
// A background that shows a diagonal two-colour gradient and keeps changing
// it: five seconds after it starts, and then every four seconds (a
// three-second cross-fade and a one-second pause), the gradient moves on to
// the next pair of a fixed palette of six blues and violets. The palette and
// its position are shared by every background of the process, so two
// backgrounds each skip the pairs the other took. While the view is shorter
// than 64 points the colours stay and the check is repeated every 2 seconds.
//
// Hosts use addGradientLayerView / removeGradientLayerView
// (UIViewGradientBackground.h) rather than this class directly.
#include <vector>

#include "QuartzCore/CAAnimation.h"
#include "UIKit/UIView.h"
#include "ui/Layout/RXGradientLayer.h"

class RXBackLayerView : public UIView, public CAAnimationDelegate {
    PF_CLASS(RXBackLayerView, UIView)
  public:
    RXBackLayerView() = default;

    // The gradient shown; null once removeGradientLayer ran.
    const Ref<RXGradientLayer>& gradientLayer() const { return gradientLayer_; }

    // Creates the gradient and starts the cycle.
    void addGradientLayer();
    // One colour step of `layer`.
    void changeLayerColorRef(const Ref<RXGradientLayer>& layer);
    // Detaches the gradient and stops its animations; the cycle then ends.
    void removeGradientLayer();

    void layoutSubviews() override;
    void animationDidStop(const Ref<CAAnimation>& anim, bool finished) override;

    // The palette, in order (opaque; red, green, blue over 255).
    static const std::vector<CGColor>& colorRefArr();
    // The shared palette position, 1 at the start of the process.
    static size_t paletteIndex();

  private:
    Ref<RXBackLayerView> self() {
        return std::static_pointer_cast<RXBackLayerView>(shared_from_this());
    }

    Ref<RXGradientLayer> gradientLayer_;
};
