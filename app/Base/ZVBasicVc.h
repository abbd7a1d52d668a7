#pragma once
// The base of every screen of the app: a white background, a back button
// that shows only the arrow on the screen pushed over it, and the light
// appearance whatever the system's.
#include "UIKit/UIViewController.h"

class ZVBasicVc : public UIViewController {
    PF_CLASS(ZVBasicVc, UIViewController)
  public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
