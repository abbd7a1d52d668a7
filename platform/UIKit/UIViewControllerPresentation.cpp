// Modal presentation of view controllers: the presented controller's view
// goes into a container view on top of the window, an animator moves it in
// and out, and the appearance callbacks run in this order —
//   present: B.viewDidLoad, A.willDisappear, B.willAppear, [animation],
//            A.didDisappear, B.didAppear, completion;
//   dismiss: B.willDisappear, A.willAppear, [animation], B.didDisappear,
//            A.didAppear, completion.
// The presenter (A) hears nothing when its view stays on screen (custom and
// over-full-screen styles).
#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIPresentationController.h"
#include "UIKit/UIPresentationTransition.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace {

// Carries a modal presentation from request to cleanup through one shared transition context. The
// public UIViewController methods hand over to a driver, which checks the request, links the two
// controllers, picks a presentation controller and an animator, and fills the context. An animator
// moves the views and then calls completeTransition on the context; that runs the onComplete
// closure, where views are removed, appearance calls are closed and flags are cleared. The links
// and the beingPresented_ and beingDismissed_ flags are the shared state, so a transition that is
// not completed blocks later ones on the same controllers.
constexpr double kSlideDuration = 0.4;
constexpr double kFadeDuration = 0.3;

// Whether the context moves a controller in (rather than out): the "to"
// controller is the presented one.
bool isPresenting(const UIViewControllerContextTransitioning& context) {
    // Direction is read from the link between the controllers, so presenting_ must be set before
    // the animator runs. With A presenting B, "to" is B and its presenter is A, the "from"
    // controller, giving true. On dismissal "to" is A, whose own presenter is not B, giving false.
    const auto to = context.viewControllerForKey(UITransitionContextToViewControllerKey);
    const auto from = context.viewControllerForKey(UITransitionContextFromViewControllerKey);
    return to && to->presentingViewController() == from;
}

}  // namespace

void UISlideUpPresentationAnimator::animateTransition(
    const Ref<UIViewControllerContextTransitioning>& context) {
    const Ref<UIView> container = context->containerView();
    // The travel distance is the container's full height. In a container 800 high, a final frame
    // at y = 0 starts at y = 800, and a dismissal moves the view from its present y to y + 800.
    const CGFloat h = container->bounds().size.height;
    if (isPresenting(*context)) {
        const Ref<UIView> to = context->viewForKey(UITransitionContextToViewKey);
        const CGRect final = context->finalFrameForViewController(
            context->viewControllerForKey(UITransitionContextToViewControllerKey));
        // The start position is set with animations off, so that a caller's surrounding animation
        // block does not animate the jump to below the screen.
        UIView::performWithoutAnimation([&] {
            container->addSubview(to);
            to->setFrame(CGRectOffset(final, 0, h));
        });
        // The completion holds the context by value because it runs after this method has
        // returned. The animations block captures locals by reference, so it must run before
        // animateWithDuration returns.
        UIView::animateWithDuration(
            kSlideDuration, 0, UIViewAnimationOptionCurveEaseInOut, [&] { to->setFrame(final); },
            [context](bool finished) { context->completeTransition(true); });
        return;
    }
    const Ref<UIView> from = context->viewForKey(UITransitionContextFromViewKey);
    UIView::animateWithDuration(
        kSlideDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] { from->setFrame(CGRectOffset(from->frame(), 0, h)); },
        [context](bool finished) { context->completeTransition(true); });
}
void UIFadePresentationAnimator::animateTransition(
    const Ref<UIViewControllerContextTransitioning>& context) {
    if (isPresenting(*context)) {
        const Ref<UIView> to = context->viewForKey(UITransitionContextToViewKey);
        // The final frame is set at once and only alpha is left to animate, so the view fades in
        // place. Alpha must be 0 before the animation starts, or there would be no change to show.
        UIView::performWithoutAnimation([&] {
            context->containerView()->addSubview(to);
            to->setFrame(context->finalFrameForViewController(
                context->viewControllerForKey(UITransitionContextToViewControllerKey)));
            to->setAlpha(0);
        });
        UIView::animateWithDuration(
            kFadeDuration, 0, UIViewAnimationOptionCurveEaseInOut, [&] { to->setAlpha(1); },
            [context](bool) { context->completeTransition(true); });
        return;
    }
    const Ref<UIView> from = context->viewForKey(UITransitionContextFromViewKey);
    UIView::animateWithDuration(
        kFadeDuration, 0, UIViewAnimationOptionCurveEaseInOut, [&] { from->setAlpha(0); },
        [context](bool) { context->completeTransition(true); });
}

