// The password screen's calls: the password status, the change and the
// identity check. Digests and the identity salt are never logged.
#include "Component/HUD/RXHUD.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Path/VSADigest.h"
#include "Vessa/Result/VSACast.h"
#include "app/Login/ZVLoginSettings.h"
#include "app/Login/ZVLoginVc.h"
#include "app/Password/ZVPasswordBoxes.h"
#include "app/Password/ZVPasswordRequests.h"
#include "app/Password/ZVSettingPwdMiniVc.h"
#include "app/Password/ZVSettingPwdVc.h"
#include "app/Tools/ZVStringTools.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/me/ZVMeProfile.h"

namespace {

// The login digest upper-cases the account number; the change digests
// must be made on the same form or the new password could never sign in.
std::string upperASCII(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

std::string stringAt(const JsonValue& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string ZVSettingPwdVc::identityDigest(const std::string& account, const std::string& pwd,
                                           const std::string& salt) {
    const std::string first = md5String(stringToLower(account) + md5String(pwd));
    return md5String(first + salt);
}

std::optional<std::string> ZVSettingPwdVc::sessionAccountNumber() {
    // The profile fetched for this session only: the cached one, or the
    // record of the signed-in user, may be another account's after a
    // partner-account sign-in.
    auto profile = zvme::sessionProfile();
    if (profile && profile->zv_id && !profile->zv_id->empty()) return upperASCII(*profile->zv_id);
    // Without a profile, the number of the last sign-in when that was an
    // own-account one; a partner sign-in leaves a number of an earlier
    // session behind, which must not be used.
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (stringAt(defaults->objectForKey(kLoginAccountKey), "loginType") != "1") return std::nullopt;
    const std::string zvid = stringAt(defaults->objectForKey(kMyUserInforKey), "zvid");
    if (zvid.empty()) return std::nullopt;
    return upperASCII(zvid);
}

void ZVSettingPwdVc::chengPwdView() {
    setTitle(kChangeTitle);
    auto request = alloc<ZVGetOldPwdSettingReuqest>();
    const Weak<ZVSettingPwdVc> weakSelf = me();
    request->post(JsonValue::object(), [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        auto reply = result ? vsa_cast<ZVGetOldPwdSettingModel>(result->value()) : nullptr;
        if (!reply) return;
        if (reply->s == "1") {
            self->addViewWith(reply->pwd_status && std::atoll(reply->pwd_status->c_str()) == 1);
        } else if (reply->m && !reply->m->empty()) {
            RXHUD::showMessage(reply->m, kToastSeconds, self->view());
        }
    });
}

void ZVSettingPwdVc::addCodeView(const std::string& account, const std::string& pwd) {
    RXHUD::showLoadingOn(view());
    const std::string salt = ZVLoginSettings::identitySalt();
    JsonValue params = {{"username", account},
                        {"password", identityDigest(account, pwd, salt)},
                        {"random", base64EncodeString(salt)},
                        {"req_url", ZVToolsObject::getTypeComUrl()}};
    auto request = alloc<ZVIdentityPwdReuqest>();
    const Weak<ZVSettingPwdVc> weakSelf = me();
    request->post(params, [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = result ? vsa_cast<ZVIdentityPwdModel>(result->value()) : nullptr;
        if (reply && reply->v_token && !reply->v_token->empty()) {
            auto next = alloc<ZVSettingPwdMiniVc>();
            next->init();
            next->setZvId(reply->zv_id.value_or(""));
            next->setV_token(*reply->v_token);
            if (auto navigation = self->navigationController())
                navigation->pushViewController(next, true);
            return;
        }
        if (reply && reply->m && !reply->m->empty())
            RXHUD::showMessage(reply->m, kToastSeconds, self->view());
    });
}

void ZVSettingPwdVc::pwdUpdate(const std::string& newPwd,
                               const std::optional<std::string>& oldPwd) {
    const auto zvid = sessionAccountNumber();
    if (!zvid) {
        showBoxView(kUnknownAccount);
        return;
    }
    RXHUD::showLoadingOn(view());
    JsonValue params = {{"pwd_new", KBLoginRequest::pwdMD5(newPwd, *zvid)},
                        {"pwd_old", oldPwd ? KBLoginRequest::pwdMD5(*oldPwd, *zvid) : ""}};
    auto request = alloc<ZVPwdUpdateReuqest>();
    const Weak<ZVSettingPwdVc> weakSelf = me();
    request->post(params, [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = result ? vsa_cast<ZVPwdUpdateModel>(result->value()) : nullptr;
        if (reply && reply->s == "1") {
            ZVLoginVc::userLogoutSuccess([](const std::string&) { zvpwd::showPasswordChanged(); });
            return;
        }
        if (reply && reply->m && !reply->m->empty())
            RXHUD::showMessage(reply->m, kToastSeconds, self->view());
    });
}
