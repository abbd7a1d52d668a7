#pragma once
// The sign-out sheet of the settings screen: a rounded card with a question,
// "退出登录" (signs out through the service; the sheet goes with the window's
// root) and "取消" (closes the sheet).
#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"
#include "app/Base/ZVBasicVc.h"

class ZVLogoutAlertVc : public ZVBasicVc {
    PF_CLASS(ZVLogoutAlertVc, ZVBasicVc)
  public:
    static constexpr CGFloat kCornerRadius = 15;
    static constexpr const char* kQuestion = "确定退出登录吗？";
    static constexpr const char* kLogoutTitle = "退出登录";
    static constexpr const char* kCancelTitle = "取消";

    void viewDidLoad() override;
    void cancel(UIButton* sender);
    void logout(UIButton* sender);

    Ref<UIView> cv() const { return cv_.lock(); }

  private:
    Weak<UIView> cv_;
};
