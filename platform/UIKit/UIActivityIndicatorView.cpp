/*
 * Draws a wheel of fading spokes once and leaves the turning to a repeating layer animation, so no
 * redraw is needed per frame. animating_ records what the caller wants, while the animation itself
 * may be lost with the window; didMoveToWindow uses the flag to put it back. Style and colour
 * changes only ask for a new drawing, and visibility follows from animating_ and hidesWhenStopped_
 * together.
 */
#include "UIKit/UIActivityIndicatorView.h"

#include <cmath>

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/Graphics/UIGraphics.h"

// Leaves the calling method before it changes anything when the thread check answers true. The
// bare return limits it to void methods.
#define PF_INDICATOR_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
constexpr int kSpokes = 12;
// One turn a second, as the device's wheel goes round.
constexpr double kTurnSeconds = 1.0;

bool isLarge(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyle::WhiteLarge ||
           style == UIActivityIndicatorViewStyle::Large;
}
bool isWhite(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyle::WhiteLarge ||
           style == UIActivityIndicatorViewStyle::White;
}
}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView() {
    // Stopped from the start, so hidden while hidesWhenStopped.
    setHidden(true);
}

void UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style) {
    PF_INDICATOR_MUTATOR("UIActivityIndicatorView.initWithActivityIndicatorStyle");
    style_ = style;
    const CGSize size = sizeForStyle(style);
    initWithFrame(CGRectMake(0, 0, size.width, size.height));
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    PF_INDICATOR_MUTATOR("UIActivityIndicatorView.setActivityIndicatorViewStyle");
    if (style == style_) return;
    style_ = style;
    // The frame is left alone; only layout that relies on the intrinsic size will resize the view.
    // Until then the glyph is drawn at its new size in the old bounds.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

UIColor UIActivityIndicatorView::color() const {
    if (color_) return *color_;
    return isWhite(style_) ? UIColor::whiteColor() : UIColor::grayColor();
}

void UIActivityIndicatorView::setColor(std::optional<UIColor> color) {
    PF_INDICATOR_MUTATOR("UIActivityIndicatorView.setColor");
    color_ = color;
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    PF_INDICATOR_MUTATOR("UIActivityIndicatorView.setHidesWhenStopped");
    hidesWhenStopped_ = hides;
    // While the wheel turns, the value is only recorded and stopAnimating applies it. On a stopped
    // wheel it acts at once, so false brings the still glyph into view.
    if (!animating_) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
    PF_INDICATOR_MUTATOR("UIActivityIndicatorView.startAnimating");
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    addRotationIfMissing();
}

void UIActivityIndicatorView::stopAnimating() {
    PF_INDICATOR_MUTATOR("UIActivityIndicatorView.stopAnimating");
    if (!animating_) return;
    animating_ = false;
    layer()->removeAnimationForKey(kUIActivityIndicatorRotationKey);
    if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::addRotationIfMissing() {
    // Both callers rely on this check: adding the animation again under the same key would replace
    // the running one and make the wheel jump.
    if (layer()->animationForKey(kUIActivityIndicatorRotationKey)) return;
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setFromValue(0.0);
    // A full turn ends at the angle it began with, so the repeats join without a visible step.
    spin->setToValue(2 * M_PI);
    spin->setDuration(kTurnSeconds);
    spin->setRepeatCount(HUGE_VALF);
    spin->setRemovedOnCompletion(false);
    layer()->addAnimation(spin, kUIActivityIndicatorRotationKey);
}

// Leaving the window takes the layer's animations; a wheel still spinning
// starts again when it is back.
void UIActivityIndicatorView::didMoveToWindow() {
    UIView::didMoveToWindow();
    // This also runs when the view leaves its window, hence the window test.
    if (animating_ && window()) addRotationIfMissing();
}

CGSize UIActivityIndicatorView::sizeForStyle(UIActivityIndicatorViewStyle style) {
    return isLarge(style) ? CGSizeMake(37, 37) : CGSizeMake(20, 20);
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
    return sizeForStyle(style_);
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const {
    return sizeForStyle(style_);
}

void UIActivityIndicatorView::drawRect(CGRect) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c) return;
    // The glyph keeps the style's size, centred in whatever bounds it has.
    const CGFloat side = sizeForStyle(style_).width;
    const CGRect b = bounds();
    const CGPoint centre =
        CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2);
    // For a side of 20 the stroke is 2 wide and runs from radius 5 to 9. The round cap adds 1
    // more, so the spoke ends exactly at 10, the glyph's edge.
    const CGFloat width = side * 0.1;
    const CGFloat outer = side / 2 - width / 2;
    const CGFloat inner = side / 4;
    const UIColor base = color();
    CGContextSaveGState(c);
    CGContextSetLineWidth(c, width);
    CGContextSetLineCap(c, CGLineCap::Round);
    // The leading spoke points up at full strength; those behind it, going
    // back against the turn, fade to a fifth.
    for (int k = 0; k < kSpokes; ++k) {
        // With y pointing down, -90 degrees is up, and each step takes off 30 degrees, which goes
        // anticlockwise: k = 3 points left.
        const double angle = -M_PI / 2 - k * (2 * M_PI / kSpokes);
        const CGFloat dx = CGFloat(std::cos(angle)), dy = CGFloat(std::sin(angle));
        // Dividing by 11 rather than 12 makes the last spoke land exactly on 0.2. The factor
        // multiplies the colour's own alpha, so a translucent colour stays translucent.
        base.colorWithAlphaComponent(base.alpha() * (1.0 - 0.8 * k / (kSpokes - 1))).setStroke();
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, centre.x + dx * inner, centre.y + dy * inner);
        CGContextAddLineToPoint(c, centre.x + dx * outer, centre.y + dy * outer);
        CGContextStrokePath(c);
    }
    CGContextRestoreGState(c);
}
