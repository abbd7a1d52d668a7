#pragma once
// A snapshot of a page laid over it while a rounded mask widens from the
// bubble's square to the page or shrinks from the page into the bubble.
// The real view is hidden (or collapsed) meanwhile; when the mask stops,
// it is shown again and the snapshot view goes away. Main thread only.
#include "QuartzCore/CAAnimation.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIImageView.h"

class CAShapeLayer;

inline constexpr const char* kXWFloatingAnimationKey = "XWFloatingAnimation";
// The mask's share of a step: its whole length.
inline constexpr double kXWFloatingMaskDuration = 0.2;

class XWFloatingAnimationView : public UIView, public CAAnimationDelegate {
    PF_CLASS(XWFloatingAnimationView, UIView)
  public:
    void initWithFrame(CGRect frame) override;

    const UIImageRef& screenImage() const { return screenImage_; }
    void setScreenImage(UIImageRef image);
    const Ref<UIImageView>& imageView() const { return imageView_; }
    const Ref<CAShapeLayer>& shapeLayer() const { return shapeLayer_; }

    // Masks the snapshot with a rounded square of `from`'s height at
    // `from`'s origin and animates it to one of `to`'s height at `to`'s
    // origin (corner radius 300·W/375, so small squares are circles).
    void startAnimatingWithView(const Ref<UIView>& view, CGRect from, CGRect to);
    void animationDidStop(const Ref<CAAnimation>& anim, bool finished) override;

    // A snapshot of `view`'s layer at scale 1 (not the screen's).
    static UIImageRef snapshotOf(const Ref<UIView>& view);

  private:
    Ref<UIImageView> imageView_;
    Ref<CAShapeLayer> shapeLayer_;
    Ref<UIView> theView_;
    UIImageRef screenImage_;
    bool stopped_ = false;
};
