#include "app/AppDelegate/AppDelegate.h"

#include "Core/Clock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "Kits/KeyboardManager/KeyboardManager.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/PerformanceMonitor/PerformanceMonitor.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionManager.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Login/ZVLoginVc.h"
#include "app/Login/ZVShellActions.h"
#include "app/TabBar/ZVTabBarController.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

int64_t nowNs() {
    return platform::clock().monotonicNs();
}

Ref<AppDelegate> selfOf(AppDelegate* d) {
    return std::static_pointer_cast<AppDelegate>(
        std::static_pointer_cast<NSObject>(static_cast<NSObject*>(d)->shared_from_this()));
}

}  // namespace

Ref<AppDelegate> AppDelegate::theDelegate() {
    auto app = UIApplication::existingApplication();
    return app ? std::dynamic_pointer_cast<AppDelegate>(app->delegate()) : nullptr;
}

bool AppDelegate::didFinishLaunchingWithOptions(UIApplication&, const JsonValue&) {
    // Before any screen: the tab roots ask the shell for the sign-out and
    // the logout sheet through the account-action table.
    ZVShellActions::install();
    // Also before the first screen: a tab's first request may be refused
    // during the launch, and a refused session must still bring back the
    // login screen.
    const Weak<AppDelegate> weakSelf = selfOf(this);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(weakSelf, kTokenFailureNotice, nullptr, [weakSelf](const NSNotification&) {
        if (auto self = weakSelf.lock()) self->reloginAction();
    });
    checkNetwork();
    lastVoiceNs_ = nowNs();
    creatWindowRootVc();
    setKeyBoard();
    // The emoji table: loaded once here, so the first chat and panel find it.
    KBChatExpressionManager::sharedManager();
    cofigSQL();
    // The chat side: the frame handler that stores every pushed message and
    // the context that shows people by the names the user knows them by.
    // A socket the first screen opened delivers nothing before the launch
    // returns (its events come on the main queue), so no frame goes by
    // unhandled.
    KBChatEngine::start();

    center->addObserver(weakSelf, kVoicePlay, nullptr, [weakSelf](const NSNotification&) {
        if (auto self = weakSelf.lock()) self->voicePaly();
    });
    kits::PerformanceMonitor::start();
    // The history search's connection reads the schema in the background
    // once the launch is over, so the first search does not wait for it.
    Dispatch::async([] { KBChatManager::sharedManager()->prepareSearch(); });
    return true;
}

std::optional<bool> AppDelegate::openURL(UIApplication&, const NSURL& url, const JsonValue&) {
    return url.isFileURL();
}

void AppDelegate::checkNetwork() {
    const Weak<AppDelegate> weakSelf = selfOf(this);
    ZVToolsObject::netWorkState([weakSelf](int64_t status) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->setHaveInternet(status == 1 || status == 2);
        JsonValue object = {{"network", self->haveInternet()}};
        NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkHaveChanged, object);
    });
}

bool AppDelegate::haveInternet() const {
    return ZVAppHooks::haveInternet();
}

void AppDelegate::setHaveInternet(bool online) {
    ZVAppHooks::setHaveInternet(online);
}

void AppDelegate::creatWindowRootVc() {
    window_ = alloc<UIWindow>();
    window_->initWithFrame(UIScreen::mainScreen()->bounds());
    auto session = RXLogonSingleton::shared();
    session->checkOldData();
    if (session->hasLogin()) {
        auto tabs = alloc<ZVTabBarController>();
        tabs->init();
        window_->setRootViewController(tabs);
    } else {
        window_->setRootViewController(ZVLoginVc::initLoginVC());
    }
    window_->makeKeyAndVisible();
}

void AppDelegate::setKeyBoard() {
    auto manager = KeyboardManager::shared();
    manager->setEnable(true);
    manager->setShouldResignOnTouchOutside(true);
    manager->shouldToolbarUsesTextFieldTintColor = true;
    manager->toolbarManageBehaviour = KeyboardToolbarManageBehaviour::BySubviews;
    manager->enableAutoToolbar = false;
    manager->shouldShowToolbarPlaceholder = true;
    manager->placeholderFont = UIFont::boldSystemFontOfSize(17);
    manager->setKeyboardDistanceFromTextField(10);
}

void AppDelegate::cofigSQL() {
    // The store keeps Documents/RXMSG_Dir.db open from here on. Opening it
    // reads the schema, which takes long with thousands of rooms, so it
    // opens in the background and the first screen draws meanwhile.
    chat::store::BGStore::whenShared([](std::shared_ptr<chat::store::BGStore> store) {
        if (!store) {
            LOG_ERROR("%s", "the local database could not be opened");
            return;
        }
        // A store of an earlier version moves to the one search index in
        // the background, once.
        store->upgradeSearchIndexAsync();
    });
}

void AppDelegate::voicePaly() {
    const int64_t now = nowNs();
    if (now - lastVoiceNs_ <= int64_t(kVoiceInterval * 1e9)) return;
    lastVoiceNs_ = now;
    auto app = UIApplication::existingApplication();
    if (!app || app->applicationState() == UIApplicationState::Background) return;
    auto config = AppConfig::shared();
    const bool voice = config->voiceSetting() == std::optional<std::string>("1");
    const bool vibration = config->vibrationSetting() == std::optional<std::string>("1");
    if (voice && vibration)
        AppConfig::playNewMessageSoundAndVibration();
    else if (voice)
        AppConfig::playNewMessageSound();
    else if (vibration)
        AppConfig::playVibration();
}

void AppDelegate::reloginAction() {
    const Weak<AppDelegate> weakSelf = selfOf(this);
    Dispatch::ui([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        KBMessage::shared()->webSocketClose();
        self->clearSql();
        if (!self->window_) return;
        // A login screen already showing keeps what the user typed.
        if (ZVLoginVc::isLoginRoot(self->window_->rootViewController())) return;
        if (!RXLogonSingleton::shared()->hasLogin()) {
            self->window_->setRootViewController(ZVLoginVc::initLoginVC());
        } else {
            auto tabs = alloc<ZVTabBarController>();
            tabs->init();
            self->window_->setRootViewController(tabs);
        }
    });
}

void AppDelegate::clearSql() {
    KBChatManager::sharedManager()->clearSql();
}
