#pragma once
// The applet web page, so far only the part the floating bubble relies on:
// the page drives the bubble from its own appearance. On appearing it
// hides the navigation bar, attaches the bubble to itself and keeps the
// cancel corner off; on disappearing it shows the bar again, puts the
// bubble in its away look and lets the corner remove it.
#include "UIKit/UIViewController.h"

class ZVAppletsWebVc : public UIViewController {
    PF_CLASS(ZVAppletsWebVc, UIViewController)
  public:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
