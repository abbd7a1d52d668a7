/*
 * Connects windows to the application object, which holds the window list and the key window; a
 * window finds out whether it is key by comparing itself with the application's. Changes of root
 * controller go out through one process-wide hook, stored under a mutex. Initialising a window or
 * making it key calls shared_from_this, so a shared pointer must own the window by then.
 */
#include "UIKit/UIWindow.h"

#include <mutex>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

#define PF_VIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace platform::detail {
namespace {
std::mutex hookMutex;
RootViewControllerHook& rootHook() {
    // Built on first use, so a hook installed during another file's static initialisation finds it
    // ready.
    static RootViewControllerHook hook;
    return hook;
}
}  // namespace

void setRootViewControllerHook(RootViewControllerHook hook) {
    std::lock_guard lock(hookMutex);
    rootHook() = std::move(hook);
}
}  // namespace platform::detail

UIWindow::UIWindow() {
    // Windows are hidden until shown.
    layer()->setHidden(true);
}

UIWindow::~UIWindow() = default;

void UIWindow::initWithFrame(CGRect frame) {
    PF_VIEW_MUTATOR("UIWindow.initWithFrame");
    UIView::initWithFrame(frame);
    UIApplication::sharedApplication()->addWindow(
        std::static_pointer_cast<UIWindow>(shared_from_this()));
}

void UIWindow::init() {
    initWithFrame(UIScreen::mainScreen()->bounds());
}

void UIWindow::setRootViewController(Ref<UIViewController> controller) {
    PF_VIEW_MUTATOR("UIWindow.setRootViewController");
    // Setting the current controller again does not run the hook.
    if (controller == rootViewController_) return;
    // The old controller stays alive in this local until the hook has finished with it.
    Ref<UIViewController> old = std::move(rootViewController_);
    rootViewController_ = std::move(controller);
    platform::detail::RootViewControllerHook hook;
    {
        // The hook is copied under the lock and called after its release. A hook that sets a root
        // controller itself would otherwise lock the same non-recursive mutex twice.
        std::lock_guard lock(platform::detail::hookMutex);
        hook = platform::detail::rootHook();
    }
    if (hook) hook(*this, old, rootViewController_);
}

void UIWindow::makeKeyAndVisible() {
    PF_VIEW_MUTATOR("UIWindow.makeKeyAndVisible");
    setHidden(false);
    makeKeyWindow();
}

void UIWindow::makeKeyWindow() {
    PF_VIEW_MUTATOR("UIWindow.makeKeyWindow");
    UIApplication::sharedApplication()->setKeyWindow(
        std::static_pointer_cast<UIWindow>(shared_from_this()));
}

bool UIWindow::isKeyWindow() const {
    auto app = UIApplication::existingApplication();
    // With no application yet, no window is key.
    return app && app->keyWindow().get() == this;
}

void UIWindow::setWindowLevel(UIWindowLevel level) {
    PF_VIEW_MUTATOR("UIWindow.setWindowLevel");
    windowLevel_ = level;
}

UIEdgeInsets UIWindow::safeAreaInsets() const {
    return platform::currentScreenPreset().safeArea;
}

Ref<UIScreen> UIWindow::screen() const {
    return UIScreen::mainScreen();
}

Ref<UIResponder> UIWindow::nextResponder() const {
    return UIApplication::existingApplication();
}
