#include "UIKit/UINavigationController.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIBarDefaults.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINavigationViews.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"

#define PF_NAV_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return
#define PF_NAV_MUTATOR_OR(op, value) \
    if (PF_REQUIRE_MAIN(op)) return value

using namespace platform::uikit;

namespace {
constexpr auto kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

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
    if (stack.size() < 2) return nullptr;
    auto popped = truncate(stack.size() - 2, animated);
    return popped.empty() ? nullptr : popped.front();
}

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

std::vector<Ref<UIViewController>> UINavigationController::truncate(size_t index, bool animated) {
    const auto stack = viewControllers();
    std::vector<Ref<UIViewController>> popped(stack.begin() + static_cast<long>(index) + 1,
                                              stack.end());
    if (popped.empty()) return {};
    for (const auto& c : popped) {
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
        leaving_.push_back(c);
    }
    stackChanged(animated);
    return popped;
}

void UINavigationController::setViewControllers(std::vector<Ref<UIViewController>> controllers,
                                                bool animated) {
    PF_NAV_MUTATOR("UINavigationController.setViewControllers");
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
        if (c->parentViewController() == self) continue;
        addChildViewController(c);
        c->didMoveToParentViewController(self);
    }
    setChildOrder(list);
    stackChanged(animated);
}

void UINavigationController::stackChanged(bool animated) {
    // The bar follows the stack only when the transition runs; a nav that
    // is not on screen just shows its new stack.
    if (!isAppearingOrAppeared()) syncBarItems();
    scheduleTransition(animated);
}

void UINavigationController::scheduleTransition(bool animated) {
    // The last change of the turn says whether the transition animates.
    pendingAnimated_ = animated;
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
    transitionScheduled_ = false;
    // One transition at a time: the one running starts the next when done.
    if (transitionRunning_) return;
    const Ref<UIViewController> to = topViewController();
    const Ref<UIViewController> from = shown_;
    const bool animated = pendingAnimated_;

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
        return;
    }
    if (from == to || !to) {
        syncBarItems();
        leaving_.clear();
        return;
    }

    transitionRunning_ = true;
    const bool push = !from || contains(viewControllers(), from);
    to->loadViewIfNeeded();
    if (push)
        setMovingFlags(*to, true, false);
    else if (from)
        setMovingFlags(*from, false, true);
    if (auto d = delegate_.lock()) d->willShowViewController(*this, to, animated);
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);

    const Ref<UIView> toView = to->view();
    const Ref<UIView> fromView = from ? from->viewIfLoaded() : nullptr;
    install(to);
    if (fromView && fromView->superview() == wrapperView_) {
        // A pop slides the old top away over the one below.
        if (push)
            wrapperView_->bringSubviewToFront(toView);
        else
            wrapperView_->bringSubviewToFront(fromView);
    }
    shown_ = to;
    // Both ends stay alive until the transition ends, even when the stack
    // let go of the old one meanwhile.
    transitionFrom_ = from;
    transitionTo_ = to;
    syncBarItems();
    tellTabBar();

    Weak<UINavigationController> weakNav =
        std::static_pointer_cast<UINavigationController>(shared_from_this());
    // Only a weak reference: the animation lives on the views' layers, which
    // the controllers own.
    auto finish = [weakNav, animated](bool) {
        auto nav = weakNav.lock();
        if (!nav) return;
        const Ref<UIViewController> from = std::move(nav->transitionFrom_);
        const Ref<UIViewController> to = std::move(nav->transitionTo_);
        nav->transitionFrom_ = nullptr;
        nav->transitionTo_ = nullptr;
        if (from) {
            if (const auto& v = from->viewIfLoaded();
                v && v->superview() == nav->wrapperView_ && from != nav->shown_)
                v->removeFromSuperview();
            from->endAppearanceTransition();
            setMovingFlags(*from, false, false);
        }
        if (to) {
            to->endAppearanceTransition();
            setMovingFlags(*to, false, false);
            if (auto d = nav->delegate_.lock()) d->didShowViewController(*nav, to, animated);
        }
        nav->transitionRunning_ = false;
        // The popped controllers go now; one still showing is held as shown_
        // until the next transition takes it off the screen.
        nav->leaving_.clear();
        if (nav->shown_ != nav->topViewController() && !nav->transitionScheduled_)
            nav->scheduleTransition(nav->pendingAnimated_);
    };

    if (!animated || !fromView) {
        finish(true);
        return;
    }
    const CGRect toFrame = contentFrameFor(to);
    const CGRect fromFrame = fromView->frame();
    const CGFloat w = wrapperView_->bounds().size.width;
    UIView::performWithoutAnimation(
        [&] { toView->setFrame(CGRectOffset(toFrame, push ? w : -w / 3, 0)); });
    UIView::animateWithDuration(
        kNavigationTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] {
            toView->setFrame(toFrame);
            fromView->setFrame(CGRectOffset(fromFrame, push ? -w / 3 : w, 0));
        },
        finish);
}

