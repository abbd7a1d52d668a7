/*
 * Turns a pan on a page's view into an interactive pop. Its start pops the page, its moves feed
 * the transition a share of the screen width, and its end finishes or cancels the pop. Page,
 * recogniser and navigation controller are held weakly; popping_ also marks that a pop is under
 * way, and without it moves and ends drive nothing. transitionToViewController must come first,
 * since it installs the pan.
 */
#include "ui/FloatingWindow/XWInteractiveTransition.h"

#include "Foundation/NSLog.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "ui/FloatingWindow/XWFloatingAnimationView.h"

XWInteractiveTransition::~XWInteractiveTransition() {
    NSLog("%s +++ %s", "XWInteractiveTransition", "-[XWInteractiveTransition dealloc]");
    detach();
}

void XWInteractiveTransition::transitionToViewController(
    const Ref<UIViewController>& viewController) {
    if (!viewController) return;
    // Dropping the earlier pan first keeps a repeated call from leaving two on the pages.
    detach();
    presentedViewController_ = viewController;
    const Ref<UIView> view = viewController->view();
    view->setUserInteractionEnabled(true);
    auto pan = alloc<UIPanGestureRecognizer>();
    // shared_from_this needs the object to be owned by a shared pointer already, so this can't run
    // from a constructor.
    pan->initWithTarget(std::static_pointer_cast<XWInteractiveTransition>(shared_from_this()),
                        &XWInteractiveTransition::panAction);
    view->addGestureRecognizer(pan);
    pan_ = pan;
}

void XWInteractiveTransition::detach() {
    if (auto pan = pan_.lock())
        if (auto view = pan->view()) view->removeGestureRecognizer(pan);
    pan_.reset();
}

void XWInteractiveTransition::panAction(UIPanGestureRecognizer* pan) {
    switch (pan->state()) {
        case UIGestureRecognizerState::Began:
            began();
            break;
        case UIGestureRecognizerState::Changed: {
            const auto page = presentedViewController_.lock();
            if (!page || popping_.expired()) break;
            const double t = pan->translationInView(page->view()).x;
            const double p = t / UIScreen::mainScreen()->bounds().size.width;
            // Both values are rewritten on every move, so dragging back below half turns a
            // completion into a cancel. On a 375-point screen, 150 gives 0.4 and cancels, 187.5
            // gives 0.5 and completes.
            transitionX_ = t;
            shouldComplete_ = p >= 0.5;
            updateInteractiveTransition(p);
            break;
        }
        case UIGestureRecognizerState::Ended:
        case UIGestureRecognizerState::Cancelled:
            ended();
            break;
        default:
            break;
    }
}

void XWInteractiveTransition::began() {
    const auto page = presentedViewController_.lock();
    const auto nav = page ? page->navigationController() : nullptr;
    // A page that is not on a navigation stack has nothing to pop.
    if (!nav) return;
    // State is set before the pop, so anything the pop asks while starting finds it ready.
    // Clearing the last pan's result makes a pan that ends without moving cancel.
    isInteractive_ = true;
    shouldComplete_ = false;
    transitionX_ = 0;
    popping_ = nav;
    nav->popViewControllerAnimated(true);
}

void XWInteractiveTransition::ended() {
    const auto nav = popping_.lock();
    popping_.reset();
    const auto page = presentedViewController_.lock();
    if (nav && page) {
        if (shouldComplete_) {
            const Ref<UIView> view = page->view();
            auto snapshotView = alloc<XWFloatingAnimationView>();
            snapshotView->initWithFrame(view->bounds());
            snapshotView->setScreenImage(XWFloatingAnimationView::snapshotOf(view));
            // Snapshot and frame must be read before the page collapses to zero. The snapshot then
            // starts where the finger left the page: released at 200, a 375-wide page shrinks from
            // x = 200 to 60 × 60 at curPoint_.
            const CGRect frame = view->frame();
            view->setFrame(CGRectZero);
            if (auto superview = view->superview()) superview->addSubview(snapshotView);
            snapshotView->startAnimatingWithView(
                view, CGRectMake(transitionX_, 0, frame.size.width, frame.size.height),
                CGRectMake(curPoint_.x, curPoint_.y, 60, 60));
            finishInteractiveTransition();
            // Pushes and pops get the system's slide until the bubble is
            // tapped again.
            nav->setDelegate({});
        } else {
            cancelInteractiveTransition();
        }
    }
    isInteractive_ = false;
}
