/*
 * Looks up the application's first window and puts views on it, coping with no application, no
 * windows or a null view.
 */
#include "modules/me/Views/ZVMeViewsCommon.h"

#include "UIKit/UIApplication.h"

namespace zvme {

Ref<UIWindow> firstWindow() {
    auto app = UIApplication::existingApplication();
    return app && !app->windows().empty() ? app->windows().front() : nullptr;
}

bool addToFirstWindow(const Ref<UIView>& view) {
    auto window = firstWindow();
    if (!window || !view) return false;
    window->addSubview(view);
    return true;
}

}  // namespace zvme
