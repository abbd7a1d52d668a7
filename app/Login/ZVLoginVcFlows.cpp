// The sign-in flows of the login screen (own account, partner account) and
// the sign-out operations. Digests, keys and tokens are never logged.
#include "Component/HUD/RXHUD.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/External/ExternSiteRequests.h"
#include "Vessa/Networking/Login/KBLoginkeyRequest.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"
#include "Vessa/Path/VSADigest.h"
#include "Vessa/Result/VSACast.h"
#include "WebKit/WKWebsiteDataStore.h"
#include "app/Login/ZVLoginRequests.h"
#include "app/Login/ZVLoginSettings.h"
#include "app/Login/ZVLoginVc.h"
#include "app/Slider/ZVAliSilderVerifyView.h"
#include "app/TabBar/ZVTabBarController.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/me/Applets/ZVAppletSettings.h"
#include "ui/FloatingWindow/XWFloatingAnimator.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

namespace {

Ref<UIWindow> firstWindow() {
    auto app = UIApplication::existingApplication();
    return app && !app->windows().empty() ? app->windows().front() : nullptr;
}

void setRoot(const Ref<UIViewController>& root) {
    if (auto window = firstWindow()) window->setRootViewController(root);
}

Ref<ZVTabBarController> newTabBar() {
    auto tabs = alloc<ZVTabBarController>();
    tabs->init();
    return tabs;
}

std::string text(const JsonValue& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The slider check's session id: "sid" as the check vendor's script posts
// it, else "sessionId" as the app's own slider pages post it. Without the
// second the app's pages could never pass the check: the host refuses an
// empty session id.
std::string sliderSessionId(const JsonValue& result) {
    std::string id = text(result, "sid");
    return id.empty() ? text(result, "sessionId") : id;
}

// A request that failed without a reply the flow can act on (no
// connection, an error status, a body that is not the service's reply:
// neither a status nor a message) would otherwise end in silence: the spinner goes and nothing says
// why. The one text for that, unless the transport has already shown its own box.
bool toldByTransport(const Ref<VSAResult>& result) {
    return result && result->error() && RXTransportAlerts::announces(*result->error());
}

void toastNoReply(const Ref<VSAResult>& result, const Ref<UIView>& view) {
    if (!toldByTransport(result))
        RXHUD::showMessage(std::string(RXTransportAlerts::kNoReplyText), ZVLoginVc::kToastSeconds,
                           view);
}

}  // namespace

// ---- own account ----

void ZVLoginVc::updDataWith(const std::string& account, const std::string& pwd) {
    RXHUD::showLoadingOn(view());
    auto keyRequest = alloc<KBLoginkeyRequest>();
    keyRequest->zvid = account;
    const Weak<ZVLoginVc> weakSelf = me();
    keyRequest->fetch([weakSelf, account, pwd](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        RXHUD::hideHUDForView(self->view(), true);
        auto keyModel = result ? vsa_cast<KBLoginkeyModel>(result->value()) : nullptr;
        if (!keyModel || (!keyModel->s && !keyModel->m)) {
            toastNoReply(result, self->view());
            return;
        }
        if (keyModel->s != "1") {
            if (keyModel->m && !keyModel->m->empty())
                RXHUD::showMessage(keyModel->m, kToastSeconds, self->view());
            return;
        }
        // Set before the password is checked: a refused login keeps it.
        RXLogonSingleton::shared()->setZv_id(account);
        const std::string key = keyModel->key.value_or("");
        auto params = alloc<KBLoginParams>();
        params->zvid = account;
        params->key = key;
        params->hash = KBLoginRequest::hashForLoginKey(key, pwd, account);
        if (self->zvSliderData_) {
            params->scene = "nc_login_h5";
            params->sig = text(*self->zvSliderData_, "sig");
            params->sessionId = sliderSessionId(*self->zvSliderData_);
            params->token = text(*self->zvSliderData_, "token");
        }
        RXHUD::showLoadingOn(self->view());
        auto login = alloc<KBLoginRequest>();
        login->post(params->toDictionary(), [weakSelf, account, key](const Ref<VSAResult>& r) {
            auto self = weakSelf.lock();
            if (!self) return;
            RXHUD::hideHUDForView(self->view(), true);
            auto model = r ? vsa_cast<KBLoginModel>(r->value()) : nullptr;
            const std::string status = model ? model->s.value_or("") : "";
            const std::string message = model ? model->m.value_or("") : "";
            if (!model || (!model->s && !model->m)) {
                if (!toldByTransport(r)) self->showBoxView(RXTransportAlerts::kNoReplyText);
                self->zvSliderData_.reset();
                self->showSlider(true, true);
            } else if (status == "1") {
                RXLogonSingleton::shared()->updataByModel(model);
                setRoot(newTabBar());
                NSUserDefaults::standardUserDefaults()->setObject(
                    JsonValue{{"zvid", account}, {"key", key}}, kMyUserInforKey);
                self->saveLoginData();
            } else if (status == "-2") {
                self->showSlider(false, true);
                self->showBoxView(message);
            } else {
                self->showBoxView(message);
                self->zvSliderData_.reset();
                self->showSlider(true, true);
            }
        });
    });
}

void ZVLoginVc::showSlider(bool reloadOnly, bool own) {
    if (!reloadOnly) sliderView_->setHidden(false);
    sliderSuccess_ = false;
    if (own)
        sliderView_->loadZvHtml();
    else
        sliderView_->loadAppHtml();
}

void ZVLoginVc::saveLoginData() {
    JsonValue record = {{"loginType", std::to_string(longType_)},
                        {"loginAccount", acccountFile_->textFileld()->text()},
                        {"loginKey", keyType_.empty() ? std::string(" ") : keyType_}};
    NSUserDefaults::standardUserDefaults()->setObject(record, kLoginAccountKey);
}

// ---- partner account ----

std::string ZVLoginVc::partnerPasswordDigest(const std::string& account, const std::string& pwd,
                                             const std::string& salt) {
    return md5String(KBLoginRequest::accAcountPwdMd5(account, pwd) + salt);
}

void ZVLoginVc::accountLogin(const std::string& account, const std::string& pwd) {
    const std::string salt = ZVLoginSettings::partnerSalt(ZVLoginSettings::partnerSaltWord(),
                                                          ZVLoginSettings::drawSaltNumber());
    JsonValue params = {{"userName", account},
                        {"random", base64EncodeString(salt)},
                        {"password", partnerPasswordDigest(account, pwd, salt)}};
    if (appSliderData_) {
        params["aliyunToken"] = text(*appSliderData_, "token");
        params["sig"] = text(*appSliderData_, "sig");
        params["aliyunSessionId"] = sliderSessionId(*appSliderData_);
        params["scene"] = "nc_login";
    }
    auto request = VSAExternSitePostRequest::initWithParameters<ZVAccountLoginReuqest>(params);
    RXHUD::showLoadingOn(firstWindow());
    const Weak<ZVLoginVc> weakSelf = me();
    request->fetchComplete([weakSelf](const Ref<VSAResult>& result, const std::string&) {
        RXHUD::hideHUDForView(firstWindow(), true);
        auto self = weakSelf.lock();
        if (!self) return;
        auto reply = result ? vsa_cast<ZVAccountLoginReuqestModel>(result->value()) : nullptr;
        const std::string message = reply ? reply->msg.value_or("") : "";
        if (!reply || (!reply->code && !reply->msg)) {
            toastNoReply(result, self->view());
            self->appSliderData_.reset();
            self->showSlider(true, false);
        } else if (reply->code == "1") {
            self->addXTokenToLogin(text(reply->data, "token"));
        } else if (message == kSliderFirst) {
            self->showSlider(false, false);
            self->showBoxView(message);
        } else {
            if (!message.empty()) RXHUD::showMessage(message, kToastSeconds, self->view());
            self->appSliderData_.reset();
            self->showSlider(true, false);
        }
    });
}

void ZVLoginVc::addXTokenToLogin(const std::string& partnerToken) {
    RXHUD::showLoadingOn(firstWindow());
    auto request = alloc<ZVAccountLoginsReuqest>();
    // Handed over in memory and sent once: the partner token is never stored.
    request->xToken = partnerToken;
    const Weak<ZVLoginVc> weakSelf = me();
    request->fetch([weakSelf](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(firstWindow(), true);
        auto self = weakSelf.lock();
        if (!self) return;
        auto reply = result ? vsa_cast<ZVAccountLoginReuqestModel>(result->value()) : nullptr;
        if (!reply || (!reply->code && !reply->msg)) {
            toastNoReply(result, self->view());
        } else if (reply->code == "1") {
            auto model = alloc<KBLoginModel>();
            JsonValue inner =
                reply->data.is_object() ? reply->data.value("d", JsonValue()) : JsonValue();
            model->token = text(inner, "token");
            RXLogonSingleton::shared()->updataByModel(model);
            setRoot(newTabBar());
            self->saveLoginData();
        } else {
            const std::string message = reply->msg.value_or("");
            if (!message.empty()) RXHUD::showMessage(message, kToastSeconds, self->view());
        }
    });
}

// ---- sign-out ----

void ZVLoginVc::userLogout() {
    userLogoutSuccess([](const std::string&) {
        KBChatManager::sharedManager()->clearSql();
        NSNotificationCenter::defaultCenter()->postNotificationName(kChangeGroupList, nullptr);
        setRoot(initLoginVC());
    });
}

void ZVLoginVc::userLogoutSuccess(std::function<void(const std::string&)> completion) {
    const JsonValue cached = JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).json();
    JsonValue params = {{"token", cached.is_string() ? cached.get<std::string>() : std::string()}};
    RXHUD::showLoadingOn(firstWindow());
    RXLogonSingleton::shared()->setSigningOut(true);
    auto request = alloc<ZVUserLogoutReuqest>();
    request->post(params, [completion](const Ref<VSAResult>& result) {
        RXLogonSingleton::shared()->setSigningOut(false);
        RXHUD::hideHUDForView(firstWindow(), true);
        auto reply = result ? vsa_cast<RXJSONResponse>(result->value()) : nullptr;
        if (reply && reply->s == "1") {
            cleaLoginData();
            if (completion) completion("");
            return;
        }
        const std::string message = reply ? reply->m.value_or("") : "";
        if (!message.empty()) RXHUD::showMessage(message, kToastSeconds, firstWindow());
    });
}

