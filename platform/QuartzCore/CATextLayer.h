#pragma once
// A layer that draws a plain string in one font and colour. The properties
// are the model; the renderer draws them through the text engine.
#include <string>
#include <string_view>

#include "QuartzCore/CALayer.h"

using CATextLayerAlignmentMode = std::string_view;
inline constexpr CATextLayerAlignmentMode kCAAlignmentNatural = "natural";
inline constexpr CATextLayerAlignmentMode kCAAlignmentLeft = "left";
inline constexpr CATextLayerAlignmentMode kCAAlignmentRight = "right";
inline constexpr CATextLayerAlignmentMode kCAAlignmentCenter = "center";
inline constexpr CATextLayerAlignmentMode kCAAlignmentJustified = "justified";

class CATextLayer : public CALayer {
    PF_CLASS(CATextLayer, CALayer)
  public:
    CATextLayer() = default;

    const std::string& string() const { return string_; }
    void setString(std::string text);
    CGFloat fontSize() const { return fontSize_; }
    void setFontSize(CGFloat size);
    // The font's name; its size comes from fontSize.
    const std::string& font() const { return font_; }
    void setFont(std::string name);
    // Opaque white unless set.
    const CGColor& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const CGColor& color);
    const std::string& alignmentMode() const { return alignmentMode_; }
    void setAlignmentMode(CATextLayerAlignmentMode mode);

  protected:
    void copyModelTo(CALayer& to) const override;

  private:
    std::string string_;
    CGFloat fontSize_ = 36;
    std::string font_ = "Helvetica";
    CGColor foregroundColor_ = CGColor::gray(1, 1);
    std::string alignmentMode_{kCAAlignmentNatural};
};
