#pragma once
// The second step after a passed security check: a new password typed
// twice is sent with the check's one-time token to the forced reset. The
// reset ends every session of the account, so this device's session is
// cleared too before the user is asked to sign in again.
#include <string>

#include "UIKit/UIButton.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Password/ZVSettingPwdView.h"

class ZVSettingPwdMiniVc : public ZVBasicVc {
    PF_CLASS(ZVSettingPwdMiniVc, ZVBasicVc)
  public:
    static constexpr double kToastSeconds = 2;

    const std::string& zvId() const { return zvId_; }
    void setZvId(std::string zvId) { zvId_ = std::move(zvId); }
    // The one-time token of the identity check: a secret, never logged.
    const std::string& v_token() const { return v_token_; }
    void setV_token(std::string token) { v_token_ = std::move(token); }

    void viewDidLoad() override;
    void addView();
    void QDAction();
    void pwdUpdate(const std::string& newPwd);
    void showBoxView(const std::string& text);
    // Back to the navigation root, past the security check.
    void clicked();

    const Ref<ZVSettingPwdView>& pwdView() const { return pwdView_; }
    const Ref<ZVSettingPwdView>& aPwdView() const { return aPwdView_; }
    const Ref<UIButton>& QD() const { return QD_; }
    const Ref<UIButton>& backButton() const { return backButton_; }

  private:
    Ref<ZVSettingPwdMiniVc> me();

    std::string zvId_;
    std::string v_token_;
    Ref<ZVSettingPwdView> pwdView_;
    Ref<ZVSettingPwdView> aPwdView_;
    Ref<UIButton> QD_;
    Ref<UIButton> backButton_;
};