Ref<UIViewControllerAnimatedTransitioning> UIDefaultPresentationAnimator(
    UIModalPresentationStyle style) {
    // The two styles that leave the presenter visible underneath get the fade; FullScreen,
    // PageSheet and Custom fall through to the slide.
    if (style == UIModalPresentationStyle::OverFullScreen ||
        style == UIModalPresentationStyle::OverCurrentContext)
        return alloc<UIFadePresentationAnimator>();
    return alloc<UISlideUpPresentationAnimator>();
}

// Runs presentations and dismissals with access to both controllers'
// private presentation state.
class UIPresentationDriver {
  public:
    static void present(UIViewController& source, const Ref<UIViewController>& vc, bool animated,
                        std::function<void()> completion) {
        if (!vc) return;
        // A controller has a single presenter and a single place in the tree. One that is already
        // presented, is a child of a container, or is the source itself is refused, because
        // linking it again would overwrite that relation. Like the other early returns here, this
        // one drops the completion uncalled.
        if (vc->presenting_.lock() || vc->parent_.lock() || vc.get() == &source) {
            NSLog("%s: cannot present a controller that is already shown",
                  source.description().c_str());
            return;
        }
        // Presentations stack from the window's root: the presenter is the
        // top of the chain above the source's outermost container.
        Ref<UIViewController> presenter = source.self();
        while (auto parent = presenter->parent_.lock()) presenter = parent;
        while (presenter->presented_) presenter = presenter->presented_;
        // The walk above can end on a controller that is still moving. If A is presenting B and A
        // is asked to present C, the walk reaches B, whose beingPresented_ is still set, and C is
        // refused.
        if (presenter->beingPresented_ || presenter->beingDismissed_) {
            NSLog("%s: a presentation is already in progress", presenter->description().c_str());
            return;
        }
        // viewIfLoaded is used so that the check does not itself load the presenter's view. The
        // window is needed below as the parent and the size of the container.
        const Ref<UIView> presenterView = presenter->viewIfLoaded();
        const Ref<UIWindow> window = presenterView ? presenterView->window() : nullptr;
        if (!window) {
            NSLog("%s: cannot present from a controller whose view is not in a window",
                  presenter->description().c_str());
            return;
        }

        // The links and the flag are set before the view loads, so code run by loading can already
        // see its presenter. The presenter holds the presented controller strongly and is held
        // weakly in return, which avoids an ownership cycle.
        presenter->presented_ = vc;
        vc->presenting_ = presenter;
        vc->beingPresented_ = true;
        vc->loadViewIfNeeded();

        const auto delegate = vc->transitioningDelegate_.lock();
        const UIModalPresentationStyle style = vc->presentationStyle_;
        Ref<UIPresentationController> pc;
        if (style == UIModalPresentationStyle::Custom && delegate)
            pc = delegate->presentationControllerForPresentedViewController(vc, presenter,
                                                                            source.self());
        // Reached for non-custom styles, and for Custom when there is no delegate or it answered
        // nullptr. Custom then gets the plain UIPresentationController, like the two "over"
        // styles.
        if (!pc) {
            if (style == UIModalPresentationStyle::FullScreen ||
                style == UIModalPresentationStyle::PageSheet)
                pc = alloc<UIFullScreenPresentationController>();
            else
                pc = alloc<UIPresentationController>();
            pc->initWithPresentedViewController(vc, presenter);
        }
        // Set here for a delegate's presentation controller as well, so both ends are right
        // however it was initialised.
        pc->presented_ = vc;
        pc->presenting_ = presenter;
        vc->presentationController_ = pc;

        auto container = alloc<UIView>();
        container->initWithFrame(window->bounds());
        container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                       UIViewAutoresizingFlexibleHeight);
        window->addSubview(container);
        pc->containerView_ = container;

        // Asked once and kept for the closure below, so the presenter's begin and end appearance
        // calls stay paired even if the answer changes during the animation.
        const bool removesPresenter = pc->shouldRemovePresentersView();
        if (removesPresenter) presenter->beginAppearanceTransition(false, animated);
        vc->beginAppearanceTransition(true, animated);
        // These hooks run once the container is in the window and before
        // frameOfPresentedViewInContainerView is read, so a presentation controller can prepare
        // its own views first.
        pc->presentationTransitionWillBegin();
        pc->containerViewWillLayoutSubviews();
        pc->containerViewDidLayoutSubviews();

        Ref<UIViewControllerAnimatedTransitioning> animator;
        if (animated) {
            // Unlike the presentation controller, the animator is asked of the delegate for every
            // style. Without animation it stays null and the delegate is not asked.
            if (delegate)
                animator = delegate->animationControllerForPresentedController(vc, presenter,
                                                                               source.self());
            if (!animator) animator = UIDefaultPresentationAnimator(style);
        }

