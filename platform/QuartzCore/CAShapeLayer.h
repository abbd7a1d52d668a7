#pragma once
// A layer that draws a path: filled (non-zero or even-odd) and stroked.
// The properties are the model; the renderer draws them each frame.
#include <optional>
#include <string>
#include <string_view>

#include "QuartzCore/CALayer.h"

using CAShapeLayerFillRule = std::string_view;
inline constexpr CAShapeLayerFillRule kCAFillRuleNonZero = "non-zero";
inline constexpr CAShapeLayerFillRule kCAFillRuleEvenOdd = "even-odd";

using CAShapeLayerLineCap = std::string_view;
inline constexpr CAShapeLayerLineCap kCALineCapButt = "butt";
inline constexpr CAShapeLayerLineCap kCALineCapRound = "round";
inline constexpr CAShapeLayerLineCap kCALineCapSquare = "square";

class CAShapeLayer : public CALayer {
    PF_CLASS(CAShapeLayer, CALayer)
  public:
    CAShapeLayer() = default;

    const Ref<const CGPath>& path() const { return path_; }
    void setPath(Ref<const CGPath> path);
    // Opaque black unless set; nullopt fills nothing.
    const std::optional<CGColor>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<CGColor> color);
    const std::string& fillRule() const { return fillRule_; }
    void setFillRule(CAShapeLayerFillRule rule);
    // None unless set: a shape is not stroked by default.
    const std::optional<CGColor>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<CGColor> color);
    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width);
    const std::string& lineCap() const { return lineCap_; }
    void setLineCap(CAShapeLayerLineCap cap);

  protected:
    void copyModelTo(CALayer& to) const override;

  private:
    Ref<const CGPath> path_;
    std::optional<CGColor> fillColor_ = CGColor::gray(0, 1);
    std::string fillRule_{kCAFillRuleNonZero};
    std::optional<CGColor> strokeColor_;
    CGFloat lineWidth_ = 1;
    std::string lineCap_{kCALineCapButt};
};
