#pragma once
// What a navigation controller's push or pop runs on: the context handed to
// the animator (the delegate's, or the default slide) and the default
// slide itself. The container view is the wrapper the controllers' views
// live in; the "to" view is already in it when the animator starts.
#include <functional>

#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIViewControllerTransitioning.h"

enum class UINavigationControllerOperation : int64_t;
class UINavigationController;

class UINavigationTransitionContext : public NSObject, public UIViewControllerContextTransitioning {
    PF_CLASS(UINavigationTransitionContext, NSObject)
  public:
    Ref<UIViewController> from, to;
    Ref<UIView> fromView, toView;
    Ref<UIView> container;
    CGRect fromFrame = CGRectZero;  // where the "from" view starts
    CGRect toFrame = CGRectZero;    // where the "to" view ends
    bool animated = false;
    bool interactive = false;
    bool cancelled = false;
    // Runs once, at the first completeTransition.
    std::function<void(bool)> onComplete;

    Ref<UIView> containerView() const override { return container; }
    Ref<UIViewController> viewControllerForKey(const std::string& key) const override;
    Ref<UIView> viewForKey(const std::string& key) const override;
    CGRect initialFrameForViewController(const Ref<UIViewController>& vc) const override;
    CGRect finalFrameForViewController(const Ref<UIViewController>& vc) const override;
    void completeTransition(bool didComplete) override;
    bool transitionWasCancelled() const override { return cancelled; }
    bool isAnimated() const override { return animated; }
    bool isInteractive() const override { return interactive; }
    void finishInteractiveTransition() override { cancelled = false; }
    void cancelInteractiveTransition() override { cancelled = true; }
};

// The default push and pop: the new view slides in from the right over the
// old one, which moves a third of the width left; a pop reverses it. An
// interactive slide runs linearly so the views keep pace with the finger.
class UINavigationSlideAnimator : public NSObject, public UIViewControllerAnimatedTransitioning {
    PF_CLASS(UINavigationSlideAnimator, NSObject)
  public:
    void initWithOperation(UINavigationControllerOperation operation);
    double transitionDuration(const Ref<UIViewControllerContextTransitioning>&) const override;
    void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) override;

  private:
    bool push_ = true;
};

// The delegate of the edge pan: it begins only where a pop could start.
class UINavigationInteractivePopGate : public NSObject, public UIGestureRecognizerDelegate {
    PF_CLASS(UINavigationInteractivePopGate, NSObject)
  public:
    Weak<UINavigationController> navigationController;
    std::optional<bool> gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
};
