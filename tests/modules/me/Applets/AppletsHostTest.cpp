// The applets tab end to end against the local service host with its
// applet test page, on the deterministic engine: the card with the host's
// logo, the applet login, a shared slip reaching the chooser, the token's
// end and a new login, and the hostile cases (bodies that are not objects,
// the foreign origin).
#include <gtest/gtest.h>

#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UIImageView.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "app/Base/ZVOpeners.h"
#include "devhost/State.h"
#include "modules/me/Applets/ZVAppletSettings.h"
#include "modules/me/Applets/ZVAppletsRootVc.h"
#include "modules/me/Applets/ZVAppletsWebVc.h"
#include "tests/modules/me/MeFixture.h"

using platform::webkit::FakeWebEngine;

namespace {

constexpr const char* kHostThirdLogin = "/api/srvc/v1/thirdLogin";
constexpr const char* kHostTenant = "/v1/management/tenant/getTenantConfig";

devhost::Json hostAppletSeed() {
    auto seed = metest::smallSeed();
    seed["settings"]["tenant"] = {
        {"name", "彩虹租户"}, {"logoMobile", "/static/logo.png"}, {"logoPc", "/static/logo.png"}};
    seed["settings"]["applet"] = {{"path", "/__applet/index.html"}, {"token_ttl_ms", 600000}};
    return seed;
}

class HostChooser : public UIViewController {
    PF_CLASS(HostChooser, UIViewController)
  public:
    JsonValue dic;
};

class AppletsHostTest : public metest::MeTest {
  protected:
    void start() {
        startHost(hostAppletSeed());
        ZVOpeners::shared().KBForwardingViewController.makeForShare.set(
            [this](const JsonValue& dic) -> ZVOpeners::Screen {
                auto chooser = alloc<HostChooser>();
                chooser->init();
                chooser->dic = dic;
                choosers.push_back(chooser);
                return chooser;
            });
        startWindow();
        root = alloc<ZVAppletsRootVc>();
        root->init();
        push(root);
        ASSERT_TRUE(waitUntil([&] { return root->myDataDic().has_value(); }));
        settle();
    }
    Ref<ZVAppletsRootVcCell> card() {
        root->myTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<ZVAppletsRootVcCell>(
            root->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    }
    void openPage() {
        auto cell = card();
        ASSERT_TRUE(cell);
        tap(cell);
        ASSERT_TRUE(waitUntil([&] {
            auto page = root->webPage();
            return page && nav->topViewController() == page && page->first() &&
                   !page->webView()->isLoading();
        }));
        settle();
    }
    FakeWebEngine* engine() { return FakeWebEngine::of(*root->webPage()->webView()); }
    void trigger(const std::string& name) {
        ASSERT_TRUE(engine()->trigger(name)) << name;
        settle(0.1);
    }

    Ref<ZVAppletsRootVc> root;
    std::vector<Ref<HostChooser>> choosers;
};

TEST_F(AppletsHostTest, CardLoginPageShareAndANewLoginAfterTheTokenEnds) {
    start();
    // The card with the host's logo.
    ASSERT_TRUE(waitUntil([&] { return card() && card()->mainImageView()->image(); }));
    EXPECT_EQ(hostLog(kHostTenant).size(), 1u);

    openPage();
    const auto logins = hostLog(kHostThirdLogin);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].status, 200);
    EXPECT_EQ(logins[0].userId, metest::kDaveId);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    const auto page = root->webPage();
    EXPECT_EQ(page->mainUrl(), apiHost() + "/__applet/index.html");
    // The site holds the token the host gave, and the host takes it.
    const auto stored = engine()->storage(*zvapplet::appletOrigin());
    ASSERT_EQ(stored.count("access_token"), 1u);
    EXPECT_EQ(stored.at("access_token"), page->webToken());
    EXPECT_EQ(stored.at("referrer"), "vantrel");
    bool known = false;
    server_->withState(
        [&](devhost::State& st) { known = st.appletTokens.count(page->webToken()) == 1; });
    EXPECT_TRUE(known);

    // A shared slip: the page closes, the chooser comes 0.25 s later.
    trigger(ZVAppletsWebVc::kShareSlip);
    EXPECT_NE(nav->topViewController(), page);
    EXPECT_TRUE(choosers.empty());
    settle(0.3);
    ASSERT_EQ(choosers.size(), 1u);
    EXPECT_EQ(choosers[0]->dic.value("type", 0), 1);
    EXPECT_TRUE(choosers[0]->dic.contains("data"));
    settle();
    EXPECT_EQ(nav->topViewController(), choosers[0]);
    nav->popToViewController(root, false);
    settle();

