#pragma once
// A view controller seen as a node of the screen tree the tools object
// walks to find the top-most screen: tab bar and navigation containers,
// whom they show, and what each controller presents.
#include <memory>

#include "Core/NSObject.h"
#include "app/Tools/ZVScreenTree.h"

class UIViewController;

class UIViewControllerScreenNode : public ZVScreenNode {
  public:
    explicit UIViewControllerScreenNode(Ref<UIViewController> controller);
    // nullptr for a null controller.
    static std::shared_ptr<ZVScreenNode> nodeFor(const Ref<UIViewController>& controller);
    // The controller behind a node made here; the node itself when it is a
    // controller; otherwise nullptr.
    static Ref<NSObject> objectOf(const std::shared_ptr<ZVScreenNode>& node);

    const Ref<UIViewController>& viewController() const { return controller_; }

    bool isTabBarController() const override;
    bool isNavigationController() const override;
    std::shared_ptr<ZVScreenNode> selectedViewController() const override;
    std::shared_ptr<ZVScreenNode> visibleViewController() const override;
    std::shared_ptr<ZVScreenNode> presentedViewController() const override;

  private:
    Ref<UIViewController> controller_;
};
