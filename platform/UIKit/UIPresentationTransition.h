#pragma once
// The pieces of a modal transition that callers may reuse: the context an
// animator is handed, and the default animators (slide up for full screen
// and custom, fade for over full screen).
#include <functional>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIViewControllerTransitioning.h"

// The context one transition runs in. It calls `onComplete` once; a second
// completeTransition is ignored.
class UIPresentationTransitionContext : public NSObject,
                                        public UIViewControllerContextTransitioning {
    PF_CLASS(UIPresentationTransitionContext, NSObject)
  public:
    Ref<UIViewController> from, to;
    Ref<UIView> fromView, toView;
    Ref<UIView> container;
    // The presented controller's frame when it shows.
    Ref<UIViewController> presented;
    CGRect presentedFrame = CGRectZero;
    bool presenting = true;
    bool animated = false;
    bool cancelled = false;
    std::function<void(bool)> onComplete;

    Ref<UIView> containerView() const override { return container; }
    Ref<UIViewController> viewControllerForKey(const std::string& key) const override {
        if (key == UITransitionContextFromViewControllerKey) return from;
        if (key == UITransitionContextToViewControllerKey) return to;
        return nullptr;
    }
    Ref<UIView> viewForKey(const std::string& key) const override {
        if (key == UITransitionContextFromViewKey) return fromView;
        if (key == UITransitionContextToViewKey) return toView;
        return nullptr;
    }
    CGRect initialFrameForViewController(const Ref<UIViewController>& vc) const override {
        // Only the presented controller has a known frame before it moves:
        // on the way out, the one it shows at.
        return !presenting && vc == presented ? presentedFrame : CGRectZero;
    }
    CGRect finalFrameForViewController(const Ref<UIViewController>& vc) const override {
        return presenting && vc == presented ? presentedFrame : CGRectZero;
    }
    void completeTransition(bool didComplete) override {
        cancelled = !didComplete;
        auto done = std::move(onComplete);
        onComplete = nullptr;
        if (done) done(didComplete);
    }
    bool transitionWasCancelled() const override { return cancelled; }
    bool isAnimated() const override { return animated; }
    bool isInteractive() const override { return false; }
};

// Full screen and custom: the presented view slides up from below the
// container and back down.
class UISlideUpPresentationAnimator : public NSObject,
                                      public UIViewControllerAnimatedTransitioning {
    PF_CLASS(UISlideUpPresentationAnimator, NSObject)
  public:
    double transitionDuration(const Ref<UIViewControllerContextTransitioning>&) const override {
        return 0.4;
    }
    void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) override;
};

// Over full screen: the presented view fades in and out in place.
class UIFadePresentationAnimator : public NSObject, public UIViewControllerAnimatedTransitioning {
    PF_CLASS(UIFadePresentationAnimator, NSObject)
  public:
    double transitionDuration(const Ref<UIViewControllerContextTransitioning>&) const override {
        return 0.3;
    }
    void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) override;
};

// The animator a presentation of `style` uses when its transitioning
// delegate supplies none.
Ref<UIViewControllerAnimatedTransitioning> UIDefaultPresentationAnimator(
    UIModalPresentationStyle style);