        auto context = alloc<UIPresentationTransitionContext>();
        context->from = presenter;
        context->to = vc;
        // Left null when the presenter stays on screen, so an animator is not given a view it
        // should leave alone.
        context->fromView = removesPresenter ? presenterView : nullptr;
        context->toView = vc->view();
        context->container = container;
        context->presented = vc;
        context->presentedFrame = pc->frameOfPresentedViewInContainerView();
        context->presenting = true;
        context->animated = animated;
        // The captures keep both controllers, the presentation controller and the animator alive
        // until the transition ends. The context must not be captured here, since it stores this
        // closure and would then own itself.
        context->onComplete = [presenter, vc, pc, animator, removesPresenter,
                               completion = std::move(completion)](bool didComplete) {
            if (!didComplete) {
                // Undo: the presenter is shown again as if nothing happened.
                undoPresentation(*presenter, *vc, *pc, removesPresenter);
                if (animator) animator->animationEnded(false);
                return;
            }
            if (removesPresenter) {
                // The presenter's view leaves only after the animation, so it stays visible behind
                // the incoming view. Its superview is recorded first, because restorePresenterView
                // needs it to put the view back on dismissal.
                if (const auto& v = presenter->viewIfLoaded()) {
                    pc->presenterViewHome_ = v->superview();
                    v->removeFromSuperview();
                }
            }
            if (removesPresenter) presenter->endAppearanceTransition();
            vc->endAppearanceTransition();
            // Cleared after the appearance calls and before the completion, so the completion can
            // already dismiss this controller or present another one from it.
            vc->beingPresented_ = false;
            pc->presentationTransitionDidEnd(true);
            if (animator) animator->animationEnded(true);
            if (completion) completion();
        };

