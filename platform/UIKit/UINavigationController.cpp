/*
 * Keeps a stack of child controllers and brings the screen into line with it in a separate, later
 * step. Pushes, pops and setViewControllers edit the children at once and then call stackChanged,
 * which queues a single runTransition on the main queue. That compares shown_, the controller on
 * screen, with the top of the stack, and drives the appearance calls, the delegate and the
 * animation; transitionEnded settles the result or undoes it after a cancel. While this controller
 * is off screen no transition runs, and prepareChildrenForAppearance puts the top in place
 * instead.
 */
#include "UIKit/UINavigationController.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIBarDefaults.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINavigationTransition.h"
#include "UIKit/UINavigationViews.h"
#include "UIKit/UIPercentDrivenInteractiveTransition.h"
#include "UIKit/UIScreenEdgePanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"

// Leaves a void method early when PF_REQUIRE_MAIN(op) yields true, before the stack or any view is
// touched.
#define PF_NAV_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return
// The same check for methods with a result: the caller gets `value`, here nullptr or an empty
// list.
#define PF_NAV_MUTATOR_OR(op, value) \
    if (PF_REQUIRE_MAIN(op)) return value

using namespace platform::uikit;

namespace {
constexpr auto kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
// Points per second rightwards above which a released edge pan pops even
// short of half the width.
constexpr CGFloat kInteractivePopFinishVelocity = 500;

// Compares by identity: two controllers match only if they are the same object.
bool contains(const std::vector<Ref<UIViewController>>& list, const Ref<UIViewController>& c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}
}  // namespace

UINavigationController::UINavigationController() = default;
UINavigationController::~UINavigationController() = default;

void UINavigationController::initWithRootViewController(const Ref<UIViewController>& root) {
    PF_NAV_MUTATOR("UINavigationController.initWithRootViewController");
    init();
    if (root) setViewControllers({root}, false);
}

// Until this controller has a tab item of its own, it lends out that of the root, so pushing or
// popping above the root does not change the tab.
Ref<UITabBarItem> UINavigationController::tabBarItem() {
    const auto& stack = viewControllers();
    if (!hasOwnTabBarItem() && !stack.empty()) return stack.front()->tabBarItem();
    return UIViewController::tabBarItem();
}

// ---- Stack ----

Ref<UIViewController> UINavigationController::topViewController() const {
    const auto& stack = viewControllers();
    return stack.empty() ? nullptr : stack.back();
}

void UINavigationController::pushViewController(const Ref<UIViewController>& controller,
                                                bool animated) {
    PF_NAV_MUTATOR("UINavigationController.pushViewController");
    if (!controller) {
        NSLog("%s: pushViewController with nil ignored", description().c_str());
        return;
    }
    // A controller has one parent at a time, so one that is already on this stack or in another
    // container is refused and the stack stays as it was.
    if (controller->parentViewController()) {
        NSLog("%s: %s is already in a container; push ignored", description().c_str(),
              controller->description().c_str());
        return;
    }
    // Nothing of the controller's view is touched here: whoever pushed it
    // may still be configuring it.
    addChildViewController(controller);
    controller->didMoveToParentViewController(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
    stackChanged(animated);
}

Ref<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    PF_NAV_MUTATOR_OR("UINavigationController.popViewControllerAnimated", nullptr);
    const auto& stack = viewControllers();
    // The root cannot be popped. For a stack of three, truncate keeps indices 0 and 1, and the
    // single popped entry is the old top.
    if (stack.size() < 2) return nullptr;
    auto popped = truncate(stack.size() - 2, animated);
    return popped.empty() ? nullptr : popped.front();
}

