/*
 * Builds a new box per call and adds it to the first window instead of a screen's view, so the
 * callers need not pass a view or controller. With no application or no window, nothing is shown
 * and the caller is not told.
 */
#include "app/Password/ZVPasswordBoxes.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"
#include "app/Login/ZVLoginVc.h"
#include "app/Password/ZVSettingPwdVc.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace zvpwd {

namespace {

Ref<UIWindow> firstWindow() {
    auto app = UIApplication::existingApplication();
    return app && !app->windows().empty() ? app->windows().front() : nullptr;
}

}  // namespace

void showPrompt(const std::string& text) {
    auto window = firstWindow();
    if (!window) return;
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(text, std::optional<std::string>(ZVShowBoxView::kConfirm));
    window->addSubview(box);
}

void showPasswordChanged() {
    auto window = firstWindow();
    if (!window) return;
    auto box = alloc<ZVShowBoxView>();
    box->initWithtitle(std::string(ZVSettingPwdVc::kChangedTitle),
                       std::string(ZVSettingPwdVc::kChangedDetail), std::string("确认"));
    // The window holds the box and the box holds this block, so a strong window here would close a
    // reference cycle.
    const Weak<UIWindow> weakWindow = window;
    box->setBlock([weakWindow](const std::string&) {
        if (auto w = weakWindow.lock()) w->setRootViewController(ZVLoginVc::initLoginVC());
    });
    window->addSubview(box);
}

}  // namespace zvpwd