void ZVLoginVc::cleaLoginData() {
    auto cache = JTCache::sharedCache();
    for (const char* key :
         {JTCacheKeys::kToken, JTCacheKeys::kFriendDataKey, JTCacheKeys::kTagListDataKey,
          JTCacheKeys::kGruopListDataKey, JTCacheKeys::kChatMsg})
        cache->removeObjectForKey(key);
    // Signed out means signed out in memory too: no request from here on
    // carries the old token.
    RXLogonSingleton::shared()->setToken(std::nullopt);
    // The floating window keeps a picture of the last applet page for its pop
    // animation; that page may show this user's data.
    XWFloatingAnimator::dropKeptPopSnapshot();
    // Nothing of the applet session outlives the account: the bubble goes
    // with its page, and the applet origin's storage (its token) is cleared,
    // so the next account never reopens this one's applet.
    XWFloatingWindowView::remove();
    if (const auto origin = zvapplet::appletOrigin())
        WKWebsiteDataStore::defaultDataStore()->removeDataOfTypes({WKWebsiteDataTypeLocalStorage},
                                                                  *origin, [] {});
    if (auto app = UIApplication::existingApplication()) app->setApplicationIconBadgeNumber(0);
}

void ZVLoginVc::userLogoutWith(const std::string& text) {
    KBChatManager::sharedManager()->clearSql();
    setRoot(initLoginVC());
    // After the new root: its view goes on top of the window's subviews and
    // would hide a notice shown before it.
    RXHUD::showMessage(text, kToastSeconds, firstWindow());
}