// Returns the popped controllers in stack order, the old top last. The result is empty when the
// target is already on top, and also when it is not on the stack, which is logged.
std::vector<Ref<UIViewController>> UINavigationController::popToViewController(
    const Ref<UIViewController>& controller, bool animated) {
    PF_NAV_MUTATOR_OR("UINavigationController.popToViewController", {});
    const auto& stack = viewControllers();
    const auto it = std::find(stack.begin(), stack.end(), controller);
    if (it == stack.end()) {
        NSLog("%s: popToViewController with a controller not on the stack ignored",
              description().c_str());
        return {};
    }
    return truncate(static_cast<size_t>(it - stack.begin()), animated);
}

std::vector<Ref<UIViewController>> UINavigationController::popToRootViewControllerAnimated(
    bool animated) {
    PF_NAV_MUTATOR_OR("UINavigationController.popToRootViewControllerAnimated", {});
    if (viewControllers().empty()) return {};
    return truncate(0, animated);
}

// Keeps the entries up to and including `index`, which must lie within the stack. With four
// controllers and index 1, the third and fourth are popped.
std::vector<Ref<UIViewController>> UINavigationController::truncate(size_t index, bool animated) {
    // A copy, because removing children below changes the list that viewControllers() returns.
    const auto stack = viewControllers();
    std::vector<Ref<UIViewController>> popped(stack.begin() + static_cast<long>(index) + 1,
                                              stack.end());
    if (popped.empty()) return {};
    for (const auto& c : popped) {
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
        // leaving_ keeps the popped controllers alive until the transition that takes them off
        // screen is over, even if the caller drops the returned list.
        leaving_.push_back(c);
    }
    stackChanged(animated);
    return popped;
}

void UINavigationController::setViewControllers(std::vector<Ref<UIViewController>> controllers,
                                                bool animated) {
    PF_NAV_MUTATOR("UINavigationController.setViewControllers");
    // Nulls and repeats are dropped and the first occurrence counts, so [A, null, B, A] becomes
    // [A, B].
    std::vector<Ref<UIViewController>> list;
    for (const auto& c : controllers)
        if (c && !contains(list, c)) list.push_back(c);
    const auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    const auto old = viewControllers();
    for (const auto& c : old) {
        if (contains(list, c)) continue;
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
        leaving_.push_back(c);
    }
    for (const auto& c : list) {
        // Controllers that stay are neither removed nor added again, so they get no parent
        // callbacks.
        if (c->parentViewController() == self) continue;
        addChildViewController(c);
        c->didMoveToParentViewController(self);
    }
    // New children were added after those that stayed, so the requested order has to be set
    // explicitly. With [A, B] on the stack and [C, B] requested, the children stand as B, C until
    // this call.
    setChildOrder(list);
    stackChanged(animated);
}

// Runs after the children have changed, as the bar items and the transition are both worked out
// from the current stack.
void UINavigationController::stackChanged(bool animated) {
    // The bar follows the stack only when the transition runs; a nav that
    // is not on screen just shows its new stack.
    if (!isAppearingOrAppeared()) syncBarItems();
    scheduleTransition(animated);
}

void UINavigationController::scheduleTransition(bool animated) {
    // The last change of the turn says whether the transition animates.
    pendingAnimated_ = animated;
    // Changes made in one turn share a single transition: pushing A and then B moves straight to
    // B, and A is never shown. The animation flag is stored before this return so that the last
    // caller's wish counts.
    if (transitionScheduled_) return;
    transitionScheduled_ = true;
    Weak<UINavigationController> weak =
        std::static_pointer_cast<UINavigationController>(shared_from_this());
    dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto nav = weak.lock()) nav->runTransition();
    });
}

// ---- Transitions ----

