#pragma once
// The password screen in two modes, chosen by myType before it is shown:
// 0 and 1 are the partner-account security check (the account and
// password of the partner platform prove the own account is the user's;
// the set-new-password screen follows), 2 sets or changes the own
// password (with an old-password row when the account has one) and signs
// the user out after a change.
//
// Passwords never leave the screen in the clear: the requests carry
// digests, and neither the digests nor the identity salt are logged.
#include <optional>
#include <string>

#include "UIKit/UIButton.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Password/ZVSettingPwdView.h"

class ZVVerifyCodeManager;

class ZVSettingPwdVc : public ZVBasicVc, public ZVSettingPwdViewDalegate {
    PF_CLASS(ZVSettingPwdVc, ZVBasicVc)
  public:
    static constexpr const char* kCheckTitle = "安全认证";
    static constexpr const char* kChangeTitle = "设置密码";
    static constexpr const char* kEnabledColor = "#32CD5A";
    static constexpr const char* kDisabledColor = "#999999";
    static constexpr const char* kMissingAccount = "请输入账号或密码";
    static constexpr const char* kEmptyPassword = "设置的密码不能为空";
    static constexpr const char* kMismatch = "输入两次密码不一致";
    static constexpr const char* kPasswordRule = "密码为8〜16位且包含字母，数字，符号中的至少两个";
    static constexpr const char* kSameAsOld = "新密码不能与旧密码相同";
    // The change digests need the session's own account number; after a
    // partner-only sign-in it may be unknown, and guessing would store a
    // password nobody can sign in with.
    static constexpr const char* kUnknownAccount =
        "无法确认当前佐维号，请使用佐维号重新登录后再设置密码";
    static constexpr const char* kChangedTitle = "账号密码已修改";
    static constexpr const char* kChangedDetail = "该账号所关联的设备要重新登录";
    static constexpr double kToastSeconds = 2;

    int64_t myType() const { return myType_; }
    void setMyType(int64_t type) { myType_ = type; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void settingView();
    void chengPwdView();
    void addViewWith(bool hasPassword);

    void QDAction1();
    void addCodeView(const std::string& account, const std::string& pwd);
    void QDAction();
    void pwdUpdate(const std::string& newPwd, const std::optional<std::string>& oldPwd);
    void findPwdAction();
    void showBoxView(const std::string& text);

    // Row delegate: applies the enable rule to the confirm button.
    void settingPwdViewTextString() override;
    // The enable rule, on the texts as they stand.
    bool textButtom() const;
    bool pwdJudgment() const;

    // md5( md5( lowerASCII(account) + md5(pwd) ) + salt ), lower-case hex.
    static std::string identityDigest(const std::string& account, const std::string& pwd,
                                      const std::string& salt);
    // The own account number the change digests are made with: the
    // profile's, else the one of the last own-account sign-in; nullopt
    // when the session has none (a partner sign-in records none).
    static std::optional<std::string> sessionAccountNumber();

    const Ref<ZVSettingPwdView>& pwdView() const { return pwdView_; }
    const Ref<ZVSettingPwdView>& aPwdView() const { return aPwdView_; }
    const Ref<ZVSettingPwdView>& pwd() const { return pwd_; }
    const Ref<UIButton>& QD() const { return QD_; }
    const Ref<ZVVerifyCodeManager>& manager() const { return manager_; }

  private:
    Ref<ZVSettingPwdVc> me();
    Ref<ZVSettingPwdView> makeRow(CGRect frame, const std::string& title,
                                  const std::string& placeholder, bool delegated);
    Ref<UIButton> makeConfirm(CGFloat y, bool enabled);

    int64_t myType_ = 0;
    Ref<ZVSettingPwdView> pwdView_;
    Ref<ZVSettingPwdView> aPwdView_;
    Ref<ZVSettingPwdView> pwd_;
    Ref<UIButton> QD_;
    Ref<ZVVerifyCodeManager> manager_;
};
