/*
 * Walks from the running application through its key window and tab bar controller to the selected
 * navigation controller, and keeps one online flag per runtime. A missing step is passed on as
 * null, so the walk ends in nullptr instead of a crash. Readers of the atomic flag take no lock.
 */
#include "app/Base/ZVAppHooks.h"

#include <atomic>

#include "Core/Runtime.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

namespace {

struct OnlineState {
    // Written on the main thread by the network watch; read from any.
    std::atomic<bool> online{false};
};

}  // namespace

namespace ZVAppHooks {

Ref<UINavigationController> currentNav() {
    auto app = UIApplication::existingApplication();
    auto window = app ? app->keyWindow() : nullptr;
    auto tabs = window ? std::dynamic_pointer_cast<UITabBarController>(window->rootViewController())
                       : nullptr;
    if (!tabs) return nullptr;
    return std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
}

bool haveInternet() {
    return platform::Runtime::current().slot<OnlineState>().online.load();
}

void setHaveInternet(bool online) {
    platform::Runtime::current().slot<OnlineState>().online.store(online);
}

}  // namespace ZVAppHooks
