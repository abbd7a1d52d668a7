#pragma once
// The pan that pops the floating window's page back into the bubble after
// a tap on the bubble pushed it. The page slides right with the finger;
// let go at half the screen width or beyond, the pop completes, the page's
// snapshot shrinks into the bubble's place and the navigation controller
// gets no delegate until the next tap; let go earlier, the page slides
// back.
//
// The pan recogniser lives on the page's view and calls this object only
// while it lives (targets are held weakly); detach() takes it off the view
// when a newer transition replaces this one, so a stale pan never pops.
#include "UIKit/UIPercentDrivenInteractiveTransition.h"

class UINavigationController;
class UIPanGestureRecognizer;
class UIViewController;

class XWInteractiveTransition : public UIPercentDrivenInteractiveTransition {
    PF_CLASS(XWInteractiveTransition, UIPercentDrivenInteractiveTransition)
  public:
    ~XWInteractiveTransition() override;

    // Remembers the page (weakly) and puts the pan on its view.
    void transitionToViewController(const Ref<UIViewController>& viewController);
    void panAction(UIPanGestureRecognizer* pan);
    // Takes the pan off the page's view.
    void detach();

    bool isInteractive() const { return isInteractive_; }
    void setIsInteractive(bool interactive) { isInteractive_ = interactive; }
    // The bubble's frame origin when the page was pushed back.
    CGPoint curPoint() const { return curPoint_; }
    void setCurPoint(CGPoint point) { curPoint_ = point; }
    bool shouldComplete() const { return shouldComplete_; }
    double transitionX() const { return transitionX_; }
    const Weak<UIPanGestureRecognizer>& pan() const { return pan_; }

  private:
    void began();
    void ended();

    Weak<UIViewController> presentedViewController_;
    bool shouldComplete_ = false;
    double transitionX_ = 0;
    bool isInteractive_ = false;
    CGPoint curPoint_{};
    Weak<UIPanGestureRecognizer> pan_;
    // The navigation controller this pan popped; only a pan that started a
    // pop drives, finishes or cancels anything.
    Weak<UINavigationController> popping_;
};
