/*
 * Builds paths from rectangles, ovals, arcs and rounded corners, and paints them into the current
 * graphics context. The factories start from an empty path and append to the CGMutablePath it
 * owns. Drawing copies nothing back: fill, stroke and addClip hand that path to the context, and
 * the even-odd flag picks the rule for filling and clipping.
 */
#include "UIKit/Graphics/UIBezierPath.h"

#include <algorithm>
#include <numbers>

#include "UIKit/Graphics/UIGraphics.h"

namespace {
constexpr CGFloat kHalfPi = std::numbers::pi / 2;
}

UIBezierPath::UIBezierPath() : path_(alloc<CGMutablePath>()) {}

Ref<UIBezierPath> UIBezierPath::bezierPathWithRect(CGRect rect) {
    auto p = bezierPath();
    p->path_->addRect(rect);
    return p;
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius) {
    return bezierPathWithRoundedRect(rect, UIRectCornerAllCorners, {cornerRadius, cornerRadius});
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, UIRectCorner corners,
                                                          CGSize cornerRadii) {
    auto p = bezierPath();
    // A negative width or height becomes positive with the origin moved to match. This keeps
    // `limit` from being negative, which std::clamp needs.
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect)) return p;
    CGFloat limit = std::min(rect.size.width, rect.size.height) / 2;
    // A 100 by 40 rectangle has a limit of 20, so a radius of 50 becomes 20 and the short sides
    // turn into half circles.
    CGFloat r = std::clamp(cornerRadii.width, 0.0, limit);
    // Corners that were not asked for get radius 0: the lines then meet at the corner itself and
    // the arc is skipped.
    auto radius = [&](UIRectCorner c) { return (corners & c) ? r : 0.0; };
    CGFloat tl = radius(UIRectCornerTopLeft), tr = radius(UIRectCornerTopRight);
    CGFloat bl = radius(UIRectCornerBottomLeft), br = radius(UIRectCornerBottomRight);
    CGFloat x1 = CGRectGetMinX(rect), x2 = CGRectGetMaxX(rect);
    CGFloat y1 = CGRectGetMinY(rect), y2 = CGRectGetMaxY(rect);
    CGMutablePath& path = *p->path_;
    // Clockwise on screen from the top edge; y grows downwards.
    path.moveTo({x1 + tl, y1});
    path.addLineTo({x2 - tr, y1});
    // Angles grow clockwise here because y points down: -90 degrees is the top of the corner's
    // circle, where the top edge ends. Each later corner starts a quarter turn further on: 0, 90,
    // then 180 degrees.
    if (tr > 0) path.addQuarterEllipse({x2 - tr, y1 + tr}, tr, tr, -kHalfPi, true);
    path.addLineTo({x2, y2 - br});
    if (br > 0) path.addQuarterEllipse({x2 - br, y2 - br}, br, br, 0, true);
    path.addLineTo({x1 + bl, y2});
    if (bl > 0) path.addQuarterEllipse({x1 + bl, y2 - bl}, bl, bl, kHalfPi, true);
    path.addLineTo({x1, y1 + tl});
    if (tl > 0) path.addQuarterEllipse({x1 + tl, y1 + tl}, tl, tl, std::numbers::pi, true);
    path.closeSubpath();
    return p;
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
    auto p = bezierPath();
    p->path_->addEllipseInRect(rect);
    return p;
}

Ref<UIBezierPath> UIBezierPath::bezierPathWithArcCenter(CGPoint center, CGFloat radius,
                                                        CGFloat startAngle, CGFloat endAngle,
                                                        bool clockwise) {
    auto p = bezierPath();
    p->addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
    return p;
}

void UIBezierPath::moveToPoint(CGPoint p) {
    path_->moveTo(p);
}
void UIBezierPath::addLineToPoint(CGPoint p) {
    path_->addLineTo(p);
}

void UIBezierPath::addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                    CGFloat endAngle, bool clockwise) {
    // Visually clockwise in a y-down space runs towards increasing angles.
    path_->addArc(center, radius, startAngle, endAngle, !clockwise);
}

void UIBezierPath::closePath() {
    path_->closeSubpath();
}

void UIBezierPath::appendPath(const Ref<UIBezierPath>& other) {
    if (other) path_->addPath(other->path_.get());
}

CGPathRef UIBezierPath::CGPath() const {
    // Returns a copy, so later changes to this path do not reach a CGPath already handed out.
    return CGMutablePath::copyOf(path_.get());
}

void UIBezierPath::fill() const {
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    // Drops any path the context was still holding, which would otherwise be painted along with
    // this one.
    ctx->beginPath();
    ctx->addPath(path_.get());
    if (evenOdd_) {
        ctx->eoFillPath();
    } else {
        ctx->fillPath();
    }
    ctx->restoreGState();
}

void UIBezierPath::stroke() const {
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    // Set after the state is saved, so the restore below gives the caller its own line width back.
    ctx->setLineWidth(lineWidth_);
    ctx->beginPath();
    ctx->addPath(path_.get());
    ctx->strokePath();
    ctx->restoreGState();
}

void UIBezierPath::addClip() const {
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // The state is not saved and restored here as in fill(), because restoring it would undo the
    // clip. A caller who wants the clip to be temporary must save and restore around the call.
    ctx->beginPath();
    ctx->addPath(path_.get());
    if (evenOdd_) {
        ctx->eoClip();
    } else {
        ctx->clip();
    }
}