void UINavigationController::runTransition() {
    // Cleared first, so that a stack change made by a callback below can queue another run.
    transitionScheduled_ = false;
    // One transition at a time: the one running starts the next when done.
    if (transitionRunning_) return;
    // Both ends are read now rather than when the run was queued, so they reflect every change
    // made in between.
    const Ref<UIViewController> to = topViewController();
    const Ref<UIViewController> from = shown_;
    const bool animated = pendingAnimated_;

    // Clearing shown_ lets prepareChildrenForAppearance see that the top still has to be
    // installed. A waiting interaction is dropped, since there is nothing for it to drive.
    if (!isViewLoaded() || !isAppearingOrAppeared()) {
        // Off screen: nothing appears; the top goes in place when this
        // controller appears.
        if (from && from != to) {
            if (const auto& v = from->viewIfLoaded(); v && v->superview() == wrapperView_)
                v->removeFromSuperview();
            shown_ = nullptr;
        }
        syncBarItems();
        leaving_.clear();
        pendingInteraction_ = nullptr;
        return;
    }
    // The top did not change, for example after a push and a pop in the same turn, or when only
    // controllers beneath it were replaced. The bar still needs the new items, and shownStack_
    // must record the new stack.
    if (from == to || !to) {
        syncBarItems();
        shownStack_ = viewControllers();
        leaving_.clear();
        pendingInteraction_ = nullptr;
        return;
    }

    // Set before any callback runs: from here on layoutContent leaves the shown view's frame
    // alone, and another runTransition returns early.
    transitionRunning_ = true;
    // The direction follows from whether the old controller is still on the stack. With B showing
    // on [A, B], a change to [A, B, C] is a push and one to [A] a pop; replacing B to give [A, C]
    // also counts as a pop.
    const bool push = !from || contains(viewControllers(), from);
    const auto operation =
        push ? UINavigationControllerOperation::Push : UINavigationControllerOperation::Pop;
    // Taken out of the member so that it drives this transition and not a later one.
    auto interaction = std::move(pendingInteraction_);
    pendingInteraction_ = nullptr;
    to->loadViewIfNeeded();
    // Only the controller that joins or leaves is flagged, not the one being covered or uncovered.
    // transitionEnded clears the flags on both.
    if (push)
        setMovingFlags(*to, true, false);
    else if (from)
        setMovingFlags(*from, false, true);
    const auto delegate = delegate_.lock();
    if (delegate) delegate->willShowViewController(*this, to, animated);
    tellWillShow(to, animated);
    // These begin calls are closed by the end calls in transitionEnded, so each path from here
    // must lead there.
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);

    const Ref<UIView> toView = to->view();
    const Ref<UIView> fromView = from ? from->viewIfLoaded() : nullptr;
    const CGRect fromFrame = fromView ? fromView->frame() : CGRectZero;
    install(to);
    if (fromView && fromView->superview() == wrapperView_) {
        // A pop slides the old top away over the one below.
        if (push)
            wrapperView_->bringSubviewToFront(toView);
        else
            wrapperView_->bringSubviewToFront(fromView);
    }
    // Has to precede tellTabBar, because hidesBottomBarForTop decides by shown_.
    shown_ = to;
    // Both ends stay alive until the transition ends, even when the stack
    // let go of the old one meanwhile.
    transitionFrom_ = from;
    transitionTo_ = to;
    syncBarItems();
    tellTabBar();

    // With no animation wanted, or no old view to move away, the transition ends within this call
    // and the delegate is not asked for an animator.
    if (!animated || !fromView) {
        transitionEnded(true, animated);
        return;
    }
    Ref<UIViewControllerAnimatedTransitioning> animator;
    // The delegate may supply its own animator; without one the standard slide is used. An
    // interaction controller is requested only for a delegate's animator, so a finger's
    // interaction can drive either kind.
    if (delegate) animator = delegate->animationControllerForOperation(*this, operation, from, to);
    if (animator) {
        // The delegate's own interaction wins over a finger's.
        if (auto own = delegate->interactionControllerForAnimationController(*this, animator))
            interaction = own;
    } else {
        auto slide = alloc<UINavigationSlideAnimator>();
        slide->initWithOperation(operation);
        animator = slide;
    }

    // The context carries the two controllers, their views and the frames. Its onComplete is the
    // way back to transitionEnded, and until it is called transitionRunning_ stays set and no
    // further transition starts.
    auto context = alloc<UINavigationTransitionContext>();
    context->from = from;
    context->to = to;
    context->fromView = fromView;
    context->toView = toView;
    context->container = wrapperView_;
    context->fromFrame = fromFrame;
    // The view already has this frame from install; the animator receives it as the place where
    // the slide should come to rest.
    context->toFrame = contentFrameFor(to);
    context->animated = true;
    context->interactive = interaction != nullptr;
    Weak<UINavigationController> weakNav =
        std::static_pointer_cast<UINavigationController>(shared_from_this());
    // Only weak references: the context lives in the animator's blocks,
    // which the views' layers hold.
    Weak<UIViewControllerAnimatedTransitioning> weakAnimator = animator;
    // The controller settles its state first, so by the time the animator's animationEnded runs,
    // shown_ and the stack are up to date.
    context->onComplete = [weakNav, weakAnimator, animated](bool completed) {
        if (auto nav = weakNav.lock()) nav->transitionEnded(completed, animated);
        if (auto a = weakAnimator.lock()) a->animationEnded(completed);
    };
    // With an interaction, that object receives the context and the animator and decides when to
    // run it; otherwise the animator starts at once.
    if (interaction)
        interaction->startInteractiveTransition(context, animator);
    else
        animator->animateTransition(context);
}