    // The host ends the token; the page reports it and closes; the next tap
    // signs in again and shows the same page object.
    server_->withState([](devhost::State& st) {
        for (auto& [token, value] : st.appletTokens) value.used = true;
    });
    openPage();
    EXPECT_EQ(hostLog(kHostThirdLogin).size(), 1u) << "an open with a token does not sign in";
    trigger(ZVAppletsWebVc::kTokenMiss);
    settle();
    EXPECT_NE(nav->topViewController(), page);
    EXPECT_FALSE(root->webToken());
    openPage();
    EXPECT_EQ(hostLog(kHostThirdLogin).size(), 2u);
    EXPECT_EQ(root->webPage(), page);
}

// A tolerant picture of the list: the tenant card with the host's logo.
TEST_F(AppletsHostTest, ListPicture) {
    start();
    ASSERT_TRUE(waitUntil([&] { return card() && card()->mainImageView()->image(); }));
    settle();
    window->layoutIfNeeded();
    RenderOptions options;
    options.scale = 2;
    auto picture = Renderer::renderView(window, options);
    ASSERT_TRUE(picture);
    PC_EXPECT_GOLDEN(picture.get(), "me/applets_root.png");
}

TEST_F(AppletsHostTest, HostilePagesGetNothingAndBadBodiesAreRefused) {
    start();
    openPage();
    const auto page = root->webPage();
    for (const char* name : {"notJson", "jsonList"}) {
        SCOPED_TRACE(name);
        trigger(name);
        EXPECT_TRUE(shows(ZVAppletsWebVc::kBadShareText));
        // It stays for its two seconds.
        settle(1.5);
        EXPECT_TRUE(shows(ZVAppletsWebVc::kBadShareText));
        EXPECT_EQ(nav->topViewController(), page);
        settle(1);
    }

    // A new window opens in the same view.
    const auto web = page->webView();
    trigger("newWindow");
    ASSERT_TRUE(waitUntil([&] {
        return engine()->currentURL() &&
               engine()->currentURL()->absoluteString().find("window=new") != std::string::npos &&
               !web->isLoading();
    }));
    EXPECT_EQ(page->webView(), web);
    EXPECT_TRUE(web->canGoBack());

    // The same page on the other loopback name is a foreign origin.
    trigger("foreignOrigin");
    ASSERT_TRUE(waitUntil([&] {
        return engine()->currentURL() && engine()->currentURL()->host() == "localhost" &&
               !web->isLoading();
    }));
    settle();
    const auto foreign = WKSecurityOrigin::forURL(*engine()->currentURL());
    EXPECT_EQ(engine()->storage(foreign).count("access_token"), 0u);
    for (const char* name : {ZVAppletsWebVc::kShareSlip, ZVAppletsWebVc::kTokenMiss, "alert"}) {
        SCOPED_TRACE(name);
        trigger(name);
        settle();
        EXPECT_EQ(nav->topViewController(), page);
        EXPECT_FALSE(nav->presentedViewController());
    }
    settle(0.5);
    EXPECT_TRUE(choosers.empty());
    EXPECT_TRUE(root->webToken());
}

TEST_F(AppletsHostTest, RefusedTenantConfigShowsTheToastAndTheNextAppearanceFetchesAgain) {
    startHost(hostAppletSeed());
    devhost::FaultRule rule;
    rule.method = "GET";
    rule.path = kHostTenant;
    rule.remaining = 1;
    rule.action = {{"reply", {{"code", "0"}, {"msg", "停用"}}}};
    server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
    startWindow();
    root = alloc<ZVAppletsRootVc>();
    root->init();
    push(root);
    ASSERT_TRUE(waitUntil([&] { return hostLog(kHostTenant).size() == 1; }));
    settle(0.3);
    EXPECT_TRUE(shows(ZVAppletsRootVc::kConfigFailedText));
    EXPECT_EQ(root->myTableView()->numberOfRowsInSection(0), 0);
    settle(2);
    auto other = alloc<UIViewController>();
    other->init();
    push(other);
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return root->myDataDic().has_value(); }));
    EXPECT_EQ(hostLog(kHostTenant).size(), 2u);
    EXPECT_EQ(root->myTableView()->numberOfRowsInSection(0), 1);
}

}  // namespace
