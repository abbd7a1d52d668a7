// The applets tab on a loopback API host: the tenant configuration, the
// logo address, the applet login and its one page, the token's end and the
// share hand-off to the chooser on the virtual clock.
#include <gtest/gtest.h>

#include "Testing/Harness.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationItem.h"
#include "WebKit/FakeWebEngine.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "WebKit/WKWebView.h"
#include "app/Base/ZVOpeners.h"
#include "modules/me/Applets/ZVAppletSettings.h"
#include "modules/me/Applets/ZVAppletsRootVc.h"
#include "modules/me/Applets/ZVAppletsWebVc.h"
#include "tests/modules/me/Applets/AppletTestPage.h"
#include "tests/modules/me/MeFixture.h"

using platform::webkit::FakeWebEngine;

namespace {

constexpr const char* kTenant = "/v1/management/tenant/getTenantConfig";
constexpr const char* kThirdLogin = "/api/srvc/v1/thirdLogin";

// The code is a Json value, so a test can send the text "1" or the number 1; the host's reply is
// taken with either.
devhost::Json tenantOk(devhost::Json code = "1") {
    return {{"code", code},
            {"msg", "success"},
            {"data", {{"logoMobile", "/static/logo.png"}, {"logoPc", ""}, {"tenantName", "t"}}}};
}

// The chooser stands in as a plain screen that keeps what it was given.
class ShareChooser : public UIViewController {
    PF_CLASS(ShareChooser, UIViewController)
  public:
    JsonValue dic;
};

// Runs the list against canned routes. start() comes first, then openPage() or tapCard(); engine()
// works once the list has made its page. The chooser factory set in start() captures the fixture
// and records what it builds in choosers.
class AppletsRootTest : public metest::MeTest {
  protected:
    // Sets the routes before the list is pushed, because the push is what sends the tenant request
    // that the wait below counts. A test that needs other replies routes them again after this
    // call.
    void start(devhost::Json tenant = tenantOk()) {
        startLoopback();
        const int port = loopback_->port();
        loopback_->route(
            "/__applet/index.html",
            platform::testing::HttpReply{.status = 200,
                                         .headers = {{"Content-Type", "text/html; charset=utf-8"}},
                                         .body = applettest::appletPage(port)});
        reply(kTenant, std::move(tenant));
        // The login takes its "zvid" from this profile's zv_id, so a case that replaces this reply
        // with a refusal stops before any login request.
        reply(metest::kAccountGet, {{"s", "1"},
                                    {"m", ""},
                                    {"d",
                                     {{"user_id", metest::kDaveId},
                                      {"zv_id", metest::kDaveNumber},
                                      {"user_name", "Dave"}}}});
        loginReplies({"tok-1"});
        ZVOpeners::shared().KBForwardingViewController.makeForShare.set(
            [this](const JsonValue& dic) -> ZVOpeners::Screen {
                auto chooser = alloc<ShareChooser>();
                chooser->init();
                chooser->setTitle("选择一个分享");
                chooser->dic = dic;
                choosers.push_back(chooser);
                return chooser;
            });
        startWindow();
        root = alloc<ZVAppletsRootVc>();
        root->init();
        push(root);
        ASSERT_TRUE(waitUntil([&] { return loopbackRequests(kTenant).size() == 1; }));
        settle();
    }
    // Successive applet logins answer these tokens in turn.
    void loginReplies(std::vector<std::string> tokens) {
        // The counter sits behind a shared pointer because the handler's captures are const, yet
        // it must count from one request to the next.
        auto next = std::make_shared<size_t>(0);
        loopback_->route(
            kThirdLogin, [tokens, next](const platform::testing::HttpRecordedRequest&) {
                // Past the end of the list the last token repeats. With {"tok-1", "tok-2"} the
                // third request has *next = 2, and min(2, 1) = 1 gives "tok-2". The list must hold
                // at least one token, since size() - 1 would wrap round on an empty one.
                const std::string token = tokens[std::min(*next, tokens.size() - 1)];
                ++*next;
                return platform::testing::HttpReply{
                    .status = 200,
                    .headers = {{"Content-Type", "application/json"}},
                    .body = devhost::Json{{"s", "1"}, {"m", ""}, {"d", {{"Token", token}}}}.dump()};
            });
    }
    Ref<ZVAppletsRootVcCell> card() {
        // The table makes its cells during layout, so layout is forced before asking for one. The
        // result is null while the list has no row, which lets tests poll it.
        root->myTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<ZVAppletsRootVcCell>(
            root->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    }
    // A failed ASSERT here returns from this helper but not from the test that called it; the test
    // runs on with the failure recorded.
    void tapCard() {
        auto cell = card();
        ASSERT_TRUE(cell);
        tap(cell);
    }
    // Taps the card and waits for the page to be on top and loaded.
    void openPage() {
        tapCard();
        // The page is null until the login has answered, so it is checked before use. first()
        // turns true while the page's own reload is still to finish; together with isLoading()
        // being false it means that both loads are over.
        ASSERT_TRUE(waitUntil([&] {
            auto page = root->webPage();
            return page && nav->topViewController() == page && page->first() &&
                   !page->webView()->isLoading();
        }));
        settle();
    }
    // Dereferences the page, so a login must have made it before this is called.
    FakeWebEngine* engine() { return FakeWebEngine::of(*root->webPage()->webView()); }

    Ref<ZVAppletsRootVc> root;
    std::vector<Ref<ShareChooser>> choosers;
};

// Shows that a row and a toast are separate outcomes: an accepted reply without data gives
// neither, yet it still leaves the list wanting another fetch.
TEST_F(AppletsRootTest, TenantRepliesGiveTheCardOrTheToastAndARetry) {
    struct Case {
        const char* name;
        devhost::Json reply;
        int status;
        bool row;
        bool toast;
    };
    // The last case carries an accepted code under status 500, so the toast there can come only
    // from the status.
    const std::vector<Case> cases = {
        {"code text", tenantOk("1"), 200, true, false},
        {"code number", tenantOk(1), 200, true, false},
        {"no data", {{"code", "1"}, {"msg", "success"}}, 200, false, false},
        {"refused", {{"code", "0"}, {"msg", "no"}}, 200, false, true},
        {"not json", "not json at all", 200, false, true},
        {"server error", {{"code", "1"}}, 500, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startLoopback();
        // A string goes out as bare text. Dumped as JSON it would gain quotes and parse as a valid
        // string, which is not the case meant here.
        if (c.reply.is_string())
            loopback_->route(kTenant, platform::testing::HttpReply{
                                          .status = c.status, .body = c.reply.get<std::string>()});
        else
            reply(kTenant, c.reply, c.status);
        startWindow();
        root = alloc<ZVAppletsRootVc>();
        root->init();
        push(root);
        ASSERT_TRUE(waitUntil([&] { return loopbackRequests(kTenant).size() == 1; }));
        settle(0.5);
        EXPECT_EQ(root->myTableView()->numberOfRowsInSection(0), c.row ? 1 : 0);
        EXPECT_EQ(shows(ZVAppletsRootVc::kConfigFailedText), c.toast);
        EXPECT_EQ(root->navigationItem()->title(), "小程序");
        // Only a reply that gave the card ends the fetching.
        auto other = alloc<UIViewController>();
        // Covering the list with another screen and popping it makes the list appear a second
        // time, which is its chance to fetch again.
        other->init();
        push(other);
        nav->popViewControllerAnimated(false);
        settle(1);
        // The second of settling above gives an unwanted request time to arrive, so a count of 1
        // really means that the row stopped the fetching.
        EXPECT_EQ(loopbackRequests(kTenant).size(), c.row ? 1u : 2u);
        // Each case brings up its own host and window, so both are taken down by hand and the
        // request counts start from zero. The framework calls TearDown() once more after the test,
        // so it has to bear a repeated call.
        TearDown();
        loopback_.reset();
    }
}

TEST_F(AppletsRootTest, CardLayoutAndLogoAtTheScreenScale) {
    start();
    auto cell = card();
    ASSERT_TRUE(cell);
    const CGFloat w = 375;
    // The height comes to 554. The table starts 9 points down, so its lower edge lies at 563.
    EXPECT_EQ(root->myTableView()->frame(), CGRectMake(0, 9, w, 667 - 64 - 49));
    // The row is 13 points taller than the 100-point card, which makes the gap between cards.
    EXPECT_EQ(
        root->heightForRowAtIndexPath(*root->myTableView(), NSIndexPath::indexPathForRow(0, 0)),
        113);
    EXPECT_EQ(cell->cardView()->frame(), CGRectMake(10, 0, w - 20, 100));
    EXPECT_EQ(cell->cardView()->layer()->cornerRadius(), 6);
    // The 40-point logo sits 30 points from the card's top and bottom: 30 + 40 + 30 = 100.
    EXPECT_EQ(cell->mainImageView()->frame(), CGRectMake(10, 30, 200, 40));
}

TEST_F(AppletsRootTest, LogoAddressIsBuiltByParsing) {
    struct Case {
        std::string logoHost, path;
        std::optional<std::string> address;
    };
    // A bare host gets https, and one with its own scheme keeps it. The refused paths are those
    // that could change the host if the texts were simply joined: "cdn.example.com" plus
    // "@evil.example/x.png" would turn the first name into user info, a leading dot would lengthen
    // the host name, and "//" starts a host of its own. Empty and "/" name no picture.
    const std::vector<Case> cases = {
        {"cdn.example.com", "/static/logo.png", "https://cdn.example.com/static/logo.png"},
        {"cdn.example.com:8443", "/a.png?v=2", "https://cdn.example.com:8443/a.png?v=2"},
        {"http://127.0.0.1:9000", "/static/logo.png", "http://127.0.0.1:9000/static/logo.png"},
        {"cdn.example.com", "static/logo.png", std::nullopt},
        {"cdn.example.com", "@evil.example/x.png", std::nullopt},
        {"cdn.example.com", ".evil.example/x.png", std::nullopt},
        {"cdn.example.com", "//evil.example/x.png", std::nullopt},
        {"cdn.example.com", "", std::nullopt},
        {"cdn.example.com", "/", std::nullopt},
    };
    // The settings hold the page address first and the logo host second; the first is left empty
    // because the logo address does not need it.
    for (const auto& c : cases)
        EXPECT_EQ(zvapplet::logoAddress(c.path, {"", c.logoHost}), c.address)
            << c.logoHost << " " << c.path;

    // Empty settings: the API host's origin for both.
    startLoopback();
    EXPECT_EQ(zvapplet::logoAddress("/static/logo.png", {}), apiHost() + "/static/logo.png");
    EXPECT_EQ(zvapplet::appletPageAddress({}), apiHost() + "/__applet/index.html");
    EXPECT_EQ(zvapplet::appletPageAddress({"https://applet.example/m/", ""}),
              "https://applet.example/m/");
    // The origin keeps the host and port of the page address and drops its path.
    const auto origin = zvapplet::appletOrigin({"https://applet.example:444/m/", ""});
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->host, "applet.example");
    EXPECT_EQ(origin->port, 444);
}

TEST_F(AppletsRootTest, OneLoginThenTheSamePageOnEveryOpen) {
    start();
    openPage();
    const auto logins = loopbackBodies(kThirdLogin);
    ASSERT_EQ(logins.size(), 1u);
    const std::string host = apiHost().substr(std::string("http://").size());
    EXPECT_EQ(logins[0],
              (devhost::Json{{"zvid", metest::kDaveNumber}, {"domain", host}, {"sourceid", "2"}}));
    const auto page = root->webPage();
    EXPECT_EQ(page->webToken(), "tok-1");
    EXPECT_EQ(engine()->storage(*zvapplet::appletOrigin()).at("access_token"), "tok-1");

    nav->popViewControllerAnimated(true);
    settle();
    openPage();
    EXPECT_EQ(root->webPage(), page);
    EXPECT_EQ(loopbackBodies(kThirdLogin).size(), 1u);
    // The engine counts loads apart from reloads, so the page's own reload does not show up here.
    EXPECT_EQ(engine()->loadCount(), 1) << "an open does not load the page again";
}

TEST_F(AppletsRootTest, TapsWhileTheLoginRunsStartNothing) {
    start();
    // Three calls in a row with no turn between them: the login reply cannot arrive before the
    // last one, so the second and third must see a login under way.
    root->entWebVc();
    root->entWebVc();
    root->entWebVc();
    ASSERT_TRUE(waitUntil([&] { return root->webPage() != nullptr; }));
    settle();
    EXPECT_EQ(loopbackRequests(kThirdLogin).size(), 1u);
    EXPECT_FALSE(root->loggingIn());
}

TEST_F(AppletsRootTest, ExpiredTokenMakesTheNextTapSignInAgain) {
    start();
    // Replaces the route from start(), whose list would answer "tok-1" to the second login as
    // well.
    loginReplies({"tok-1", "tok-2"});
    openPage();
    const auto page = root->webPage();
    ASSERT_TRUE(engine()->trigger("miss"));
    settle();
    EXPECT_NE(nav->topViewController(), page);
    // The list forgets its token but keeps the page object, which the next login then hands a new
    // token.
    EXPECT_FALSE(root->webToken());

    tapCard();
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == page; }));
    settle();
    EXPECT_EQ(loopbackRequests(kThirdLogin).size(), 2u);
    EXPECT_EQ(root->webPage(), page);
    EXPECT_EQ(page->webToken(), "tok-2");
    // The site learns the new token with the next completed load.
    page->webView()->reload();
    ASSERT_TRUE(
        waitUntil([&] { return engine()->reloadCount() == 2 && !page->webView()->isLoading(); }));
    settle();
    EXPECT_EQ(engine()->storage(*zvapplet::appletOrigin()).at("access_token"), "tok-2");
}

