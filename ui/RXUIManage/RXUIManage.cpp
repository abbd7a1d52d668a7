/*
 * Answers layout questions from live application state: one query asks the key window for its
 * insets, and the notch test combines them with the status-bar orientation. A missing application
 * or window falls back to portrait and zero insets.
 */
#include "ui/RXUIManage/RXUIManage.h"

#include "Core/Runtime.h"

namespace {
struct SharedUIManage {
    Ref<RXUIManage> instance = alloc<RXUIManage>();
};
}  // namespace

Ref<RXUIManage> RXUIManage::sharedManager() {
    return platform::Runtime::current().slot<SharedUIManage>().instance;
}

Ref<UIWindow> RXUIManage::keyWindow() const {
    auto app = UIApplication::sharedApplication();
    return app ? app->keyWindow() : nullptr;
}

UIEdgeInsets RXUIManage::safeAreaInset() const {
    Ref<UIWindow> window = keyWindow();
    return window ? window->safeAreaInsets() : UIEdgeInsets{};
}

bool RXUIManage::isHairHead() const {
    auto app = UIApplication::sharedApplication();
    const UIInterfaceOrientation orientation =
        app ? app->statusBarOrientation() : UIInterfaceOrientation::Portrait;
    return isHairHead(orientation, safeAreaInset());
}

bool RXUIManage::isHairHead(UIInterfaceOrientation orientation, const UIEdgeInsets& insets) {
    if (orientation == UIInterfaceOrientation::LandscapeLeft ||
        orientation == UIInterfaceOrientation::LandscapeRight)
        return insets.left > 0;
    // The comparison is strict: a top inset of 20 gives false, one of 44 gives true.
    return insets.top > 20;
}
