#pragma once
// A stack of controllers, the top one showing under a navigation bar.
//
// Every stack change (push, pop, popTo, popToRoot, setViewControllers) takes
// effect in the stack at once; what shows follows on the next main-queue
// turn, in one transition from the controller showing to the top of the
// stack then, so several changes in one turn make one transition, and
// nothing of a pushed controller's view loads inside the call that pushed
// it. A transition runs: the new top's view loads (viewDidLoad), the
// delegate's willShow, old.willDisappear, new.willAppear, the 0.35 s slide
// when animated, old.didDisappear, new.didAppear, the delegate's didShow.
// Controllers taken off the stack are held until then and released after.
//
// Views, named as the tree walkers expect: the controller's view is a
// UILayoutContainerView holding a UINavigationTransitionView (which knows
// the controller it shows) with a UIViewControllerWrapperView around the
// top controller's view, and the UINavigationBar above it. The content
// starts below an opaque visible bar (status bar + 44) unless the
// controller extends its layout under opaque bars; otherwise at 0. It
// reaches the bottom of the screen.
#include <functional>
#include <optional>
#include <vector>

#include "UIKit/UIViewController.h"
#include "UIKit/UIViewControllerTransitioning.h"

class UINavigationBar;
class UINavigationController;
class UIGestureRecognizer;
class UIPanGestureRecognizer;
class UIPercentDrivenInteractiveTransition;

enum class UINavigationControllerOperation : int64_t { None = 0, Push = 1, Pop = 2 };

// Every method is optional.
class UINavigationControllerDelegate {
  public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void willShowViewController(UINavigationController& navigationController,
                                        const Ref<UIViewController>& viewController,
                                        bool animated) {}
    virtual void didShowViewController(UINavigationController& navigationController,
                                       const Ref<UIViewController>& viewController, bool animated) {
    }
    // The animator of an animated push or pop; nullptr keeps the default
    // slide.
    virtual Ref<UIViewControllerAnimatedTransitioning> animationControllerForOperation(
        UINavigationController& navigationController, UINavigationControllerOperation operation,
        const Ref<UIViewController>& fromViewController,
        const Ref<UIViewController>& toViewController) {
        return nullptr;
    }
    // Asked when animationControllerForOperation answered an animator: an
    // interaction that drives it by hand, or nullptr to let it play.
    virtual Ref<UIViewControllerInteractiveTransitioning>
    interactionControllerForAnimationController(
        UINavigationController& navigationController,
        const Ref<UIViewControllerAnimatedTransitioning>& animationController) {
        return nullptr;
    }
};

class UINavigationController : public UIViewController {
    PF_CLASS(UINavigationController, UIViewController)
  public:
    UINavigationController();
    ~UINavigationController() override;

    void initWithRootViewController(const Ref<UIViewController>& root);

    // ---- Stack ----
    const std::vector<Ref<UIViewController>>& viewControllers() const {
        return childViewControllers();
    }
    void setViewControllers(std::vector<Ref<UIViewController>> controllers, bool animated = false);
    Ref<UIViewController> topViewController() const;
    // The controller presented last over this one's screen, else the top.
    Ref<UIViewController> visibleViewController() const;
    // A controller already on a stack, or nullptr, is refused.
    virtual void pushViewController(const Ref<UIViewController>& controller, bool animated);
    // The removed controllers; the root is never popped.
    virtual Ref<UIViewController> popViewControllerAnimated(bool animated);
    virtual std::vector<Ref<UIViewController>> popToViewController(
        const Ref<UIViewController>& controller, bool animated);
    virtual std::vector<Ref<UIViewController>> popToRootViewControllerAnimated(bool animated);
    // Pops the top with `interaction` driving the transition (a finger):
    // the stack shrinks at once and grows back if the interaction cancels.
    // Refused (nullptr) at the root, while a transition runs or is due, or
    // without an interaction.
    Ref<UIViewController> popViewControllerInteractively(
        const Ref<UIPercentDrivenInteractiveTransition>& interaction);
    // A transition runs or is due on the next turn.
    bool isInTransition() const { return transitionRunning_ || transitionScheduled_; }
    // Whether an interactive pop could start now: more than one controller,
    // no transition, and on screen.
    bool canBeginInteractivePop() const;
    // Drives an interactive pop from a pan's state: it begins the pop,
    // follows translation.x / width, and on release finishes past half the
    // width or faster than 500 points per second rightwards, else cancels.
    // The edge pan uses it; other pans that pop (a kit's) may too.
    void followInteractivePopGesture(UIPanGestureRecognizer& pan);

