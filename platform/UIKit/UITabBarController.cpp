/*
 * Keeps child controllers as tabs and swaps the chosen one's view into a content view beneath the
 * bar. Two references drive it: selected_ is the choice, shown_ the controller whose view is
 * installed, and they differ while a choice made off screen waits. Taps, index changes and new
 * child lists go through select, which switches at once on screen; otherwise
 * prepareChildrenForAppearance catches up when this controller appears. The bar is made on first
 * request, so the code that fills or places it tolerates its absence.
 */
#include "UIKit/UITabBarController.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationViews.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"

#define PF_TABS_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
constexpr auto kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
}  // namespace

UITabBarController::UITabBarController() = default;
UITabBarController::~UITabBarController() = default;

void UITabBarController::setViewControllers(std::vector<Ref<UIViewController>> controllers, bool) {
    PF_TABS_MUTATOR("UITabBarController.setViewControllers");
    // Nulls and repeats are dropped, the first occurrence keeping its place: {A, null, B, A}
    // becomes {A, B}.
    std::vector<Ref<UIViewController>> list;
    for (const auto& c : controllers)
        if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    const auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    // Walks a copy, because removing a child alters the list that viewControllers refers to.
    for (const auto& c : std::vector(viewControllers())) {
        if (std::find(list.begin(), list.end(), c) != list.end()) continue;
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
    }
    for (const auto& c : list) {
        if (c->parentViewController() == self) continue;
        // The base version is named outright: this class's override calls setViewControllers and
        // would recurse.
        UIViewController::addChildViewController(c);
        c->didMoveToParentViewController(self);
    }
    setChildOrder(list);
    const bool keep = selected_ && std::find(list.begin(), list.end(), selected_) != list.end();
    tabBarItemsChanged();
    // With B selected, {B, C} keeps B and {C, D} selects C; an empty list selects nothing. The bar
    // already has its new items, so select can mark one of them.
    select(keep ? selected_ : (list.empty() ? nullptr : list.front()));
}

void UITabBarController::addChildViewController(const Ref<UIViewController>& child) {
    PF_TABS_MUTATOR("UITabBarController.addChildViewController");
    if (!child) return;
    auto list = viewControllers();
    list.push_back(child);
    setViewControllers(std::move(list));
}

uint64_t UITabBarController::selectedIndex() const {
    const auto& list = viewControllers();
    const auto it = std::find(list.begin(), list.end(), selected_);
    return it == list.end() ? kNotFound : static_cast<uint64_t>(it - list.begin());
}

void UITabBarController::setSelectedIndex(uint64_t index) {
    PF_TABS_MUTATOR("UITabBarController.setSelectedIndex");
    const auto& list = viewControllers();
    if (index >= list.size()) return;
    select(list[index]);
}

void UITabBarController::setSelectedViewController(const Ref<UIViewController>& controller) {
    PF_TABS_MUTATOR("UITabBarController.setSelectedViewController");
    const auto& list = viewControllers();
    if (std::find(list.begin(), list.end(), controller) == list.end()) return;
    select(controller);
}

void UITabBarController::select(const Ref<UIViewController>& controller) {
    const Ref<UIViewController> old = shown_;
    selected_ = controller;
    if (tabBar_) tabBar_->setSelectedItem(controller ? controller->tabBarItem() : nullptr);
    // Off screen, the selection waits for this controller to appear.
    if (!isViewLoaded() || !isAppearingOrAppeared() || old == controller) {
        // The old view leaves now and shown_ is cleared with it. If shown_ kept naming old,
        // choosing old again would look like no change and its view would stay out.
        if (isViewLoaded() && !isAppearingOrAppeared() && old && old != controller) {
            if (const auto& v = old->viewIfLoaded(); v && v->superview() == contentView_)
                v->removeFromSuperview();
            shown_ = nullptr;
        }
        updateTabBarVisibility();
        return;
    }
    if (old) old->beginAppearanceTransition(false, false);
    if (controller) {
        controller->loadViewIfNeeded();
        controller->beginAppearanceTransition(true, false);
        install(controller);
    }
    shown_ = controller;
    // The view is removed only while it is still in the content view, as it may have been moved
    // elsewhere.
    if (old)
        if (const auto& v = old->viewIfLoaded(); v && v->superview() == contentView_)
            v->removeFromSuperview();
    updateTabBarVisibility();
    // Both end calls wait until the views and the bar are in their final places.
    if (old) old->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
}

