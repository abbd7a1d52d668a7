/*
 * Presents UIKit controllers as screen nodes, so the tools object can walk the screens from the
 * key window's root. The installed callback looks the window up afresh on each call and wraps its
 * root; each step from there wraps the next controller in a new node. A null node means there is
 * nothing further that way.
 */
#include "app/Main/ScreenNodes.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "app/Tools/ZVToolsObject.h"

namespace app {

namespace {
class ControllerNode : public ZVScreenNode {
  public:
    explicit ControllerNode(Ref<UIViewController> vc) : vc_(std::move(vc)) {}

    // Turns a null controller into a null node, so the steps below can pass a lookup's result
    // straight in, and a node made here has a controller.
    static std::shared_ptr<ZVScreenNode> wrap(const Ref<UIViewController>& vc) {
        return vc ? std::make_shared<ControllerNode>(vc) : nullptr;
    }
    bool isTabBarController() const override { return isKind<UITabBarController>(vc_); }
    bool isNavigationController() const override { return isKind<UINavigationController>(vc_); }
    std::shared_ptr<ZVScreenNode> selectedViewController() const override {
        auto tabs = cast<UITabBarController>(vc_);
        return tabs ? wrap(tabs->selectedViewController()) : nullptr;
    }
    std::shared_ptr<ZVScreenNode> visibleViewController() const override {
        auto nav = cast<UINavigationController>(vc_);
        return nav ? wrap(nav->visibleViewController()) : nullptr;
    }
    std::shared_ptr<ZVScreenNode> presentedViewController() const override {
        return wrap(vc_->presentedViewController());
    }

  private:
    Ref<UIViewController> vc_;
};
}  // namespace

void installKeyWindowScreenSource() {
    ZVToolsObject::setKeyWindowRootSource([]() -> std::shared_ptr<ZVScreenNode> {
        auto application = UIApplication::existingApplication();
        auto window = application ? application->keyWindow() : nullptr;
        return window ? ControllerNode::wrap(window->rootViewController()) : nullptr;
    });
}

}  // namespace app
