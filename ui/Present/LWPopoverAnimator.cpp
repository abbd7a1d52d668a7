/*
 * Acts as transitioning delegate and animator for a presented controller. The delegate methods
 * create the presentation controller, record the direction in isPresented_ and return this same
 * object as the animator; animateTransition then picks the animation from that flag. Keeping the
 * presentation controller lets both directions fade the same cover. Both animations report
 * completion through the context, even when there is no view to move.
 */
#include "ui/Present/LWPopoverAnimator.h"

#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

Ref<LWPopoverAnimator> LWPopoverAnimator::popoverAnimatorWithStyle(uint64_t style,
                                                                   CompleteHandle completeHandle) {
    auto animator = alloc<LWPopoverAnimator>();
    animator->setPopoverType(style);
    animator->setCompleteHandle(std::move(completeHandle));
    return animator;
}

// Shares ownership of this object with the caller, so it works only on an instance that a Ref
// already holds.
Ref<LWPopoverAnimator> LWPopoverAnimator::strongSelf() {
    return std::static_pointer_cast<LWPopoverAnimator>(shared_from_this());
}

Ref<UIPresentationController> LWPopoverAnimator::presentationControllerForPresentedViewController(
    const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
    const Ref<UIViewController>&) {
    auto controller = alloc<LWPresentationController>();
    controller->initWithPresentedViewController(presented, presenting);
    controller->setPopoverType(popoverType_);
    // The measures are copied here, so a height or size set on the animator later does not reach
    // this controller. Only the one that fits the style is passed on.
    if (popoverType_ == kLWPopoverCenter)
        controller->setPresentedSize(presentedSize_);
    else
        controller->setPresentedHeight(presentedHeight_);
    presentationController_ = controller;
    return controller;
}

Ref<UIViewControllerAnimatedTransitioning>
LWPopoverAnimator::animationControllerForPresentedController(const Ref<UIViewController>&,
                                                             const Ref<UIViewController>&,
                                                             const Ref<UIViewController>&) {
    // Recorded before the animator is returned, because animateTransition has nothing else to tell
    // the direction by.
    isPresented_ = true;
    if (completeHandle_) completeHandle_(true);
    return strongSelf();
}

Ref<UIViewControllerAnimatedTransitioning>
LWPopoverAnimator::animationControllerForDismissedController(const Ref<UIViewController>&) {
    isPresented_ = false;
    if (completeHandle_) completeHandle_(false);
    return strongSelf();
}

double LWPopoverAnimator::transitionDuration(
    const Ref<UIViewControllerContextTransitioning>&) const {
    return kDuration;
}

void LWPopoverAnimator::animateTransition(
    const Ref<UIViewControllerContextTransitioning>& context) {
    if (isPresented_)
        animationForPresentedView(context);
    else
        animationForDismissedView(context);
}

void LWPopoverAnimator::animationForPresentedView(
    const Ref<UIViewControllerContextTransitioning>& context) {
    const Ref<UIView> container = context->containerView();
    const Ref<UIView> view = context->viewForKey(UITransitionContextToViewKey);
    // With nothing to animate the transition is still completed; otherwise it would stay open.
    if (!container || !view) {
        context->completeTransition(true);
        return;
    }
    container->addSubview(view);
    Ref<UIView> cover = presentationController_ ? presentationController_->coverView() : nullptr;
    // The starting values are set outside the animation block, so they apply at once and the block
    // animates away from them.
    if (cover) cover->setAlpha(0);
    auto layer = container->layer();
    layer->setShadowColor(UIColor::blackColor().CGColor());
    layer->setShadowOffset(CGSizeMake(0, 5));
    layer->setShadowOpacity(0.5);
    layer->setShadowRadius(10);

    const bool centred = popoverType_ == kLWPopoverCenter;
    if (centred) {
        view->setAlpha(0);
        // A panel 200 wide starts at 240 and shrinks to its size while it fades in.
        view->setTransform(CGAffineTransformMakeScale(1.2, 1.2));
    } else {
        // Starts the sheet lower by its own height: one 300 high begins 300 points down, just
        // under the container's bottom edge, and slides up.
        view->setTransform(CGAffineTransformMakeTranslation(0, presentedHeight_));
    }
    UIView::animateWithDuration(
        kDuration,
        [cover, view, centred] {
            if (cover) cover->setAlpha(1);
            if (centred) view->setAlpha(1);
            // Ends both styles, undoing the scale or the shift, so the view rests at its laid-out
            // frame.
            view->setTransform(CGAffineTransformIdentity);
        },
        [context](bool) { context->completeTransition(true); });
}

void LWPopoverAnimator::animationForDismissedView(
    const Ref<UIViewControllerContextTransitioning>& context) {
    // On dismissal the view that leaves is the "from" view, the one that was the "to" view on
    // presentation.
    const Ref<UIView> view = context->viewForKey(UITransitionContextFromViewKey);
    Ref<UIView> cover = presentationController_ ? presentationController_->coverView() : nullptr;
    const bool centred = popoverType_ == kLWPopoverCenter;
    // Copied into locals so that the blocks hold plain values and do not depend on this object.
    const double height = presentedHeight_;
    UIView::animateWithDuration(
        kDuration,
        [cover, view, centred, height] {
            if (cover) cover->setAlpha(0);
            // The cover fades even when there is no view to move.
            if (!view) return;
            if (centred)
                view->setAlpha(0);
            else
                view->setTransform(CGAffineTransformMakeTranslation(0, height));
        },
        [context, view](bool) {
            // The view leaves the container before the context is told that the transition is
            // over.
            if (view) view->removeFromSuperview();
            context->completeTransition(true);
        });
}