void UITabBarController::install(const Ref<UIViewController>& controller) {
    const Ref<UIView> view = controller->view();
    view->setFrame(contentView_->bounds());
    view->setAutoresizingMask(kFlexibleSize);
    if (view->superview() != contentView_) contentView_->addSubview(view);
}

std::vector<Ref<UIViewController>> UITabBarController::childrenForAppearance() const {
    if (shown_) return {shown_};
    return {};
}

void UITabBarController::prepareChildrenForAppearance(bool isAppearing) {
    // Catches up with a choice made off screen. It sends no appearance calls itself; it makes
    // shown_ the controller that childrenForAppearance returns.
    if (!isAppearing || shown_ == selected_) return;
    if (shown_)
        if (const auto& v = shown_->viewIfLoaded(); v && v->superview() == contentView_)
            v->removeFromSuperview();
    shown_ = selected_;
    if (shown_) install(shown_);
    updateTabBarVisibility();
}

const Ref<UITabBar>& UITabBarController::tabBar() {
    if (!tabBar_) {
        tabBar_ = alloc<UITabBar>();
        const CGRect screen = UIScreen::mainScreen()->bounds();
        const CGFloat h = platform::currentScreenPreset().tabBarHeight;
        tabBar_->initWithFrame(CGRectMake(0, screen.size.height - h, screen.size.width, h));
        // Weak, since this controller owns the bar and the bar owns the handler; a strong
        // reference would keep both alive.
        Weak<UITabBarController> weak =
            std::static_pointer_cast<UITabBarController>(shared_from_this());
        tabBar_->setSelectHandler([weak](const Ref<UITabBarItem>& item) {
            if (auto tabs = weak.lock()) tabs->itemTapped(item);
        });
        // Needs tabBar_ set, or it returns at once; it brings in tabs added before the bar
        // existed.
        tabBarItemsChanged();
    }
    return tabBar_;
}

void UITabBarController::itemTapped(const Ref<UITabBarItem>& item) {
    for (const auto& c : viewControllers()) {
        if (c->tabBarItem() != item) continue;
        if (auto d = delegate_.lock())
            if (!d->shouldSelectViewController(*this, c).value_or(true)) return;
        // Tapping the tab already selected still reaches the delegate, though select then switches
        // no views. Selections from code bypass both delegate calls.
        select(c);
        if (auto d = delegate_.lock()) d->didSelectViewController(*this, c);
        return;
    }
}

void UITabBarController::tabBarItemsChanged() {
    if (!tabBar_) return;
    std::vector<Ref<UITabBarItem>> items;
    for (const auto& c : viewControllers()) items.push_back(c->tabBarItem());
    tabBar_->setItems(std::move(items));
    tabBar_->setSelectedItem(selected_ ? selected_->tabBarItem() : nullptr);
}

bool UITabBarController::bottomBarHiddenByTop() const {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(selected_);
    return nav && nav->hidesBottomBarForTop();
}

void UITabBarController::updateTabBarVisibility() {
    if (isViewLoaded()) layoutContent();
}

void UITabBarController::loadView() {
    auto container = alloc<UILayoutContainerView>();
    container->initWithFrame(UIScreen::mainScreen()->bounds());
    Weak<UITabBarController> weak =
        std::static_pointer_cast<UITabBarController>(shared_from_this());
    container->setLayoutHandler([weak] {
        if (auto tabs = weak.lock()) tabs->layoutContent();
    });
    contentView_ = alloc<UIView>();
    contentView_->initWithFrame(container->bounds());
    contentView_->setAutoresizingMask(kFlexibleSize);
    // Added before the bar so that the bar lies on top.
    container->addSubview(contentView_);
    container->addSubview(tabBar());
    // Must precede layoutContent, which does nothing until the view counts as loaded.
    setView(container);
    layoutContent();
}

void UITabBarController::layoutContent() {
    if (!tabBar_ || !isViewLoaded()) return;
    const CGRect b = viewIfLoaded()->bounds();
    const CGFloat h = tabBar_->sizeThatFits(b.size).height;
    // A pushed screen that hides the bottom bar moves it below the edge.
    const CGFloat y = bottomBarHiddenByTop() ? b.size.height : b.size.height - h;
    // In a view 667 points high with a 49-point bar, y is 618, or 667 when hidden; the bar's
    // height stays the same.
    tabBar_->setFrame(CGRectMake(0, y, b.size.width, h));
}