void UINavigationController::transitionEnded(bool completed, bool animated) {
    // The callbacks below may release the last outside reference to this controller, so it holds
    // itself until the method returns.
    const auto keep = shared_from_this();
    const Ref<UIViewController> from = std::move(transitionFrom_);
    const Ref<UIViewController> to = std::move(transitionTo_);
    transitionFrom_ = nullptr;
    transitionTo_ = nullptr;
    // Undoes runTransition in order: the incoming view goes, the stack is put back, and only then
    // are the bar and the tab bar told, since both read the restored state.
    if (!completed && from && to) {
        // Back to the controller that showed: the one that was coming
        // leaves again, the old one appears again.
        to->beginAppearanceTransition(false, animated);
        if (const auto& v = to->viewIfLoaded(); v && v->superview() == wrapperView_)
            v->removeFromSuperview();
        to->endAppearanceTransition();
        setMovingFlags(*to, false, false);
        // shownStack_ still describes the stack before the cancelled change, because only a
        // completed transition updates it.
        restoreStack(from, to);
        shown_ = from;
        install(from);
        tellWillShow(from, animated);
        // runTransition had begun this controller's disappearance and never ended it, so it is
        // begun again as an appearance and then closed.
        from->beginAppearanceTransition(true, animated);
        from->endAppearanceTransition();
        setMovingFlags(*from, false, false);
        syncBarItems();
        tellTabBar();
    } else {
        if (from) {
            // shown_ can have changed during the slide, for instance through
            // prepareChildrenForAppearance, so the old view stays if its controller is the one
            // showing again.
            if (const auto& v = from->viewIfLoaded();
                v && v->superview() == wrapperView_ && from != shown_)
                v->removeFromSuperview();
            from->endAppearanceTransition();
            setMovingFlags(*from, false, false);
        }
        if (to) {
            to->endAppearanceTransition();
            setMovingFlags(*to, false, false);
            // The delegate hears of a shown controller only on completion; a cancelled transition
            // sends no such call.
            if (auto d = delegate_.lock()) d->didShowViewController(*this, to, animated);
        }
        // Remembered as the stack to return to if the next pop is cancelled.
        shownStack_ = viewControllers();
    }
    transitionRunning_ = false;
    // The popped controllers go now; one still showing is held as shown_
    // until the next transition takes it off the screen.
    leaving_.clear();
    // A stack change made during the transition found transitionRunning_ set and did nothing on
    // screen, so it is picked up here. If a run is already queued, that one will handle it.
    if (shown_ != topViewController() && !transitionScheduled_)
        scheduleTransition(pendingAnimated_);
}

