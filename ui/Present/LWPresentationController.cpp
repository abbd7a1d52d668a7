/*
 * Works out where the presented view belongs in its container and keeps a dimming cover behind it.
 * Both the frame and the cover's position are applied again at each layout pass, so the view
 * follows a change of the container's bounds. The cover is built once, for the layout or for the
 * animator that fades it, whichever asks first.
 */
#include "ui/Present/LWPresentationController.h"

#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

const Ref<UIView>& LWPresentationController::coverView() {
    if (!coverView_) {
        coverView_ = alloc<UIView>();
        coverView_->initWithFrame(containerView() ? containerView()->bounds() : CGRectZero);
        coverView_->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.2));
        auto tap = alloc<UITapGestureRecognizer>();
        tap->initWithTarget(std::static_pointer_cast<LWPresentationController>(shared_from_this()),
                            &LWPresentationController::coverViewClick);
        coverView_->addGestureRecognizer(tap);
    }
    return coverView_;
}

CGRect LWPresentationController::frameInContainerBounds(CGRect bounds) const {
    // In a container of 400 by 800, a panel of 300 by 200 gets the origin (50, 300), while a sheet
    // 300 high starts at y = 500 and takes the full width.
    if (popoverType_ == kLWPopoverCenter) {
        return CGRectMake(CGRectGetMidX(bounds) - presentedSize_.width * 0.5,
                          CGRectGetMidY(bounds) - presentedSize_.height * 0.5, presentedSize_.width,
                          presentedSize_.height);
    }
    return CGRectMake(0, bounds.size.height - presentedHeight_, bounds.size.width,
                      presentedHeight_);
}

CGRect LWPresentationController::frameOfPresentedViewInContainerView() const {
    return containerView() ? frameInContainerBounds(containerView()->bounds()) : CGRectZero;
}

void LWPresentationController::containerViewWillLayoutSubviews() {
    UIPresentationController::containerViewWillLayoutSubviews();
    const Ref<UIView>& container = containerView();
    if (!container) return;
    if (auto view = presentedView()) view->setFrame(frameInContainerBounds(container->bounds()));
    // Index 0 keeps the cover behind the presented view; in front, it would dim that view and take
    // its touches.
    container->insertSubviewAtIndex(coverView(), 0);
}

void LWPresentationController::coverViewClick() {
    if (auto presented = presentedViewController())
        presented->dismissViewControllerAnimated(true, nullptr);
}
