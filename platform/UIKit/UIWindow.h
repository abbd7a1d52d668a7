#pragma once
// A window: the root of a view tree on the screen. Windows start hidden;
// makeKeyAndVisible shows one and makes it the key window. The application
// keeps every initialised window in its list, in creation order.
#include <functional>
#include <memory>

#include "UIKit/UIView.h"

class UIScreen;
class UIViewController;
class UIEvent;

namespace platform::detail {
class GestureArena;
}

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

class UIWindow : public UIView {
    PF_CLASS(UIWindow, UIView)
  public:
    UIWindow();
    ~UIWindow() override;

    // Joins the application's window list.
    void initWithFrame(CGRect frame) override;
    // initWithFrame with the screen's bounds.
    void init() override;

    const Ref<UIViewController>& rootViewController() const { return rootViewController_; }
    // Stores the controller and lets the controller layer install its view
    // (see platform::detail::setRootViewControllerHook).
    void setRootViewController(Ref<UIViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    UIWindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(UIWindowLevel level);

    // The screen preset's insets.
    UIEdgeInsets safeAreaInsets() const override;
    Ref<UIScreen> screen() const;

    // The application.
    Ref<UIResponder> nextResponder() const override;

    // Delivers the event's touches that belong to this window: recognisers
    // first, then the hit-test view (see UIGestureArena.h).
    void sendEvent(UIEvent* event);

  private:
    std::shared_ptr<platform::detail::GestureArena> gestureArena_;
    Ref<UIViewController> rootViewController_;
    UIWindowLevel windowLevel_ = UIWindowLevelNormal;
};

namespace platform::detail {
// Installs the root controller's view when a window's root controller
// changes; the controller layer sets it. Called with the old and the new
// controller after the window stored the new one.
using RootViewControllerHook =
    std::function<void(UIWindow& window, const Ref<UIViewController>& oldController,
                       const Ref<UIViewController>& newController)>;
void setRootViewControllerHook(RootViewControllerHook hook);
}  // namespace platform::detail
