#pragma once
// A plain screen with a red background; nothing creates it.
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

class ViewController : public UIViewController {
    PF_CLASS(ViewController, UIViewController)
  public:
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::redColor());
    }
};
