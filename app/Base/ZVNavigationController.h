#pragma once
// A navigation controller of the app's own, without behaviour of its own;
// the tabs and the login screen use the plain one (ZVNavigationStyle.h).
#include "UIKit/UINavigationController.h"

class ZVNavigationController : public UINavigationController {
    PF_CLASS(ZVNavigationController, UINavigationController)
  public:
    void viewDidLoad() override { UINavigationController::viewDidLoad(); }
};
