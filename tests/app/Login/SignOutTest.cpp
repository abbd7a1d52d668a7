// The three ways back to the login screen: sign-out through the host,
// a frozen account (local, no request) and token failures (one login
// screen for two, the typed text kept).
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "devhost/State.h"
#include "UIKit/UIApplication.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "app/Login/ZVLogoutAlertVc.h"
#include "WebKit/LocalStorageFiles.h"
#include "WebKit/WKWebView.h"
#include "modules/me/Applets/ZVAppletSettings.h"
#include "modules/me/Applets/ZVAppletsWebVc.h"
#include "modules/me/ZVMeRootVc.h"
#include "tests/app/Shell/AppShellFixture.h"
#include "ui/FloatingWindow/XWFloatingAnimator.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

namespace shelltest {
namespace {

class SignOutTest : public AppShellTest {
  protected:
    void signInAsAlice() {
        launch();
        signInThroughScreen(kAlice, kAlicePassword);
        ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
        settle();
    }
    static bool cached(const char* key) { return bool(JTCache::sharedCache()->objectForKey(key)); }
};

const char* const kCleared[] = {JTCacheKeys::kToken, JTCacheKeys::kFriendDataKey,
                                JTCacheKeys::kTagListDataKey, JTCacheKeys::kGruopListDataKey,
                                JTCacheKeys::kChatMsg};

TEST_F(SignOutTest, SignOutClearsExactlyItsKeysAndTheTokenInMemory) {
    signInAsAlice();
    auto cache = JTCache::sharedCache();
    for (const char* key : kCleared)
        if (std::string(key) != JTCacheKeys::kToken) cache->setObject(std::string("[]"), key);
    cache->setObject(std::string("1"), JTCacheKeys::kVoiceSetting);
    UIApplication::sharedApplication()->setApplicationIconBadgeNumber(5);
    int changes = 0;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        kChangeGroupList, nullptr, nullptr, [&](const NSNotification&) { ++changes; });

    ZVLoginVc::userLogout();
    ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
    settle();
    for (const char* key : kCleared) EXPECT_FALSE(cached(key)) << key;
    EXPECT_TRUE(cached(JTCacheKeys::kVoiceSetting));
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults->objectForKey(kLoginAccountKey).is_object());
    EXPECT_TRUE(defaults->objectForKey(kMyUserInforKey).is_object());
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(requestLog("/api/srvc/v1/userLogout").size(), 1u);

    // The next launch starts on the login screen.
    launch();
    EXPECT_TRUE(loginScreen());
}

// The floating window keeps a picture of the last applet page for its pop
// animation; the next user of the device must not see it.
TEST_F(SignOutTest, SignOutDropsTheFloatingWindowsPictureOfThePage) {
    signInAsAlice();
    auto nav = ZVTabBarController::currentNav();
    ASSERT_TRUE(nav);
    auto page = alloc<ZVAppletsWebVc>();
    page->init();
    nav->pushViewController(page, true);
    settle();
    auto bubble = XWFloatingWindowView::sharedBubble();
    ASSERT_TRUE(bubble);
    tap(bubble);  // pops the page into the bubble, keeping its picture
    settle();
    ASSERT_NE(XWFloatingAnimator::keptPopSnapshot(), nullptr);

    ZVLoginVc::userLogout();
    ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
    settle();
    EXPECT_EQ(XWFloatingAnimator::keptPopSnapshot(), nullptr);
}

// Nothing of the applet session outlives the account, on each way out: the
// bubble goes with its page, and the applet origin's storage (the token)
// is cleared.
class AppletSignOutTest : public SignOutTest {
  protected:
    void leaveAndCheck(const std::function<void()>& leave) {
        signInAsAlice();
        Weak<ZVAppletsWebVc> weakPage;
        Weak<WKWebView> weakWeb;
        {
            auto nav = ZVTabBarController::currentNav();
            ASSERT_TRUE(nav);
            auto page = alloc<ZVAppletsWebVc>();
            page->init();
            page->setWebToken("applet-token");
            nav->pushViewController(page, true);
            ASSERT_TRUE(waitUntil([&] { return page->first() && !page->webView()->isLoading(); }));
            settle();
            weakPage = page;
            weakWeb = page->webView();
        }
        const auto origin = zvapplet::appletOrigin();
        ASSERT_TRUE(origin);
        ASSERT_EQ(platform::webkit::readLocalStorage(*origin).count("access_token"), 1u);
        auto bubble = XWFloatingWindowView::sharedBubble();
        ASSERT_TRUE(bubble && bubble->superview());

        leave();
        ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
        settle();
        EXPECT_FALSE(bubble->superview());
        EXPECT_TRUE(platform::webkit::readLocalStorage(*origin).empty());
        platform::testing::runUntilIdle();
        settle();
        EXPECT_TRUE(weakPage.expired());
        EXPECT_TRUE(weakWeb.expired());
    }
};