    Ref<UITabBarItem> tabBarItem() override;

    // ---- Bar ----
    const Ref<UINavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // A pan from the left edge that pops the top with the default slide
    // following the finger.
    Ref<UIGestureRecognizer> interactivePopGestureRecognizer();
    // Told right before a controller starts to appear in this stack: at a
    // push or pop, when the top comes back after a cancelled interactive
    // pop, and when the stack first shows. Kits that adjust the bar per
    // controller listen here; observers are never removed.
    using WillShowObserver =
        std::function<void(UINavigationController&, const Ref<UIViewController>&, bool animated)>;
    void addWillShowObserver(WillShowObserver observer);

    const Weak<UINavigationControllerDelegate>& delegate() const { return delegate_; }
    void setDelegate(const Weak<UINavigationControllerDelegate>& delegate) { delegate_ = delegate; }

    // The frame the top controller's view gets, in this controller's view.
    CGRect contentFrameFor(const Ref<UIViewController>& controller);
    // The controller whose view shows now (the top once the transition ran).
    const Ref<UIViewController>& shownViewController() const { return shown_; }
    // Re-places the content (a setting that moves it changed).
    void contentLayoutChanged();

    void loadView() override;
    // A pushed controller that hides the bottom bar hides its tab bar.
    bool hidesBottomBarForTop() const;

  protected:
    std::vector<Ref<UIViewController>> childrenForAppearance() const override;
    void prepareChildrenForAppearance(bool isAppearing) override;

  private:
    // Removes and returns the controllers above `index`.
    std::vector<Ref<UIViewController>> truncate(size_t index, bool animated);
    void stackChanged(bool animated);
    void scheduleTransition(bool animated);
    void runTransition();
    // The transition's end: completed, or cancelled by its interaction.
    void transitionEnded(bool completed, bool animated);
    // After a cancel: the stack as it was when `from` showed.
    void restoreStack(const Ref<UIViewController>& from, const Ref<UIViewController>& to);
    void tellWillShow(const Ref<UIViewController>& controller, bool animated);
    void edgePanned(UIGestureRecognizer* recognizer);
    // Puts `controller`'s view in the wrapper (loading it).
    void install(const Ref<UIViewController>& controller);
    void syncBarItems();
    void layoutContent();
    void tellTabBar();

    Ref<UINavigationBar> bar_;
    Ref<UIView> transitionView_;
    Ref<UIView> wrapperView_;
    Ref<UIViewController> shown_;
    // Controllers taken off the stack, held until the transition ends.
    std::vector<Ref<UIViewController>> leaving_;
    // The two ends of the transition running now.
    Ref<UIViewController> transitionFrom_;
    Ref<UIViewController> transitionTo_;
    Weak<UINavigationControllerDelegate> delegate_;
    // The stack when the controller showing now went on screen.
    std::vector<Ref<UIViewController>> shownStack_;
    // The interaction of the next transition (an interactive pop).
    Ref<UIViewControllerInteractiveTransitioning> pendingInteraction_;
    Ref<UIGestureRecognizer> popGesture_;
    Ref<NSObject> popGestureDelegate_;
    // The interaction a pan drives now.
    Ref<UIPercentDrivenInteractiveTransition> gestureInteraction_;
    std::vector<WillShowObserver> willShowObservers_;
    bool barHidden_ = false;
    bool transitionScheduled_ = false;
    bool transitionRunning_ = false;
    bool pendingAnimated_ = false;
    bool appearanceForwarded_ = false;
};
