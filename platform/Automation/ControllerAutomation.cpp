/*
 * Turns a request about what controllers show into one tap on one button. Each tap function starts
 * from frontController(), narrows that down to a button and hands it to tap() in Gestures.h, whose
 * result it returns. Nothing is kept between calls, so each reads the controllers as they stand.
 * isVisible() is asked first because a tap lands at the button's centre, where something covering
 * it would take the touch.
 */
#include "Automation/ControllerAutomation.h"

#include <deque>

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

namespace automation {
namespace {

Ref<UIWindow> screenWindow() {
    auto app = UIApplication::existingApplication();
    if (!app) return nullptr;
    if (auto key = app->keyWindow()) return key;
    return app->windows().empty() ? nullptr : app->windows().front();
}

// The first controller of class T from `start` down through what shows:
// a tab bar's selected tab, a navigation controller's top, other
// containers' children.
template <class T>
Ref<T> findShowing(const Ref<UIViewController>& start) {
    std::deque<Ref<UIViewController>> queue{start};
    while (!queue.empty()) {
        auto c = queue.front();
        queue.pop_front();
        // A null start, selected tab or top controller is queued like any other and dropped here.
        if (!c) continue;
        // Testing before descending, breadth first, makes the match nearest `start` win: of two
        // nested tab bar controllers, the outer is returned.
        if (auto hit = std::dynamic_pointer_cast<T>(c)) return hit;
        if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(c))
            queue.push_back(tabs->selectedViewController());
        else if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c))
            queue.push_back(nav->topViewController());
        else
            for (const auto& child : c->childViewControllers()) queue.push_back(child);
    }
    return nullptr;
}

}  // namespace

Ref<UIViewController> frontController() {
    const auto window = screenWindow();
    Ref<UIViewController> c = window ? window->rootViewController() : nullptr;
    while (c && c->presentedViewController()) c = c->presentedViewController();
    return c;
}

bool tapAlertAction(const std::string& title) {
    const auto alert = std::dynamic_pointer_cast<UIAlertController>(frontController());
    if (!alert || alert->isBeingDismissed()) return false;
    for (const auto& action : alert->actions()) {
        if (action->title() != title || !action->isEnabled()) continue;
        const auto button = alert->buttonForAction(action);
        // The first enabled action with this title decides. If its button is missing or not
        // visible the answer is false, and a later action with the same title is not tried.
        return button && isVisible(button) && tap(button);
    }
    return false;
}

bool tapTab(size_t index) {
    const auto tabs = findShowing<UITabBarController>(frontController());
    if (!tabs) return false;
    const auto& buttons = tabs->tabBar()->buttons();
    // The range check must come first, as it guards both uses of buttons[index]: with three tabs,
    // index 3 returns false.
    if (index >= buttons.size() || !isVisible(buttons[index])) return false;
    return tap(buttons[index]);
}

bool tapBack() {
    // The innermost navigation controller whose back button shows.
    Ref<UIView> back;
    std::deque<Ref<UIViewController>> queue{frontController()};
    while (!queue.empty()) {
        auto c = queue.front();
        queue.pop_front();
        if (!c) continue;
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) {
            // The walk goes on after a hit and later hits overwrite `back`, so a deeper
            // controller's button replaces an outer one's, while one without a visible button
            // leaves the outer one's standing.
            if (const auto& b = nav->navigationBar()->backButton(); b && isVisible(b)) back = b;
            queue.push_back(nav->topViewController());
        } else if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(c)) {
            queue.push_back(tabs->selectedViewController());
        } else {
            for (const auto& child : c->childViewControllers()) queue.push_back(child);
        }
    }
    return back && tap(back);
}

}  // namespace automation
