#pragma once
// The parts a presentation is made of: the style a presented controller
// asks for, the context an animator works in, the animator itself and the
// delegate that may supply animators and a presentation controller. A
// delegate that answers nullptr leaves the default in place: full screen
// and custom slide up in 0.4 s, over full screen fades.
#include <string>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"

class UIView;
class UIViewController;
class UIPresentationController;

enum class UIModalPresentationStyle : int64_t {
    FullScreen = 0,
    PageSheet = 1,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
};

// Keys of viewControllerForKey / viewForKey.
inline const std::string UITransitionContextFromViewControllerKey =
    "UITransitionContextFromViewControllerKey";
inline const std::string UITransitionContextToViewControllerKey =
    "UITransitionContextToViewControllerKey";
inline const std::string UITransitionContextFromViewKey = "UITransitionContextFromViewKey";
inline const std::string UITransitionContextToViewKey = "UITransitionContextToViewKey";

// What an animator is handed. The animator puts the "to" view into the
// container (when presenting), animates, and calls completeTransition once.
class UIViewControllerContextTransitioning {
  public:
    virtual ~UIViewControllerContextTransitioning() = default;
    virtual Ref<UIView> containerView() const = 0;
    virtual Ref<UIViewController> viewControllerForKey(const std::string& key) const = 0;
    virtual Ref<UIView> viewForKey(const std::string& key) const = 0;
    virtual CGRect initialFrameForViewController(const Ref<UIViewController>& vc) const = 0;
    virtual CGRect finalFrameForViewController(const Ref<UIViewController>& vc) const = 0;
    virtual void completeTransition(bool didComplete) = 0;
    virtual bool transitionWasCancelled() const = 0;
    virtual bool isAnimated() const = 0;
    virtual bool isInteractive() const = 0;
    virtual void updateInteractiveTransition(double percentComplete) {}
    // An interaction says how it ends before the animator completes, so
    // transitionWasCancelled answers right inside the animator's completion.
    virtual void finishInteractiveTransition() {}
    virtual void cancelInteractiveTransition() {}
};

class UIViewControllerAnimatedTransitioning {
  public:
    virtual ~UIViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(
        const Ref<UIViewControllerContextTransitioning>& context) const = 0;
    virtual void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) = 0;
    virtual void animationEnded(bool transitionCompleted) {}
};

// Drives a transition's animator by hand (a finger) instead of the clock.
// The container hands over the animator it would otherwise run itself.
class UIViewControllerInteractiveTransitioning {
  public:
    virtual ~UIViewControllerInteractiveTransitioning() = default;
    virtual void startInteractiveTransition(
        const Ref<UIViewControllerContextTransitioning>& context,
        const Ref<UIViewControllerAnimatedTransitioning>& animator) = 0;
    // How fast what is left plays once the finger lets go (1 = as recorded).
    virtual double completionSpeed() const { return 1; }
};

class UIViewControllerTransitioningDelegate {
  public:
    virtual ~UIViewControllerTransitioningDelegate() = default;
    virtual Ref<UIViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) {
        return nullptr;
    }
    virtual Ref<UIViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        const Ref<UIViewController>& dismissed) {
        return nullptr;
    }
    // Asked for Custom presentations only.
    virtual Ref<UIPresentationController> presentationControllerForPresentedViewController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) {
        return nullptr;
    }
};
