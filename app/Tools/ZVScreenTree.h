#pragma once
// What the tools object needs to know about the screens to find the
// top-most one: whether a screen is a tab-bar or navigation container, whom
// it shows, and what it presents. The UI layer implements it on its view
// controllers and installs the key window's root through
// ZVToolsObject::setKeyWindowRootSource.
#include <memory>

class ZVScreenNode {
  public:
    virtual ~ZVScreenNode() = default;

    virtual bool isTabBarController() const { return false; }
    virtual bool isNavigationController() const { return false; }
    // Tab bar: the selected tab's screen.
    virtual std::shared_ptr<ZVScreenNode> selectedViewController() const { return nullptr; }
    // Navigation: the screen in front (top of the stack or what it presents).
    virtual std::shared_ptr<ZVScreenNode> visibleViewController() const { return nullptr; }
    // Any screen: the screen it presents modally, if any.
    virtual std::shared_ptr<ZVScreenNode> presentedViewController() const { return nullptr; }
};
