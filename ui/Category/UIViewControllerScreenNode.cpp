/*
 * Wraps a view controller so that code which knows only ZVScreenNode can ask what it shows or
 * presents. Each step asks the wrapped controller for its neighbour and passes it through nodeFor,
 * so a null neighbour ends the walk. Nodes are made afresh on each step, so compare the objects
 * from objectOf, not the node pointers.
 */
#include "ui/Category/UIViewControllerScreenNode.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIViewController.h"

UIViewControllerScreenNode::UIViewControllerScreenNode(Ref<UIViewController> controller)
    : controller_(std::move(controller)) {}

std::shared_ptr<ZVScreenNode> UIViewControllerScreenNode::nodeFor(
    const Ref<UIViewController>& controller) {
    if (!controller) return nullptr;
    return std::make_shared<UIViewControllerScreenNode>(controller);
}

Ref<NSObject> UIViewControllerScreenNode::objectOf(const std::shared_ptr<ZVScreenNode>& node) {
    // A null node fails both casts and comes out as nullptr.
    if (auto adapter = std::dynamic_pointer_cast<UIViewControllerScreenNode>(node))
        return adapter->viewController();
    return std::dynamic_pointer_cast<NSObject>(node);
}

bool UIViewControllerScreenNode::isTabBarController() const {
    return isKind<UITabBarController>(controller_);
}

bool UIViewControllerScreenNode::isNavigationController() const {
    return isKind<UINavigationController>(controller_);
}

std::shared_ptr<ZVScreenNode> UIViewControllerScreenNode::selectedViewController() const {
    // A controller of another kind fails the cast and gives nullptr, so callers need not test
    // isTabBarController first.
    auto tabs = std::dynamic_pointer_cast<UITabBarController>(controller_);
    return tabs ? nodeFor(tabs->selectedViewController()) : nullptr;
}

std::shared_ptr<ZVScreenNode> UIViewControllerScreenNode::visibleViewController() const {
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller_);
    return navigation ? nodeFor(navigation->visibleViewController()) : nullptr;
}

std::shared_ptr<ZVScreenNode> UIViewControllerScreenNode::presentedViewController() const {
    return controller_ ? nodeFor(controller_->presentedViewController()) : nullptr;
}
