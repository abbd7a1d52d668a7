#pragma once
// The sign-in screen, always inside its own navigation controller
// (initLoginVC). Mode 1 signs in with an own account number (login key,
// then the digest), mode 2 with a partner-platform account (salted digest,
// then the partner token traded for a session). When the service asks for
// a human check the slider shows, and the next attempt carries its result.
// The class operations sign out: by request, by a frozen account, and the
// clean-up every login screen runs when it loads.
#include <functional>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Login/ZVLonginTexFileView.h"

class UIImageView;
class UINavigationController;
class ZVAliSilderVerifyView;
class ZVVerifyCodeManager;

// User defaults written after a sign-in.
inline constexpr const char* kLoginAccountKey = "LOGINACCOUNTKEY";
inline constexpr const char* kMyUserInforKey = "MYUSERINFOR";
// Posted (no object) after a sign-out so the chats tab empties its list.
inline constexpr const char* kChangeGroupList = "kChangeGroupList";

class ZVLoginVc : public ZVBasicVc, public ZVLonginTexFileViewDalegate {
    PF_CLASS(ZVLoginVc, ZVBasicVc)
  public:
    static constexpr const char* kPartnerName = "翎岚乐汇";
    static constexpr const char* kSliderFirst = "请先验证滑动码";
    static constexpr const char* kEmptyPassword = "密码不能为空";
    static constexpr const char* kPasswordRule = "密码为8〜16位且包含字母，数字，符号中的至少两个";
    static constexpr const char* kEnabledColor = "#32CD5A";
    static constexpr const char* kDisabledColor = "#D1D1D5";
    static constexpr double kToastSeconds = 2;

    // A new login screen inside a styled plain navigation controller.
    static Ref<UINavigationController> initLoginVC();
    // Whether `root` is the navigation controller of a login screen.
    static bool isLoginRoot(const Ref<UIViewController>& root);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void addView();
    void addSliderView();
    void getDFLoginTypeRequest();

    void typeButtonAction();
    void iconEyeAction();
    void findPwdAction();
    void loginAction();
    void otherLoginAction();
    void urlTapAction() {}
    void showBoxView(const std::string& text);

    // Row delegate.
    void textFieldViewTextType(UITextField& textField,
                               const std::optional<std::string>& text) override;
    void textFieldShouldReturn() override;

    // Own-account login (mode 1).
    void updDataWith(const std::string& account, const std::string& pwd);
    void saveLoginData();
    // Partner-account login (mode 2): step 1, then step 2 with the token.
    void accountLogin(const std::string& account, const std::string& pwd);
    void addXTokenToLogin(const std::string& partnerToken);
    // The partner login's "password": md5( md5( lower(account) + md5(pwd) )
    // + salt ), lower-case hex. Stands in for the password: never logged.
    static std::string partnerPasswordDigest(const std::string& account, const std::string& pwd,
                                             const std::string& salt);

    // Sign-out: the server step, then the standard completion.
    static void userLogout();
    // The server step; on success cleaLoginData, then `completion("")`.
    static void userLogoutSuccess(std::function<void(const std::string&)> completion);
    // Removes the session's stored data and the token held in memory.
    static void cleaLoginData();
    // Local sign-out with `text` shown (a frozen account); no request.
    static void userLogoutWith(const std::string& text);

    // ---- State (read by tests and the flows) ----
    const Ref<ZVLonginTexFileView>& acccountFile() const { return acccountFile_; }
    const Ref<ZVLonginTexFileView>& pwdFile() const { return pwdFile_; }
    const Ref<UIButton>& iconEye() const { return iconEye_; }
    const Ref<UIButton>& loginBtn() const { return loginBtn_; }
    const Ref<UIButton>& findPwdBtn() const { return findPwdBtn_; }
    const Ref<UILabel>& typeButton() const { return typeButton_; }
    const Ref<ZVAliSilderVerifyView>& sliderView() const { return sliderView_; }
    int64_t longType() const { return longType_; }
    const std::optional<JsonValue>& zvSliderData() const { return zvSliderData_; }
    const std::optional<JsonValue>& appSliderData() const { return appSliderData_; }
    bool sliderSuccess() const { return sliderSuccess_; }
    const std::string& keyType() const { return keyType_; }

  private:
    Ref<ZVLoginVc> me();
    void setLoginEnabled(bool enabled);
    void showSlider(bool reloadOnly, bool own);
    // Where the forgotten-password screen will be pushed from.
    void openSettingPwd();
    void signedIn();

    Ref<ZVLonginTexFileView> acccountFile_;
    Ref<ZVLonginTexFileView> pwdFile_;
    Ref<UIButton> iconEye_;
    Ref<UIImageView> avatar_;
    int64_t longType_ = 1;
    Ref<ZVAliSilderVerifyView> sliderView_;
    std::optional<JsonValue> zvSliderData_;
    std::optional<JsonValue> appSliderData_;
    bool sliderSuccess_ = false;
    Ref<ZVVerifyCodeManager> manager_;
    Ref<UIButton> loginBtn_;
    Ref<UIButton> findPwdBtn_;
    Ref<UILabel> typeButton_;
    std::string keyType_;
};