TEST_F(AppletSignOutTest, LogoutLeavesNoAppletBehind) {
    leaveAndCheck([] { ZVLoginVc::userLogout(); });
}

TEST_F(AppletSignOutTest, FrozenAccountLeavesNoAppletBehind) {
    leaveAndCheck([] { ZVLoginVc::userLogoutWith("该账号被冻结"); });
}

// After a sign-out and a new sign-in nothing of the first shell is left to
// answer a freeze: its tab bar and its "me" tab are gone, so one freeze
// meets only the new shell and brings one login screen.
TEST_F(SignOutTest, AFreezeAfterSigningOutAndInAgainMeetsOnlyTheNewShell) {
    const auto meRoot = [](const Ref<ZVTabBarController>& tabs) -> Ref<ZVMeRootVc> {
        for (const auto& child : tabs->viewControllers())
            if (auto nav = std::dynamic_pointer_cast<UINavigationController>(child))
                if (auto root = std::dynamic_pointer_cast<ZVMeRootVc>(
                        nav->viewControllers().empty() ? nullptr : nav->viewControllers()[0]))
                    return root;
        return nullptr;
    };
    signInAsAlice();
    Weak<ZVTabBarController> firstTabs = tabBar();
    Weak<ZVMeRootVc> firstMe = meRoot(tabBar());
    ASSERT_FALSE(firstMe.expired());

    ZVLoginVc::userLogout();
    ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
    settle();
    signInThroughScreen(kAlice, kAlicePassword);
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    settle();
    platform::testing::runUntilIdle();
    settle();
    EXPECT_TRUE(firstTabs.expired()) << "the first tab bar outlived its sign-out";
    EXPECT_TRUE(firstMe.expired()) << "the first \"me\" tab still listens";
    Weak<ZVTabBarController> secondTabs = tabBar();
    ASSERT_TRUE(meRoot(tabBar()));

    NSNotificationCenter::defaultCenter()->postNotificationName(kOutLongfreeze);
    settle(0.3);
    EXPECT_TRUE(shows("该账号被冻结"));
    const auto login = loginScreen();
    ASSERT_TRUE(login);
    settle(3);
    EXPECT_EQ(loginScreen(), login);
    platform::testing::runUntilIdle();
    settle();
    EXPECT_TRUE(secondTabs.expired());
}

TEST_F(SignOutTest, SheetCancelOnlyClosesItAndLogoutSignsOut) {
    signInAsAlice();
    auto tabs = tabBar();
    auto present = [&] {
        auto sheet = alloc<ZVLogoutAlertVc>();
        sheet->init();
        ZVTabBarController::currentNav()->presentViewController(sheet, false);
        settle();
        EXPECT_EQ(sheet->cv()->layer()->cornerRadius(), ZVLogoutAlertVc::kCornerRadius);
        return sheet;
    };
    auto sheet = present();
    ASSERT_TRUE(tapText(ZVLogoutAlertVc::kCancelTitle));
    settle();
    EXPECT_FALSE(ZVTabBarController::currentNav()->presentedViewController());
    EXPECT_EQ(tabBar(), tabs);
    EXPECT_TRUE(requestLog("/api/srvc/v1/userLogout").empty());

    present();
    ASSERT_TRUE(tapText(ZVLogoutAlertVc::kLogoutTitle));
    ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
    EXPECT_EQ(requestLog("/api/srvc/v1/userLogout").size(), 1u);
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
}

TEST_F(SignOutTest, RefusedSignOutKeepsTheSession) {
    signInAsAlice();
    auto tabs = tabBar();
    fault("POST", "/api/srvc/v1/userLogout", {{"reply", {{"s", "0"}, {"m", "退出失败"}}}});
    ZVLoginVc::userLogout();
    ASSERT_TRUE(waitUntil([&] { return shows("退出失败"); }));
    EXPECT_EQ(tabBar(), tabs);
    EXPECT_TRUE(cached(JTCacheKeys::kToken));
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());
}

