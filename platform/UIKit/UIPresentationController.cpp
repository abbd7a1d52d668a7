/*
 * Works out what a presentation shows and where: the view comes from the presented controller, the
 * frame from the container's bounds.
 */
#include "UIKit/UIPresentationController.h"

#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

UIPresentationController::~UIPresentationController() = default;

void UIPresentationController::initWithPresentedViewController(
    const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting) {
    presented_ = presented;
    presenting_ = presenting;
}

Ref<UIView> UIPresentationController::presentedView() const {
    // The weak reference is locked first, so the result is null once the presented controller is
    // gone.
    const auto presented = presented_.lock();
    return presented ? presented->view() : nullptr;
}

CGRect UIPresentationController::frameOfPresentedViewInContainerView() const {
    return containerView_ ? containerView_->bounds() : CGRectZero;
}