// Reverses the stack change behind a cancelled transition, working out from shownStack_ whether it
// was a pop or a push.
void UINavigationController::restoreStack(const Ref<UIViewController>& from,
                                          const Ref<UIViewController>& to) {
    const auto stack = viewControllers();
    if (stack.empty() || stack.back() != to) return;  // changed meanwhile: it stays
    const auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    // A pop leaves a prefix of the earlier stack. With shownStack_ [A, B, C] and the stack now
    // [A], B and C are added back in that order.
    if (contains(shownStack_, from) && shownStack_.size() > stack.size() &&
        std::equal(stack.begin(), stack.end(), shownStack_.begin())) {
        // A cancelled pop: the popped controllers come back.
        for (size_t i = stack.size(); i < shownStack_.size(); ++i) {
            const auto& c = shownStack_[i];
            if (c->parentViewController()) return;
            addChildViewController(c);
            c->didMoveToParentViewController(self);
        }
        setChildOrder(shownStack_);
    } else if (contains(stack, from) && stack.size() > 1) {
        // A cancelled push: the pushed controller goes.
        to->willMoveToParentViewController(nullptr);
        // With [A] shown and B being pushed, the stack is [A, B] and `to` is B, so removing it
        // gives [A] again. leaving_ holds it until transitionEnded has finished.
        to->removeFromParentViewController();
        leaving_.push_back(to);
    }
}

void UINavigationController::tellWillShow(const Ref<UIViewController>& controller, bool animated) {
    // A copy: an observer may add another.
    const auto observers = willShowObservers_;
    for (const auto& o : observers) o(*this, controller, animated);
}

// An empty observer is dropped here, because tellWillShow calls each one without checking it.
void UINavigationController::addWillShowObserver(WillShowObserver observer) {
    PF_NAV_MUTATOR("UINavigationController.addWillShowObserver");
    if (observer) willShowObservers_.push_back(std::move(observer));
}

Ref<UIViewController> UINavigationController::visibleViewController() const {
    // Presentations hang off the outermost container.
    Ref<UIViewController> root = std::const_pointer_cast<UIViewController>(
        std::static_pointer_cast<const UIViewController>(shared_from_this()));
    while (auto parent = root->parentViewController()) root = parent;
    // Follows the chain of presentations to its end: if the outermost container presents X and X
    // presents Y, the answer is Y. Only without a presentation is it the top of this stack.
    Ref<UIViewController> presented = root->presentedViewController();
    while (presented && presented->presentedViewController())
        presented = presented->presentedViewController();
    return presented ? presented : topViewController();
}

// ---- Interactive pop ----

bool UINavigationController::canBeginInteractivePop() const {
    // Needs something to go back to and a settled screen. Comparing shown_ with the top rules out
    // a stack change whose transition is still queued.
    return viewControllers().size() > 1 && !isInTransition() && !pendingInteraction_ &&
           shown_ == topViewController() && isAppearingOrAppeared();
}

// The pop itself changes the stack at once, but its transition runs on a later turn, where
// runTransition picks up pendingInteraction_.
Ref<UIViewController> UINavigationController::popViewControllerInteractively(
    const Ref<UIPercentDrivenInteractiveTransition>& interaction) {
    PF_NAV_MUTATOR_OR("UINavigationController.popViewControllerInteractively", nullptr);
    if (!interaction || !canBeginInteractivePop()) return nullptr;
    pendingInteraction_ = interaction;
    auto popped = popViewControllerAnimated(true);
    // Without a pop no transition would consume the interaction, and it would end up driving some
    // later one.
    if (!popped) pendingInteraction_ = nullptr;
    return popped;
}