TEST_F(SignOutTest, FrozenAccountSignsOutLocallyWithoutARequest) {
    signInAsAlice();
    // The frame the push socket receives for a frozen account.
    KBMessage::shared()->didReceiveMessage(R"({"p":"server_noti","api":"user_freeze"})");
    settle(0.3);
    EXPECT_TRUE(shows("该账号被冻结"));
    ASSERT_TRUE(loginScreen());
    EXPECT_TRUE(requestLog("/api/srvc/v1/userLogout").empty());
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    // The saved records stay for the next sign-in: the login screen offers
    // the number of the profile the "me" tab cached.
    EXPECT_EQ(loginScreen()->acccountFile()->textFileld()->text(), kAlice);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(kLoginAccountKey).is_object());
}

TEST_F(SignOutTest, RevokedTokenOnARequestBringsBackTheLoginScreen) {
    signInAsAlice();
    const auto token = RXLogonSingleton::shared()->token();
    ASSERT_TRUE(token);
    server_->withState([&](devhost::State& st) {
        if (auto* session = st.liveSession(*token)) st.revoke(*session, 4001, "token revoked");
    });
    auto request = alloc<KBAccountGetReuqest>();
    request->post(JsonValue::object(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
    settle();
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    // No usable token is left. The launch's other requests may still be
    // out when the session is revoked; a late one's token failure stores
    // the emptied token again after the sign-out cleared it.
    const auto stored = JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string();
    EXPECT_TRUE(!stored || stored->empty());
    EXPECT_TRUE(KBChatManager::sharedManager()->conversations().empty());
}

TEST_F(SignOutTest, TwoTokenFailuresGiveOneLoginScreenThatKeepsTheTyping) {
    signInAsAlice();
    // What the HTTP layer does on a failed token: clear it, then post.
    auto center = NSNotificationCenter::defaultCenter();
    RXLogonSingleton::shared()->setToken(std::nullopt);
    center->postNotificationName(kTokenFailureNotice);
    settle();
    auto first = loginScreen();
    ASSERT_TRUE(first);
    // The field offers the cached profile's number: typed over.
    first->acccountFile()->textFileld()->setText("");
    typeInto(first->acccountFile(), "M0000000");
    typeInto(first->pwdFile(), "typed-pass");
    center->postNotificationName(kTokenFailureNotice);
    settle();
    EXPECT_EQ(loginScreen(), first);
    EXPECT_EQ(first->acccountFile()->textFileld()->text(), "M0000000");
    EXPECT_EQ(first->pwdFile()->textFileld()->text(), "typed-pass");
}

TEST_F(SignOutTest, TokenFailureWithATokenPresentAgainGivesANewTabBar) {
    signInAsAlice();
    auto old = tabBar();
    // A sign-in finished between the failure and its handling on main.
    NSNotificationCenter::defaultCenter()->postNotificationName(kTokenFailureNotice);
    settle();
    ASSERT_TRUE(tabBar());
    EXPECT_NE(tabBar(), old);
    // The number the failure dropped comes back only from the profile the
    // new "me" tab fetched for this session.
    ASSERT_TRUE(waitUntil([] { return RXLogonSingleton::shared()->zv_id().has_value(); }));
    EXPECT_EQ(RXLogonSingleton::shared()->zv_id().value_or(""), kAlice);
}

TEST_F(SignOutTest, TokenFailureOfTheLoginScreensOwnRequestKeepsIt) {
    launch();
    auto login = loginScreen();
    fault("POST", "/api/srvc/v2/login", {{"status", 401}});
    signInThroughScreen(kAlice, kAlicePassword);
    ASSERT_TRUE(waitUntil([&] { return requestLog("/api/srvc/v2/login").size() == 1; }));
    for (int i = 0; i < 5; ++i) settle(0.5);
    EXPECT_EQ(loginScreen(), login);
    EXPECT_EQ(login->acccountFile()->textFileld()->text(), kAlice);
    EXPECT_EQ(login->pwdFile()->textFileld()->text(), kAlicePassword);
}

}  // namespace
}  // namespace shelltest
