#pragma once
// A test-only screen: titled "测试专用", hiding the tab bar while shown.
#include "app/Base/ZVBasicVc.h"

class ZVTextVc : public ZVBasicVc {
    PF_CLASS(ZVTextVc, ZVBasicVc)
  public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