// Created on first request and kept. If the view is loaded by then, the recognizer is attached
// here; otherwise loadView does it.
Ref<UIGestureRecognizer> UINavigationController::interactivePopGestureRecognizer() {
    if (!popGesture_) {
        auto pan = alloc<UIScreenEdgePanGestureRecognizer>();
        pan->initWithTarget(std::static_pointer_cast<UINavigationController>(shared_from_this()),
                            &UINavigationController::edgePanned);
        pan->setEdges(UIRectEdgeLeft);
        auto gate = alloc<UINavigationInteractivePopGate>();
        gate->navigationController =
            std::static_pointer_cast<UINavigationController>(shared_from_this());
        pan->setDelegate(Weak<UIGestureRecognizerDelegate>(gate));
        // The recognizer takes its delegate as a weak reference, so this member is what keeps the
        // gate alive.
        popGestureDelegate_ = gate;
        popGesture_ = pan;
        if (isViewLoaded()) viewIfLoaded()->addGestureRecognizer(pan);
    }
    return popGesture_;
}

void UINavigationController::edgePanned(UIGestureRecognizer* recognizer) {
    if (auto* pan = dynamic_cast<UIPanGestureRecognizer*>(recognizer))
        followInteractivePopGesture(*pan);
}

// Turns the phases of a pan into an interactive pop. gestureInteraction_ is set only if the pop
// was accepted at Began; otherwise the later phases find it null and do nothing.
void UINavigationController::followInteractivePopGesture(UIPanGestureRecognizer& pan) {
    PF_NAV_MUTATOR("UINavigationController.followInteractivePopGesture");
    if (!isViewLoaded()) return;
    const Ref<UIView> v = viewIfLoaded();
    // At least 1, so the division below is defined for a view that has no width yet.
    const CGFloat width = std::max<CGFloat>(1, v->bounds().size.width);
    // On a view 375 wide, a drag of 150 to the right gives 0.4; a drag to the left counts as 0.
    const CGFloat progress = std::max<CGFloat>(0, pan.translationInView(v).x) / width;
    switch (pan.state()) {
        case UIGestureRecognizerState::Began: {
            auto interaction = alloc<UIPercentDrivenInteractiveTransition>();
            if (popViewControllerInteractively(interaction)) gestureInteraction_ = interaction;
            break;
        }
        case UIGestureRecognizerState::Changed:
            if (gestureInteraction_) gestureInteraction_->updateInteractiveTransition(progress);
            break;
        case UIGestureRecognizerState::Ended:
            if (gestureInteraction_) {
                gestureInteraction_->updateInteractiveTransition(progress);
                // A release at 0.4 pops if the finger moves right at 600 points per second and
                // cancels at 100. Past half the width the speed does not matter.
                if (progress > 0.5 || pan.velocityInView(v).x > kInteractivePopFinishVelocity)
                    gestureInteraction_->finishInteractiveTransition();
                else
                    gestureInteraction_->cancelInteractiveTransition();
            }
            gestureInteraction_ = nullptr;
            break;
        case UIGestureRecognizerState::Cancelled:
        case UIGestureRecognizerState::Failed:
            // A pan that is interrupted puts the old controller back, however far it had moved.
            if (gestureInteraction_) gestureInteraction_->cancelInteractiveTransition();
            gestureInteraction_ = nullptr;
            break;
        default:
            break;
    }
}

// Puts a controller's view into the wrapper with its resting frame, loading the view if necessary.
// This controller's own view must be loaded already, because loadView creates wrapperView_.
void UINavigationController::install(const Ref<UIViewController>& controller) {
    const Ref<UIView> view = controller->view();
    view->setFrame(contentFrameFor(controller));
    view->setAutoresizingMask(kFlexibleSize);
    if (view->superview() != wrapperView_) wrapperView_->addSubview(view);
    if (auto t = std::dynamic_pointer_cast<UINavigationTransitionView>(transitionView_))
        t->setViewController(controller);
}

