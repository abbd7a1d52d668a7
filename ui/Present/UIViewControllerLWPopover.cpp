/*
 * Presents a controller as a bottom sheet or a centred panel by giving it a new LWPopoverAnimator.
 * Both functions create the animator, attach it to the presenter, fill in its measure and only
 * then present. A presenter keeps one animator at a time, so its next presentation replaces the
 * stored one.
 */
#include "ui/Present/UIViewControllerLWPopover.h"

#include "Core/MainThreadChecker.h"
#include "Core/Associated.h"
#include "UIKit/UIViewController.h"

namespace {
const AssociatedKey<Ref<LWPopoverAnimator>> kPopoverAnimatorKey;

void presentWith(const Ref<UIViewController>& controller, const Ref<LWPopoverAnimator>& animator) {
    // The custom style is what makes UIKit ask the transitioning delegate for a presentation
    // controller.
    controller->setModalPresentationStyle(UIModalPresentationStyle::Custom);
    controller->setTransitioningDelegate(animator);
}
}  // namespace

Ref<LWPopoverAnimator> popoverAnimator(const UIViewController& controller) {
    return kPopoverAnimatorKey.get(controller);
}

void setPopoverAnimator(UIViewController& controller, const Ref<LWPopoverAnimator>& animator) {
    kPopoverAnimatorKey.set(controller, animator);
}

void lw_bottomPresentController(UIViewController& presenter,
                                const Ref<UIViewController>& controller, double presentedHeight,
                                LWPopoverAnimator::CompleteHandle completeHandle) {
    // A failed thread check or a null controller ends the call before anything is changed, and the
    // block is not called.
    if (PF_REQUIRE_MAIN("lw_bottomPresentController") || !controller) return;
    auto animator =
        LWPopoverAnimator::popoverAnimatorWithStyle(kLWPopoverBottom, std::move(completeHandle));
    // Keeps the animator alive after this function returns, because UIKit holds a transitioning
    // delegate only weakly.
    setPopoverAnimator(presenter, animator);
    presentWith(controller, animator);
    // Must come before the presentation starts, as the height is copied when the presentation
    // controller is created.
    animator->setBottomViewHeight(presentedHeight);
    presenter.presentViewController(controller, true, nullptr);
}

void lw_centerPresentController(UIViewController& presenter,
                                const Ref<UIViewController>& controller, CGSize presentedSize,
                                LWPopoverAnimator::CompleteHandle completeHandle) {
    if (PF_REQUIRE_MAIN("lw_centerPresentController") || !controller) return;
    auto animator =
        LWPopoverAnimator::popoverAnimatorWithStyle(kLWPopoverCenter, std::move(completeHandle));
    setPopoverAnimator(presenter, animator);
    // The size is subject to the same rule as the sheet's height: set later, it would not reach
    // the panel's frame.
    animator->setCenterViewSize(presentedSize);
    presentWith(controller, animator);
    presenter.presentViewController(controller, true, nullptr);
}
