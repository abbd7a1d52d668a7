/*
 * Carries out the bubble's page transitions by one of three routes, chosen from the operation and
 * the interactive flag that the caller sets beforehand. Each route puts the destination view into
 * the container and ends by completing the context, at once or after a delay. A tap pop stores its
 * snapshot in a slot of the current runtime, where a later push finds it, even though each
 * transition may have its own animator. The push and the tap pop always bring the bubble back to
 * full alpha, the pan-driven pop only if it wasn't cancelled.
 */
#include "ui/FloatingWindow/XWFloatingAnimator.h"

#include "Core/Runtime.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "ui/FloatingWindow/XWFloatingAnimationView.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

namespace {

struct KeptPopSnapshot {
    UIImageRef image;
};

// Returns a reference into the slot, so callers read, replace and clear the same stored image
// through it.
UIImageRef& keptSnapshot() {
    return platform::Runtime::current().slot<KeptPopSnapshot>().image;
}

CGFloat animatorScreenWidth() {
    return UIScreen::mainScreen()->bounds().size.width;
}

// The bubble is fully visible again once the page has gone into it.
void showBubble() {
    if (auto bubble = XWFloatingWindowView::sharedBubble()) bubble->setAlpha(1);
}

}  // namespace

UIImageRef XWFloatingAnimator::keptPopSnapshot() {
    return keptSnapshot();
}

void XWFloatingAnimator::dropKeptPopSnapshot() {
    keptSnapshot() = nullptr;
}

double XWFloatingAnimator::transitionDuration(
    const Ref<UIViewControllerContextTransitioning>&) const {
    return 1.0;
}

void XWFloatingAnimator::animateTransition(
    const Ref<UIViewControllerContextTransitioning>& context) {
    // The interactive flag counts only when the operation isn't 1, so a push never takes the
    // pan-driven route.
    if (operation_ == 1)
        push(context);
    else if (isInteractive_)
        interactivePop(context);
    else
        pop(context);
}

void XWFloatingAnimator::push(const Ref<UIViewControllerContextTransitioning>& context) {
    const Ref<UIView> container = context->containerView();
    const Ref<UIView> toView = context->viewForKey(UITransitionContextToViewKey);
    container->addSubview(toView);

    auto snapshotView = alloc<XWFloatingAnimationView>();
    snapshotView->initWithFrame(toView->bounds());
    const UIImageRef fresh = XWFloatingAnimationView::snapshotOf(toView);
    const UIImageRef kept = keptSnapshot();
    // The kept image wins, so the page grows back looking as it did when a tap last closed it. The
    // fresh one serves when nothing is kept.
    snapshotView->setScreenImage(kept ? kept : fresh);
    toView->setHidden(true);
    container->addSubview(snapshotView);

    // The square grows with the screen: 58 points at width 375, about 64 at width 414.
    const CGFloat side = 58 * animatorScreenWidth() / 375;
    snapshotView->startAnimatingWithView(
        toView, CGRectMake(currentFloatingCenter_.x, currentFloatingCenter_.y, side, side),
        toView->frame());
    // The delegate hid the bubble as the push began, and the page's own
    // appearance (which shows it) may come before that: show it again once
    // the page is in place, so the page can always be left with a tap.
    Dispatch::after(kXWFloatingMaskDuration, [context] {
        context->completeTransition(true);
        showBubble();
    });
}

void XWFloatingAnimator::pop(const Ref<UIViewControllerContextTransitioning>& context) {
    const Ref<UIView> container = context->containerView();
    const Ref<UIView> toView = context->viewForKey(UITransitionContextToViewKey);
    const Ref<UIView> fromView = context->viewForKey(UITransitionContextFromViewKey);
    container->addSubview(toView);
    container->bringSubviewToFront(fromView);

    auto snapshotView = alloc<XWFloatingAnimationView>();
    snapshotView->initWithFrame(fromView->bounds());
    // This must come before the frame is collapsed below, because snapshotOf returns null for a
    // view without size.
    keptSnapshot() = XWFloatingAnimationView::snapshotOf(fromView);
    snapshotView->setScreenImage(keptSnapshot());

    // Saved before the collapse, as the mask has to start from the page's full frame.
    const CGRect from = fromView->frame();
    fromView->setFrame(CGRectZero);
    container->addSubview(snapshotView);
    // The bubble's square here is 60 points on every screen.
    snapshotView->startAnimatingWithView(
        fromView, from, CGRectMake(currentFloatingCenter_.x, currentFloatingCenter_.y, 60, 60));
    // The context completes while the mask is still shrinking; the snapshot view removes itself
    // when its own animation stops.
    context->completeTransition(!context->transitionWasCancelled());
    showBubble();
}

void XWFloatingAnimator::interactivePop(const Ref<UIViewControllerContextTransitioning>& context) {
    const Ref<UIView> container = context->containerView();
    const Ref<UIView> toView = context->viewForKey(UITransitionContextToViewKey);
    const Ref<UIView> fromView = context->viewForKey(UITransitionContextFromViewKey);
    container->addSubview(toView);
    container->bringSubviewToFront(fromView);
    const CGFloat width = animatorScreenWidth();
    UIView::animateWithDuration(
        0.3,
        [fromView, width] {
            CGRect frame = fromView->frame();
            frame.origin.x += width;
            fromView->setFrame(frame);
        },
        [context](bool) {
            // Read only when the slide has ended, because the pan can still be cancelled while the
            // page is moving.
            const bool completed = !context->transitionWasCancelled();
            context->completeTransition(completed);
            if (completed) showBubble();
        });
}
