/*
 * Slides the views of a push or pop and reports how it ended. The context holds the two
 * controllers, their views and frames; the animator reads them from it, moves the views inside the
 * container and finishes through completeTransition, which passes the outcome to onComplete. A
 * cancel set on the context while the slide runs is read back through transitionWasCancelled when
 * the animation ends. The gate is separate: it asks the navigation controller whether the edge pan
 * may begin.
 */
#include "UIKit/UINavigationTransition.h"

#include "UIKit/UIBarDefaults.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIView.h"

Ref<UIViewController> UINavigationTransitionContext::viewControllerForKey(
    const std::string& key) const {
    if (key == UITransitionContextFromViewControllerKey) return from;
    if (key == UITransitionContextToViewControllerKey) return to;
    return nullptr;
}

Ref<UIView> UINavigationTransitionContext::viewForKey(const std::string& key) const {
    if (key == UITransitionContextFromViewKey) return fromView;
    if (key == UITransitionContextToViewKey) return toView;
    return nullptr;
}

CGRect UINavigationTransitionContext::initialFrameForViewController(
    const Ref<UIViewController>& vc) const {
    // The null test comes first, so a null argument gives CGRectZero even when `from` is null too.
    return vc && vc == from ? fromFrame : CGRectZero;
}

CGRect UINavigationTransitionContext::finalFrameForViewController(
    const Ref<UIViewController>& vc) const {
    return vc && vc == to ? toFrame : CGRectZero;
}

void UINavigationTransitionContext::completeTransition(bool didComplete) {
    cancelled = !didComplete;
    // Moved out before the call, so a second completeTransition, even one made inside the
    // callback, finds nothing to run.
    auto done = std::move(onComplete);
    onComplete = nullptr;
    if (done) done(didComplete);
}

void UINavigationSlideAnimator::initWithOperation(UINavigationControllerOperation operation) {
    push_ = operation != UINavigationControllerOperation::Pop;
}

double UINavigationSlideAnimator::transitionDuration(
    const Ref<UIViewControllerContextTransitioning>&) const {
    return platform::uikit::kNavigationTransitionDuration;
}

void UINavigationSlideAnimator::animateTransition(
    const Ref<UIViewControllerContextTransitioning>& context) {
    const Ref<UIView> container = context->containerView();
    const Ref<UIViewController> toVC =
        context->viewControllerForKey(UITransitionContextToViewControllerKey);
    const Ref<UIViewController> fromVC =
        context->viewControllerForKey(UITransitionContextFromViewControllerKey);
    const Ref<UIView> toView = context->viewForKey(UITransitionContextToViewKey);
    const Ref<UIView> fromView = context->viewForKey(UITransitionContextFromViewKey);
    if (!container || !toView || !fromView) {
        // With a view missing there is nothing to slide, but the context must still be completed
        // or onComplete would not run.
        context->completeTransition(!context->transitionWasCancelled());
        return;
    }
    if (toView->superview() != container) container->addSubview(toView);
    // A pop slides the old top away over the one below.
    container->bringSubviewToFront(push_ ? toView : fromView);

    // The start position is set without animation, so only the way to toFrame is animated. In a
    // container 390 wide with toFrame at x 0, a push starts the new view at 390 and a pop starts
    // it at -130.
    const CGRect toFrame = context->finalFrameForViewController(toVC);
    const CGRect fromFrame = context->initialFrameForViewController(fromVC);
    const CGFloat w = container->bounds().size.width;
    const bool push = push_;
    UIView::performWithoutAnimation(
        [&] { toView->setFrame(CGRectOffset(toFrame, push ? w : -w / 3, 0)); });
    const auto curve = context->isInteractive() ? UIViewAnimationOptionCurveLinear
                                                : UIViewAnimationOptionCurveEaseInOut;
    UIView::animateWithDuration(
        transitionDuration(context), 0, curve,
        [&] {
            toView->setFrame(toFrame);
            fromView->setFrame(CGRectOffset(fromFrame, push ? -w / 3 : w, 0));
        },
        [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
}

std::optional<bool> UINavigationInteractivePopGate::gestureRecognizerShouldBegin(
    UIGestureRecognizer&) {
    const auto nav = navigationController.lock();
    // A controller that is gone answers false, so the pan does not begin.
    return nav && nav->canBeginInteractivePop();
}
