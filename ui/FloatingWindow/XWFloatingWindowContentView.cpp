/*
 * Draws a quarter disc with an icon and a caption as three sublayers, and switches the disc and
 * icon between a resting and a spread state. Layers, paths and the scale animation are built on
 * first use and then cached, so the accessors can be called in any order. Their geometry comes
 * from the frame's size at that first use: moving the view later is fine, but a new size would not
 * rebuild them.
 */
#include "ui/FloatingWindow/XWFloatingWindowContentView.h"

#include <numbers>

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATextLayer.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIScreen.h"

namespace {
constexpr CGFloat kIconSide = 50;
}  // namespace

void XWFloatingWindowContentView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setupUI();
}

void XWFloatingWindowContentView::setupUI() {
    // The order of adding is the stacking order: the disc lies at the back, with the icon and then
    // the caption above it.
    layer()->addSublayer(shapeLayer());
    layer()->addSublayer(imageLayer());
    layer()->addSublayer(textLayer());
}

Ref<UIBezierPath> XWFloatingWindowContentView::quarterDisc(CGFloat radius) const {
    const CGSize size = frame().size;
    const CGPoint corner = CGPointMake(size.width, size.height);
    auto path = UIBezierPath::bezierPath();
    // Runs from straight above the corner to straight left of it. With a 160-point view and radius
    // 160 that is from (160, 0) to (0, 160) around (160, 160). Passing true for the last argument
    // would draw the other three quarters of the circle.
    path->addArcWithCenter(corner, radius, -std::numbers::pi / 2, -std::numbers::pi, false);
    path->addLineToPoint(corner);
    path->closePath();
    return path;
}

const Ref<UIBezierPath>& XWFloatingWindowContentView::spreadPath() {
    if (!spreadPath_) spreadPath_ = quarterDisc(frame().size.width + 10);
    return spreadPath_;
}

const Ref<UIBezierPath>& XWFloatingWindowContentView::originPath() {
    if (!originPath_) originPath_ = quarterDisc(frame().size.width);
    return originPath_;
}

const Ref<CAShapeLayer>& XWFloatingWindowContentView::shapeLayer() {
    if (!shapeLayer_) {
        shapeLayer_ = alloc<CAShapeLayer>();
        shapeLayer_->setPath(originPath()->CGPath());
        shapeLayer_->setFillColor(
            UIColor::colorWithRed(206 / 255.0, 85 / 255.0, 85 / 255.0, 1).CGColor());
    }
    return shapeLayer_;
}

const Ref<CALayer>& XWFloatingWindowContentView::imageLayer() {
    if (!imageLayer_) {
        const CGSize size = frame().size;
        imageLayer_ = alloc<CALayer>();
        // Centres the icon: in a 160-point view it starts at (160 - 50) / 2 = 55 and ends at 105.
        imageLayer_->setFrame(CGRectMake((size.width - kIconSide) / 2,
                                         (size.height - kIconSide) / 2, kIconSide, kIconSide));
        if (auto icon = UIImage::imageNamed("WebView_Minimize_Corner_Icon_remove"))
            imageLayer_->setContents(icon->CGImage());
    }
    return imageLayer_;
}

const Ref<CATextLayer>& XWFloatingWindowContentView::textLayer() {
    if (!textLayer_) {
        // The caption hangs from the icon's frame, and the accessor makes the icon layer if
        // needed. With the icon ending at 105, the caption starts at 108.
        const CGRect icon = imageLayer()->frame();
        textLayer_ = alloc<CATextLayer>();
        textLayer_->setString(kXWFloatingCornerCaption);
        textLayer_->setFontSize(12);
        textLayer_->setForegroundColor(UIColor::whiteColor().CGColor());
        // A text layer draws at scale 1 by default, which would look blurred on a denser screen.
        textLayer_->setContentsScale(UIScreen::mainScreen()->scale());
        textLayer_->setFrame(
            CGRectMake(icon.origin.x, CGRectGetMaxY(icon) + 3, icon.size.width, 20));
    }
    return textLayer_;
}

const Ref<CABasicAnimation>& XWFloatingWindowContentView::imageLayerScaleAnim() {
    if (!imageLayerScaleAnim_) {
        imageLayerScaleAnim_ = CABasicAnimation::animationWithKeyPath("transform.scale");
        imageLayerScaleAnim_->setToValue(1.2);
        imageLayerScaleAnim_->setDuration(0.1);
        imageLayerScaleAnim_->setRepeatCount(1);
        // The icon stays enlarged while the bubble is in the zone.
        imageLayerScaleAnim_->setRemovedOnCompletion(false);
        imageLayerScaleAnim_->setFillMode(kCAFillModeForwards);
    }
    return imageLayerScaleAnim_;
}

// Swaps in the larger path and enlarges the icon. Because the animation is added under a fixed
// key, a repeated call replaces it instead of stacking another.
void XWFloatingWindowContentView::spreadAnimation() {
    if (PF_REQUIRE_MAIN("XWFloatingWindowContentView.spreadAnimation")) return;
    shapeLayer()->setPath(spreadPath()->CGPath());
    imageLayer()->addAnimation(imageLayerScaleAnim(), kXWFloatingCornerScaleKey);
}

// Can be called repeatedly, as the drag does on each move outside the zone: the same path is set
// again, and removing an absent animation does nothing.
void XWFloatingWindowContentView::cancelSpreadAnimation() {
    if (PF_REQUIRE_MAIN("XWFloatingWindowContentView.cancelSpreadAnimation")) return;
    shapeLayer()->setPath(originPath()->CGPath());
    imageLayer()->removeAnimationForKey(kXWFloatingCornerScaleKey);
}

void XWFloatingWindowContentView::setDiscColor(const UIColor& color) {
    shapeLayer()->setFillColor(color.CGColor());
}