void UINavigationController::install(const Ref<UIViewController>& controller) {
    const Ref<UIView> view = controller->view();
    view->setFrame(contentFrameFor(controller));
    view->setAutoresizingMask(kFlexibleSize);
    if (view->superview() != wrapperView_) wrapperView_->addSubview(view);
    if (auto t = std::dynamic_pointer_cast<UINavigationTransitionView>(transitionView_))
        t->setViewController(controller);
}

void UINavigationController::prepareChildrenForAppearance(bool isAppearing) {
    if (!isAppearing) return;
    const auto top = topViewController();
    if (shown_ == top) return;
    // Whatever showed while this controller was away leaves silently.
    if (shown_)
        if (const auto& v = shown_->viewIfLoaded(); v && v->superview() == wrapperView_)
            v->removeFromSuperview();
    shown_ = top;
    leaving_.clear();
    syncBarItems();
    if (top) install(top);
    tellTabBar();
}

std::vector<Ref<UIViewController>> UINavigationController::childrenForAppearance() const {
    if (shown_) return {shown_};
    return {};
}

void UINavigationController::syncBarItems() {
    if (!bar_) return;
    std::vector<Ref<UINavigationItem>> items;
    for (const auto& c : viewControllers()) items.push_back(c->navigationItem());
    bar_->setItems(std::move(items));
}

void UINavigationController::tellTabBar() {
    if (auto tabs = tabBarController()) tabs->updateTabBarVisibility();
}

bool UINavigationController::hidesBottomBarForTop() const {
    const auto& stack = viewControllers();
    return shown_ && !stack.empty() && shown_ != stack.front() &&
           shown_->hidesBottomBarWhenPushed();
}

// ---- Views and layout ----

void UINavigationController::loadView() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto container = alloc<UILayoutContainerView>();
    container->initWithFrame(screen);
    Weak<UINavigationController> weak =
        std::static_pointer_cast<UINavigationController>(shared_from_this());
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
    bar_->setHidden(barHidden_);
    setView(container);
    syncBarItems();
    layoutContent();
}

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
    if (!isViewLoaded()) return;
    const CGFloat statusBar = platform::currentScreenPreset().statusBarHeight;
    const CGFloat w = view()->bounds().size.width;
    const CGRect shownFrame = CGRectMake(0, statusBar, w, kNavigationBarHeight);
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
                if (!bar || !nav || !nav->barHidden_) return;
                bar->setHidden(true);
                bar->setFrame(shownFrame);
            });
    } else {
        UIView::performWithoutAnimation([&] { bar_->setFrame(awayFrame); });
        bar_->setHidden(false);
        UIView::animateWithDuration(kNavigationTransitionDuration,
                                    [&] { bar_->setFrame(shownFrame); });
    }
    contentLayoutChanged();
}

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

void UINavigationController::contentLayoutChanged() {
    if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
}

void UINavigationController::layoutContent() {
    if (!bar_ || !isViewLoaded()) return;
    const CGRect b = viewIfLoaded()->bounds();
    if (!barHidden_)
        bar_->setFrame(CGRectMake(0, platform::currentScreenPreset().statusBarHeight, b.size.width,
                                  kNavigationBarHeight));
    // A sliding view keeps its frame until the slide ends.
    if (shown_ && !transitionRunning_)
        if (const auto& v = shown_->viewIfLoaded(); v && v->superview() == wrapperView_)
            v->setFrame(contentFrameFor(shown_));
}
