#pragma once
// A layer that shows a linear gradient between colour stops, from a start
// to an end point given in unit coordinates of its bounds ((0,0) top-left,
// (1,1) bottom-right). The layer model has no gradient of its own to draw,
// so the gradient is painted into the layer's contents whenever the colours,
// stops, points or bounds size change.
#include <vector>

#include "QuartzCore/CALayer.h"

class RXGradientLayer : public CALayer {
    PF_CLASS(RXGradientLayer, CALayer)
  public:
    RXGradientLayer() = default;

    const std::vector<CGColor>& colors() const { return colors_; }
    void setColors(std::vector<CGColor> colors);
    // Positions 0…1 of the colours; empty spreads them evenly.
    const std::vector<CGFloat>& locations() const { return locations_; }
    void setLocations(std::vector<CGFloat> locations);
    CGPoint startPoint() const { return start_; }
    void setStartPoint(CGPoint point);
    CGPoint endPoint() const { return end_; }
    void setEndPoint(CGPoint point);

    // Repaints when the bounds size changed since the last painting.
    void layoutGradient();

  protected:
    void copyModelTo(CALayer& to) const override;

  private:
    void paint();
    CGColor colourAt(CGFloat t) const;

    std::vector<CGColor> colors_;
    std::vector<CGFloat> locations_;
    CGPoint start_{0.5, 0};
    CGPoint end_{0.5, 1};
    CGSize painted_ = CGSizeZero;
};
