/*
 * Shows a still picture of a page through a shape mask and animates that mask from one rounded
 * square to another. The calls go in order: the frame first, then the picture, then the start,
 * which also takes the real view to bring back. The finished animation stays on the mask until the
 * stop callback shows the real view again, detaches this one and drops the animation. One instance
 * serves one run, since the stopped flag is not reset.
 */
#include "ui/FloatingWindow/XWFloatingAnimationView.h"

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIScreen.h"

namespace {
// Both sides come from the height, so a 375×812 page gives an 812×812 square, wide enough to cover
// the page's full width.
Ref<UIBezierPath> maskSquare(CGRect rect, CGFloat radius) {
    return UIBezierPath::bezierPathWithRoundedRect(
        CGRectMake(rect.origin.x, rect.origin.y, rect.size.height, rect.size.height), radius);
}
}  // namespace

void XWFloatingAnimationView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    imageView_ = alloc<UIImageView>();
    imageView_->initWithFrame(bounds());
    addSubview(imageView_);
}

void XWFloatingAnimationView::setScreenImage(UIImageRef image) {
    screenImage_ = image;
    imageView_->setImage(std::move(image));
}

void XWFloatingAnimationView::startAnimatingWithView(const Ref<UIView>& view, CGRect from,
                                                     CGRect to) {
    if (PF_REQUIRE_MAIN("XWFloatingAnimationView.startAnimatingWithView")) return;
    theView_ = view;
    const CGFloat radius = 300 * UIScreen::mainScreen()->bounds().size.width / 375;
    shapeLayer_ = alloc<CAShapeLayer>();
    shapeLayer_->setPath(maskSquare(from, radius)->CGPath());
    shapeLayer_->setFillColor(UIColor::lightGrayColor().CGColor());
    imageView_->layer()->setMask(shapeLayer_);

    auto anim = CABasicAnimation::animationWithKeyPath("path");
    anim->setToValue(maskSquare(to, radius)->CGPath());
    anim->setDuration(kXWFloatingMaskDuration);
    anim->setDelegate(std::static_pointer_cast<XWFloatingAnimationView>(shared_from_this()));
    // The layer's own path remains the starting square. Without this fill mode and the next
    // setting the mask would jump back to it before the stop callback runs.
    anim->setFillMode(kCAFillModeForwards);
    anim->setRemovedOnCompletion(false);
    shapeLayer_->addAnimation(anim, kXWFloatingAnimationKey);
}

void XWFloatingAnimationView::animationDidStop(const Ref<CAAnimation>&, bool) {
    if (stopped_) return;
    stopped_ = true;
    // Detaching the view and dropping the animation may release the last references to it, so this
    // one keeps it alive until the method returns.
    const auto keep = shared_from_this();
    if (theView_) theView_->setHidden(false);
    theView_ = nullptr;
    removeFromSuperview();
    // The kept animation holds this view as its delegate: let it go, or the
    // two would keep each other alive.
    if (shapeLayer_) shapeLayer_->removeAnimationForKey(kXWFloatingAnimationKey);
}

UIImageRef XWFloatingAnimationView::snapshotOf(const Ref<UIView>& view) {
    // An empty view pushes no context, and the one below must not be taken.
    if (!view || view->bounds().size.width < 0.5 || view->bounds().size.height < 0.5)
        return nullptr;
    UIGraphicsBeginImageContext(view->bounds().size);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return nullptr;
    view->layer()->renderInContext(*context);
    const CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image ? UIImage::imageWithCGImage(image, 1) : nullptr;
}
