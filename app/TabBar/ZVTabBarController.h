#pragma once
// The signed-in root of the window: five tabs, each a navigation controller
// (styled like the login screen's, with the full-screen swipe back) around
// the tab's root screen. A new instance replaces the window's root after
// every sign-in; its root screens are all made when it loads.
#include <string>

#include "UIKit/UITabBarController.h"

class UINavigationController;

class ZVTabBarController : public UITabBarController {
    PF_CLASS(ZVTabBarController, UITabBarController)
  public:
    static constexpr const char* kTitleNormalColor = "#2B2F40";
    static constexpr const char* kTitleSelectedColor = "#68BB1E";

    void viewDidLoad() override;
    void addChildVc(const Ref<UIViewController>& root, const std::string& title,
                    const std::string& normalImage, const std::string& selectedImage);

    // The selected tab's navigation controller while a tab bar is the key
    // window's root; nullptr otherwise (the login screen, no window). The
    // screens ask ZVAppHooks::currentNav(), which answers this.
    static Ref<UINavigationController> currentNav();
};