        if (animator) {
            animator->animateTransition(context);
            return;
        }
        // Without an animator nobody else adds the view to the container, so it is placed at its
        // final frame here and the same completion path runs at once.
        const Ref<UIView> view = vc->view();
        container->addSubview(view);
        view->setFrame(context->presentedFrame);
        context->completeTransition(true);
    }

    // `presenterAppears` is false when the presenter itself is on its way
    // out with the same dismissal: it stays hidden and hears nothing.
    static void dismiss(UIViewController& target, bool animated, std::function<void()> completion,
                        bool presenterAppears = true) {
        Ref<UIViewController> presenter;
        Ref<UIViewController> vc;
        // A controller that has presented something dismisses that; otherwise it dismisses itself.
        // With A, B and C stacked, B.dismiss and C.dismiss both remove C, while A.dismiss removes
        // B together with C. With neither link the call does nothing and the completion is not
        // called.
        if (target.presented_) {
            presenter = target.self();
            vc = target.presented_;
        } else if (auto p = target.presenting_.lock()) {
            presenter = p;
            vc = target.self();
        } else {
            return;
        }
        if (vc->beingPresented_ || vc->beingDismissed_) {
            NSLog("%s: cannot dismiss while a transition is in progress",
                  vc->description().c_str());
            return;
        }
        // Whatever the dismissed controller presented goes with it, at once.
        if (vc->presented_) dismiss(*vc, false, nullptr, false);

        const Ref<UIPresentationController> pc = vc->presentationController_;
        const Ref<UIView> container = pc->containerView_;
        const bool removesPresenter = pc->shouldRemovePresentersView() && presenterAppears;
        vc->beingDismissed_ = true;
        vc->beginAppearanceTransition(false, animated);
        // Tested without presenterAppears on purpose of the view tree: a presenter leaving in the
        // same dismissal also needs its view back in place, since that view is what its own
        // dismissal then moves out.
        if (pc->shouldRemovePresentersView()) restorePresenterView(*presenter, *pc);
        if (removesPresenter) presenter->beginAppearanceTransition(true, animated);
        pc->dismissalTransitionWillBegin();

        Ref<UIViewControllerAnimatedTransitioning> animator;
        if (animated) {
            if (auto delegate = vc->transitioningDelegate_.lock())
                animator = delegate->animationControllerForDismissedController(vc);
            // The style is read again here, so a change made while presented affects this default
            // animator, but not the presentation controller chosen earlier.
            if (!animator) animator = UIDefaultPresentationAnimator(vc->presentationStyle_);
        }

        auto context = alloc<UIPresentationTransitionContext>();
        context->from = vc;
        context->to = presenter;
        context->fromView = vc->viewIfLoaded();
        context->toView = removesPresenter ? presenter->viewIfLoaded() : nullptr;
        context->container = container;
        context->presented = vc;
        context->presentedFrame = vc->viewIfLoaded() ? vc->viewIfLoaded()->frame() : CGRectZero;
        context->presenting = false;
        context->animated = animated;
        context->onComplete = [presenter, vc, pc, animator, removesPresenter,
                               completion = std::move(completion)](bool didComplete) {
            if (!didComplete) {
                // The presented controller stays: reverse the halves begun.
                if (removesPresenter) {
                    // The presenter had begun to appear, so it is sent through a full
                    // disappearance and its view is taken out again. presenterViewHome_ is left as
                    // it was, so a later dismissal can restore the view once more.
                    presenter->beginAppearanceTransition(false, false);
                    presenter->endAppearanceTransition();
                    if (const auto& v = presenter->viewIfLoaded()) v->removeFromSuperview();
                }
                vc->beginAppearanceTransition(true, false);
                vc->endAppearanceTransition();
                // The links, the container and the presentation controller are kept on this path;
                // with the flag cleared the controller can be dismissed again.
                vc->beingDismissed_ = false;
                pc->dismissalTransitionDidEnd(false);
                if (animator) animator->animationEnded(false);
                return;
            }
            if (const auto& v = vc->viewIfLoaded()) v->removeFromSuperview();
            if (pc->containerView_) pc->containerView_->removeFromSuperview();
            vc->endAppearanceTransition();
            if (removesPresenter) presenter->endAppearanceTransition();
            vc->beingDismissed_ = false;
            pc->dismissalTransitionDidEnd(true);
            // Unlink last, so the callbacks above still see both ends.
            presenter->presented_ = nullptr;
            vc->presenting_.reset();
            vc->presentationController_ = nullptr;
            pc->containerView_ = nullptr;
            pc->presented_.reset();
            if (animator) animator->animationEnded(true);
            if (completion) completion();
        };

        // If the view was never loaded there is nothing to animate, so the transition completes
        // directly; the animator still gets animationEnded.
        if (animator && context->fromView) {
            animator->animateTransition(context);
            return;
        }
        context->completeTransition(true);
    }

  private:
    static void restorePresenterView(UIViewController& presenter, UIPresentationController& pc) {
        const Ref<UIView> view = presenter.viewIfLoaded();
        // A view that still has a superview was not removed by the presentation and keeps its
        // place.
        if (!view || view->superview()) return;
        const Ref<UIView> home = pc.presenterViewHome_.lock();
        if (!home) return;
        // Placing the view below the container keeps the outgoing view in front: window children
        // [container] become [view, container]. When the presenter was itself presented, its home
        // is its own earlier container, so the view is simply added there.
        if (pc.containerView_ && pc.containerView_->superview() == home)
            home->insertSubviewBelowSubview(view, pc.containerView_);
        else
            home->addSubview(view);
    }

    static void undoPresentation(UIViewController& presenter, UIViewController& vc,
                                 UIPresentationController& pc, bool removesPresenter) {
        // The presenter's view needs no restoring here, because it is removed only when a
        // presentation completes. Both controllers get unanimated opposite appearance calls, and
        // the links are cut after presentationTransitionDidEnd(false), so that hook still sees
        // them.
        if (const auto& v = vc.viewIfLoaded()) v->removeFromSuperview();
        if (pc.containerView_) pc.containerView_->removeFromSuperview();
        vc.beginAppearanceTransition(false, false);
        vc.endAppearanceTransition();
        if (removesPresenter) {
            presenter.beginAppearanceTransition(true, false);
            presenter.endAppearanceTransition();
        }
        vc.beingPresented_ = false;
        pc.presentationTransitionDidEnd(false);
        presenter.presented_ = nullptr;
        vc.presenting_.reset();
        vc.presentationController_ = nullptr;
        pc.containerView_ = nullptr;
        pc.presented_.reset();
    }
};

void UIViewController::presentViewController(const Ref<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    // When the main-thread check trips, the request is dropped and the completion does not run.
    if (PF_REQUIRE_MAIN("UIViewController.presentViewController")) return;
    UIPresentationDriver::present(*this, controller, animated, std::move(completion));
}

void UIViewController::dismissViewControllerAnimated(bool animated,
                                                     std::function<void()> completion) {
    if (PF_REQUIRE_MAIN("UIViewController.dismissViewControllerAnimated")) return;
    UIPresentationDriver::dismiss(*this, animated, std::move(completion));
}

void UIViewController::setModalPresentationStyle(UIModalPresentationStyle style) {
    if (PF_REQUIRE_MAIN("UIViewController.setModalPresentationStyle")) return;
    // Takes effect at the next presentation, which reads the style when it picks the presentation
    // controller.
    presentationStyle_ = style;
}

void UIViewController::setTransitioningDelegate(
    const Weak<UIViewControllerTransitioningDelegate>& delegate) {
    if (PF_REQUIRE_MAIN("UIViewController.setTransitioningDelegate")) return;
    // Held weakly, so the caller must keep the delegate alive. Once it is gone, lock() gives null
    // and the default animators are used.
    transitioningDelegate_ = delegate;
}
