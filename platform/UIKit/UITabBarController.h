#pragma once
// Tabs: one child controller showing at a time above a tab bar of the
// children's tab bar items. Switching tabs is synchronous: old
// willDisappear, new willAppear (its view loading first if it never
// showed), old didDisappear, new didAppear; a navigation controller passes
// these on to its top controller. The selected child's view fills the
// controller's view: the tab bar is translucent and lies over the content.
// The bar hides when its `hidden` is set, and also while the selected
// navigation controller shows a pushed controller that hides the bottom
// bar (the bar then moves below the screen's edge).
#include <cstdint>
#include <optional>
#include <vector>

#include "UIKit/UIViewController.h"

class UITabBar;
class UITabBarController;
class UITabBarItem;

// Every method is optional.
class UITabBarControllerDelegate {
  public:
    virtual ~UITabBarControllerDelegate() = default;
    // Empty: yes.
    virtual std::optional<bool> shouldSelectViewController(
        UITabBarController& tabBarController, const Ref<UIViewController>& viewController) {
        return std::nullopt;
    }
    // After a tap on a tab selected it.
    virtual void didSelectViewController(UITabBarController& tabBarController,
                                         const Ref<UIViewController>& viewController) {}
};

class UITabBarController : public UIViewController {
    PF_CLASS(UITabBarController, UIViewController)
  public:
    // "No selection", as selectedIndex answers without tabs.
    static constexpr uint64_t kNotFound = UINT64_MAX;

    UITabBarController();
    ~UITabBarController() override;

    const std::vector<Ref<UIViewController>>& viewControllers() const {
        return childViewControllers();
    }
    // The first tab is selected unless the selected controller stays.
    void setViewControllers(std::vector<Ref<UIViewController>> controllers, bool animated = false);
    // Adds a tab after the others (the first one added is selected).
    void addChildViewController(const Ref<UIViewController>& child) override;

    uint64_t selectedIndex() const;
    void setSelectedIndex(uint64_t index);
    Ref<UIViewController> selectedViewController() const { return selected_; }
    void setSelectedViewController(const Ref<UIViewController>& controller);

    const Ref<UITabBar>& tabBar();

    const Weak<UITabBarControllerDelegate>& delegate() const { return delegate_; }
    void setDelegate(const Weak<UITabBarControllerDelegate>& delegate) { delegate_ = delegate; }

    // The children's items changed (a child replaced its tab bar item).
    void tabBarItemsChanged();
    // Shows or hides the bar for what the selected tab shows now.
    void updateTabBarVisibility();

    void loadView() override;

  protected:
    std::vector<Ref<UIViewController>> childrenForAppearance() const override;
    void prepareChildrenForAppearance(bool isAppearing) override;

  private:
    void select(const Ref<UIViewController>& controller);
    void install(const Ref<UIViewController>& controller);
    void layoutContent();
    bool bottomBarHiddenByTop() const;
    void itemTapped(const Ref<UITabBarItem>& item);

    Ref<UITabBar> tabBar_;
    Ref<UIView> contentView_;
    Ref<UIViewController> selected_;
    // The controller whose view is in the content view.
    Ref<UIViewController> shown_;
    Weak<UITabBarControllerDelegate> delegate_;
};
