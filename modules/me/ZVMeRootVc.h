#pragma once
// The root screen of the "我的" tab. From its creation on it answers a
// frozen-account push: the account is signed out locally with
// "该账号被冻结".
#include "app/Base/ZVBasicVc.h"

class ZVMeRootVc : public ZVBasicVc {
    PF_CLASS(ZVMeRootVc, ZVBasicVc)
  public:
    static constexpr const char* kFrozenText = "该账号被冻结";
    void init() override;
    void viewDidLoad() override;
    // The frozen-account answer: local sign-out, no request.
    void outLogingVc();
};