// Brings the screen up to date in one step when this controller is about to appear, without a
// transition. childrenForAppearance reports shown_, so it has to name the current top by the time
// this returns.
void UINavigationController::prepareChildrenForAppearance(bool isAppearing) {
    if (!isAppearing) return;
    const auto top = topViewController();
    if (shown_ == top) return;
    // Whatever showed while this controller was away leaves silently.
    if (shown_)
        if (const auto& v = shown_->viewIfLoaded(); v && v->superview() == wrapperView_)
            v->removeFromSuperview();
    shown_ = top;
    // The stack counts as settled from here, which gives a cancelled pop something to restore.
    shownStack_ = viewControllers();
    leaving_.clear();
    if (top) tellWillShow(top, false);
    syncBarItems();
    if (top) install(top);
    tellTabBar();
}

// Only the controller on screen takes part in appearance changes; those covered by it are left
// out.
std::vector<Ref<UIViewController>> UINavigationController::childrenForAppearance() const {
    if (shown_) return {shown_};
    return {};
}

// Hands the bar one item per controller, from the root to the top, so its top item and back title
// come from the last two. Without a bar nothing is lost, as navigationBar() calls this once it has
// made one.
void UINavigationController::syncBarItems() {
    if (!bar_) return;
    std::vector<Ref<UINavigationItem>> items;
    for (const auto& c : viewControllers()) items.push_back(c->navigationItem());
    bar_->setItems(std::move(items));
}

void UINavigationController::tellTabBar() {
    if (auto tabs = tabBarController()) tabs->updateTabBarVisibility();
}

// Asks about shown_ rather than the top of the stack, so the tab bar changes along with the
// transition and not when the push is made. The root never hides it.
bool UINavigationController::hidesBottomBarForTop() const {
    const auto& stack = viewControllers();
    return shown_ && !stack.empty() && shown_ != stack.front() &&
           shown_->hidesBottomBarWhenPushed();
}

// ---- Views and layout ----

void UINavigationController::loadView() {
    // The nesting is container, transition view, wrapper, and inside that the controllers' views.
    // The navigation bar is a sibling of the transition view, added after it and therefore drawn
    // above the content.
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto container = alloc<UILayoutContainerView>();
    container->initWithFrame(screen);
    Weak<UINavigationController> weak =
        std::static_pointer_cast<UINavigationController>(shared_from_this());
    // The container belongs to this controller, so its handler must not hold the controller
    // strongly.
    container->setLayoutHandler([weak] {
        if (auto nav = weak.lock()) nav->layoutContent();
    });
    auto transition = alloc<UINavigationTransitionView>();
    transition->initWithFrame(container->bounds());
    transition->setAutoresizingMask(kFlexibleSize);
    container->addSubview(transition);
    auto wrapper = alloc<UIViewControllerWrapperView>();
    wrapper->initWithFrame(transition->bounds());
    wrapper->setAutoresizingMask(kFlexibleSize);
    transition->addSubview(wrapper);
    transitionView_ = transition;
    wrapperView_ = wrapper;
    container->addSubview(navigationBar());
    container->addGestureRecognizer(interactivePopGestureRecognizer());
    // Applies a setNavigationBarHidden call that came before the view was loaded.
    bar_->setHidden(barHidden_);
    // Must come before layoutContent, which returns at once while no view is loaded.
    setView(container);
    syncBarItems();
    layoutContent();
}