TEST_F(AppletsRootTest, LoginFailuresTellTheUserAndKeepNoToken) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string text;
        size_t logins;
    };
    // The host's own message is shown when it gives one, and a failed status gets the general
    // network text. Without a profile there is no number to log in with, hence 0 login requests
    // and the profile's message.
    const std::vector<Case> cases = {
        {"refused",
         [this] {
             reply(kThirdLogin, {{"s", "0"}, {"m", "zvid不匹配"}, {"d", nullptr}});
         },
         "zvid不匹配", 1},
        {"no reply",
         [this] {
             reply(kThirdLogin, {{"error", "x"}}, 502);
         },
         "网络异常，请稍后重试", 1},
        {"no own profile",
         [this] {
             reply(metest::kAccountGet, {{"s", "0"}, {"m", "请重新登录"}, {"d", nullptr}});
         },
         "请重新登录", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // A new session: the profile is fetched again.
        RXLogonSingleton::shared()->setToken(std::string("loopback-token-") + c.name);
        // Runs after start() so that its routes take the place of the good ones, and before the
        // tap that uses them.
        c.setup();
        tapCard();
        ASSERT_TRUE(waitUntil([&] { return !root->loggingIn(); }));
        settle(0.3);
        EXPECT_TRUE(shows(c.text));
        EXPECT_EQ(loopbackRequests(kThirdLogin).size(), c.logins);
        EXPECT_FALSE(root->webToken());
        EXPECT_EQ(nav->topViewController(), root);
        TearDown();
        loopback_.reset();
        choosers.clear();
    }
}

