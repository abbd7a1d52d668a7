#pragma once
// The push and pop of the floating window's page, handed out by the bubble
// as its navigation controller's delegate:
//   - push (1): the page grows out of the bubble's square behind a
//     widening rounded mask over its snapshot, complete after 0.2 s;
//   - pop (2), by a tap: the page's snapshot shrinks into a 60-point
//     square at the bubble; the transition completes at once and the
//     snapshot is kept for the next push;
//   - pop driven by a pan: the page slides right by the screen width in
//     0.3 s (the pan's end shrinks it into the bubble).
// The duration reported to the platform is 1 s; the steps above set the
// real timing.
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIViewControllerTransitioning.h"

class XWFloatingAnimator : public NSObject, public UIViewControllerAnimatedTransitioning {
    PF_CLASS(XWFloatingAnimator, NSObject)
  public:
    double transitionDuration(
        const Ref<UIViewControllerContextTransitioning>& context) const override;
    void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) override;

    bool isInteractive() const { return isInteractive_; }
    void setIsInteractive(bool interactive) { isInteractive_ = interactive; }
    int64_t operation() const { return operation_; }
    void setOperation(int64_t operation) { operation_ = operation; }
    // The bubble's frame origin (its top-left corner).
    CGPoint currentFloatingCenter() const { return currentFloatingCenter_; }
    void setCurrentFloatingCenter(CGPoint point) { currentFloatingCenter_ = point; }

    // The page snapshot of the last tap pop, shown by every later push.
    static UIImageRef keptPopSnapshot();
    // Forgets it: it shows the page, which may hold the user's data, so the
    // bubble's removal and signing out drop it.
    static void dropKeptPopSnapshot();

  private:
    void push(const Ref<UIViewControllerContextTransitioning>& context);
    void pop(const Ref<UIViewControllerContextTransitioning>& context);
    void interactivePop(const Ref<UIViewControllerContextTransitioning>& context);

    bool isInteractive_ = false;
    int64_t operation_ = 0;
    CGPoint currentFloatingCenter_{};
};