// Makes the bar on first use, so it can be styled before the view is loaded.
const Ref<UINavigationBar>& UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = alloc<UINavigationBar>();
        bar_->initWithFrame(CGRectMake(0, platform::currentScreenPreset().statusBarHeight,
                                       UIScreen::mainScreen()->bounds().size.width,
                                       kNavigationBarHeight));
        Weak<UINavigationController> weak =
            std::static_pointer_cast<UINavigationController>(shared_from_this());
        bar_->setBackHandler([weak] {
            if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
        });
        syncBarItems();
    }
    return bar_;
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    PF_NAV_MUTATOR("UINavigationController.setNavigationBarHidden");
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    // Before loading, the flag alone is enough; loadView reads it.
    if (!isViewLoaded()) return;
    const CGFloat statusBar = platform::currentScreenPreset().statusBarHeight;
    const CGFloat w = view()->bounds().size.width;
    const CGRect shownFrame = CGRectMake(0, statusBar, w, kNavigationBarHeight);
    // Just above the top edge of the screen, with the bar's lower edge at 0.
    const CGRect awayFrame = CGRectMake(0, -kNavigationBarHeight, w, kNavigationBarHeight);
    if (!animated) {
        bar_->setFrame(shownFrame);
        bar_->setHidden(hidden);
    } else if (hidden) {
        Weak<UINavigationBar> weakBar = bar_;
        UIView::animateWithDuration(
            kNavigationTransitionDuration, [&] { bar_->setFrame(awayFrame); },
            [weakBar, shownFrame,
             weakNav = Weak<UINavigationController>(
                 std::static_pointer_cast<UINavigationController>(shared_from_this()))](bool) {
                auto bar = weakBar.lock();
                auto nav = weakNav.lock();
                // If the bar was asked to show again during the slide, barHidden_ is false by now
                // and this older completion must not hide it.
                if (!bar || !nav || !nav->barHidden_) return;
                bar->setHidden(true);
                // The hidden bar goes back to its normal place, so showing it later without
                // animation needs no other repair.
                bar->setFrame(shownFrame);
            });
    } else {
        // The starting position is set without animation, so that only the slide down into
        // shownFrame is seen.
        UIView::performWithoutAnimation([&] { bar_->setFrame(awayFrame); });
        bar_->setHidden(false);
        UIView::animateWithDuration(kNavigationTransitionDuration,
                                    [&] { bar_->setFrame(shownFrame); });
    }
    // contentFrameFor depends on barHidden_, so the content needs a new frame as well.
    contentLayoutChanged();
}

// Content fills the whole view unless a visible bar should push it down. That is so for an opaque
// bar the controller does not extend under, or when its extended edges leave out the top. With a
// 20-point status bar and a bar 44 high, a view 667 high then gets content from 64 down, 603 high.
CGRect UINavigationController::contentFrameFor(const Ref<UIViewController>& controller) {
    const CGRect b = isViewLoaded() ? viewIfLoaded()->bounds() : UIScreen::mainScreen()->bounds();
    CGFloat top = 0;
    if (!barHidden_ && controller) {
        const bool opaqueBar = bar_ && !bar_->isTranslucent();
        const bool underBar = !(controller->edgesForExtendedLayout() & UIRectEdgeTop);
        if ((opaqueBar && !controller->extendedLayoutIncludesOpaqueBars()) || underBar)
            top = platform::currentScreenPreset().statusBarHeight + kNavigationBarHeight;
    }
    return CGRectMake(0, top, b.size.width, b.size.height - top);
}

// Only marks the view; the layout pass that follows reaches layoutContent through the container's
// handler.
void UINavigationController::contentLayoutChanged() {
    if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
}

void UINavigationController::layoutContent() {
    if (!bar_ || !isViewLoaded()) return;
    const CGRect b = viewIfLoaded()->bounds();
    // A hidden bar keeps its frame, so a layout pass does not pull it back while it is sliding
    // away.
    if (!barHidden_)
        bar_->setFrame(CGRectMake(0, platform::currentScreenPreset().statusBarHeight, b.size.width,
                                  kNavigationBarHeight));
    // A sliding view keeps its frame until the slide ends.
    if (shown_ && !transitionRunning_)
        if (const auto& v = shown_->viewIfLoaded(); v && v->superview() == wrapperView_)
            v->setFrame(contentFrameFor(shown_));
}