TEST_F(AppletsRootTest, ShareOpensTheChooserAQuarterSecondLater) {
    start();
    openPage();
    ASSERT_TRUE(engine()->trigger("slip"));
    // The message arrives on the next turn; the page starts to close.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != root->webPage(); }, 0.1));
    // These two steps bracket the quarter second: 0.2 s is still short of 0.25, and 0.1 s more
    // makes 0.3, which is past it. The virtual clock is moved by exact amounts here, as a settle
    // could run on to the chooser.
    platform::testing::advance(0.2);
    EXPECT_TRUE(choosers.empty());
    platform::testing::advance(0.1);
    ASSERT_EQ(choosers.size(), 1u);
    settle();
    EXPECT_EQ(nav->topViewController(), choosers[0]);
    EXPECT_EQ(choosers[0]->dic,
              JsonValue::parse(R"({"type":1,"username":"dave","betType":2,"data":[{"n":1}]})"));
    // The flag that hides the tab bar belongs to the list and must not be passed on to the
    // chooser.
    EXPECT_TRUE(root->hidesBottomBarWhenPushed());
    EXPECT_FALSE(choosers[0]->hidesBottomBarWhenPushed());
}

TEST_F(AppletsRootTest, ShareAfterTheListWentAwayIsDropped) {
    start();
    openPage();
    ASSERT_TRUE(engine()->trigger("slip"));
    // Long enough for the message to arrive, yet short of the 0.25 s delay, so the hand-off is
    // still pending when the list is dropped.
    settle(0.05);
    Weak<ZVAppletsRootVc> weakRoot = root;
    // The page is held on purpose: the list must go away even while its page lives, so the page's
    // closures may not own the list.
    const auto page = root->webPage();
    nav->popToRootViewControllerAnimated(false);
    // Gives up the fixture's own reference once the navigation stack has let go; engine() and
    // card() cannot be used after this.
    root.reset();
    settle(1);
    // Checked after the delay has run out: the pending hand-off neither kept the list alive nor
    // opened a chooser for it.
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_TRUE(choosers.empty());
}

}  // namespace
