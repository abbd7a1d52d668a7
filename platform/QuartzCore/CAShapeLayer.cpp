/*
 * Keeps the path, fill and stroke settings of a shape layer. Setters store a value, normalising
 * some of them, and mark nothing as stale; copyModelTo() carries the values to the presentation
 * copy.
 */
#include "QuartzCore/CAShapeLayer.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"

// Belongs first in a void method, so that its bare return leaves before a field changes.
#define PF_LAYER_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

void CAShapeLayer::setPath(CGPathRef path) {
    PF_LAYER_MUTATOR("CAShapeLayer.setPath");
    path_ = std::move(path);
}

void CAShapeLayer::setFillColor(std::optional<CGColor> color) {
    PF_LAYER_MUTATOR("CAShapeLayer.setFillColor");
    fillColor_ = color;
}

void CAShapeLayer::setFillRule(CAShapeLayerFillRule rule) {
    PF_LAYER_MUTATOR("CAShapeLayer.setFillRule");
    // Unknown names fall back to the default rule, as the renderer would.
    fillRule_ = std::string(rule == kCAFillRuleEvenOdd ? kCAFillRuleEvenOdd : kCAFillRuleNonZero);
}

void CAShapeLayer::setStrokeColor(std::optional<CGColor> color) {
    PF_LAYER_MUTATOR("CAShapeLayer.setStrokeColor");
    strokeColor_ = color;
}

void CAShapeLayer::setLineWidth(CGFloat width) {
    PF_LAYER_MUTATOR("CAShapeLayer.setLineWidth");
    // A negative width is stored as 0 rather than refused.
    lineWidth_ = std::max<CGFloat>(0, width);
}

void CAShapeLayer::setLineCap(CAShapeLayerLineCap cap) {
    PF_LAYER_MUTATOR("CAShapeLayer.setLineCap");
    // Names must match exactly; an unknown one resets the cap to butt instead of keeping the old
    // one.
    if (cap == kCALineCapRound || cap == kCALineCapSquare)
        lineCap_ = std::string(cap);
    else
        lineCap_ = std::string(kCALineCapButt);
}

void CAShapeLayer::copyModelTo(CALayer& to) const {
    CALayer::copyModelTo(to);
    // The cast is unchecked, so `to` must really be a CAShapeLayer.
    auto& t = static_cast<CAShapeLayer&>(to);
    t.path_ = path_;
    t.fillColor_ = fillColor_;
    t.fillRule_ = fillRule_;
    t.strokeColor_ = strokeColor_;
    t.lineWidth_ = lineWidth_;
    t.lineCap_ = lineCap_;
}
