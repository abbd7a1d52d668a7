#pragma once
// The cancel corner of the floating window: a quarter disc whose right
// angle sits in the view's bottom-right corner (the screen's), with a
// remove icon and the caption "取消浮框". It spreads (radius + 10, icon ×1.2)
// while the dragged bubble is inside its zone. Main thread only.
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/UIView.h"

class CAShapeLayer;
class CATextLayer;
class CABasicAnimation;

inline constexpr const char* kXWFloatingCornerCaption = "取消浮框";
inline constexpr const char* kXWFloatingCornerScaleKey = "imageLayerScale";

class XWFloatingWindowContentView : public UIView {
    PF_CLASS(XWFloatingWindowContentView, UIView)
  public:
    void initWithFrame(CGRect frame) override;
    void setupUI();

    const Ref<CAShapeLayer>& shapeLayer();
    const Ref<CALayer>& imageLayer();
    const Ref<CATextLayer>& textLayer();

    void spreadAnimation();
    void cancelSpreadAnimation();
    // The quarter disc's fill, set by the bubble's look.
    void setDiscColor(const UIColor& color);

  private:
    // The quarter disc around the bottom-right point with `radius`.
    Ref<UIBezierPath> quarterDisc(CGFloat radius) const;
    const Ref<UIBezierPath>& spreadPath();
    const Ref<UIBezierPath>& originPath();
    const Ref<CABasicAnimation>& imageLayerScaleAnim();

    Ref<CAShapeLayer> shapeLayer_;
    Ref<CALayer> imageLayer_;
    Ref<CATextLayer> textLayer_;
    Ref<UIBezierPath> spreadPath_;
    Ref<UIBezierPath> originPath_;
    Ref<CABasicAnimation> imageLayerScaleAnim_;
};
