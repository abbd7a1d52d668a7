// The applet page on the deterministic engine against a loopback server
// that serves a small applet page: the token handed only to the applet
// origin, the one reload, the site's messages and panels, failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Testing/Harness.h"
#include "Component/HUD/RXHUD.h"
#include "Kits/Refresh/RefreshHeader.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIScreen.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "modules/me/Applets/ZVAppletSettings.h"
#include "modules/me/Applets/ZVAppletsWebVc.h"
#include "tests/modules/me/Applets/AppletTestPage.h"
#include "tests/modules/me/MeFixture.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

using platform::webkit::FakeWebEngine;

namespace {

// Runs the page without its list: the fixture plays the owner, sets both closures and records
// their calls in shared and missed. start() must come before open(), because the applet origin is
// derived from the loopback host.
class AppletsWebTest : public metest::MeTest {
  protected:
    void start(const platform::ScreenPreset& screen = platform::Screen375x667) {
        startLoopback();
        const int port = loopback_->port();
        // Both paths serve the same body. The second is the target of the "blank" trigger, so a
        // new window there can be told apart by its path.
        for (const char* path : {"/__applet/index.html", "/__applet/other.html"})
            loopback_->route(path, platform::testing::HttpReply{
                                       .status = 200,
                                       .headers = {{"Content-Type", "text/html; charset=utf-8"}},
                                       .body = applettest::appletPage(port)});
        startWindow(screen);
    }
    // Pushes a fresh page with `token` and lets its loads run.
    void open(const std::string& token = "tok-1") {
        // Makes a new page on each call. The token and both closures are set before the push,
        // since the push starts the load that writes the token.
        page = alloc<ZVAppletsWebVc>();
        page->init();
        page->setWebToken(token);
        page->setBolock([this](const JsonValue& object) { shared.push_back(object); });
        page->setTokenBolock([this](const std::string& text) { missed.push_back(text); });
        push(page);
        // A new page loads and then reloads once by itself. Waiting for the reload to end keeps it
        // from running into the test's own steps.
        ASSERT_TRUE(waitUntil([&] {
            return engine() && engine()->reloadCount() == 1 && !page->webView()->isLoading();
        }));
        settle();
    }
    FakeWebEngine* engine() const { return FakeWebEngine::of(*page->webView()); }
    WKSecurityOrigin appletOrigin() const { return *zvapplet::appletOrigin(); }
    platform::webkit::StorageMap storage() const { return engine()->storage(appletOrigin()); }
    bool pageOnTop() const { return nav->topViewController() == page; }
    void trigger(const std::string& name) {
        ASSERT_TRUE(engine()->trigger(name)) << name;
        // Messages arrive on a later turn, so the checks need this pause. It is kept short so that
        // a two-second message is still up afterwards.
        settle(0.1);
    }

    Ref<ZVAppletsWebVc> page;
    std::vector<JsonValue> shared;
    std::vector<std::string> missed;
};

TEST_F(AppletsWebTest, FirstLoadWritesTheTokenAndReloadsOnceOnly) {
    start();
    open("tok-1");
    EXPECT_EQ(page->mainUrl(), apiHost() + "/__applet/index.html");
    EXPECT_EQ(engine()->loadCount(), 1);
    EXPECT_EQ(engine()->reloadCount(), 1);
    EXPECT_TRUE(page->first());
    const std::vector<std::string> scripts = engine()->evaluatedScripts();
    // Written after the first load and again after the reload.
    const std::vector<std::string> once = {"localStorage.setItem('access_token', \"tok-1\");",
                                           "localStorage.setItem('referrer','vantrel');"};
    // Two completed loads write two scripts apiece, the token first and the referrer second.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(scripts.begin(), scripts.begin() + 2), once);
    EXPECT_EQ(std::vector<std::string>(scripts.begin() + 2, scripts.end()), once);
    EXPECT_EQ(storage().at("access_token"), "tok-1");
    EXPECT_EQ(storage().at("referrer"), "vantrel");

    // A new token reaches the site only with the next completed load.
    page->setWebToken("tok-2");
    // Setting a token runs no script by itself, so the site still holds the old one here.
    settle();
    EXPECT_EQ(storage().at("access_token"), "tok-1");
    page->webView()->reload();
    ASSERT_TRUE(
        waitUntil([&] { return engine()->reloadCount() == 2 && !page->webView()->isLoading(); }));
    settle();
    EXPECT_EQ(storage().at("access_token"), "tok-2");
    // The two are the page's own reload and the one asked for above. If later loads also led to a
    // reload, the page would go on reloading without end.
    EXPECT_EQ(engine()->reloadCount(), 2) << "no reload of its own after a later load";
}

// The token goes in as a string literal: whatever it holds stays its value.
TEST_F(AppletsWebTest, TokenScriptKeepsAnyTokenAsOneStringValue) {
    struct Case {
        std::string token, literal;
    };
    // The two separators U+2028 and U+2029 may stand raw in a JSON string but ended a JavaScript
    // string literal before ES2019, so they go in as escapes. Single quotes can stay as they are
    // because the literal is in double quotes: "');alert(1);('" remains plain text.
    const std::vector<Case> cases = {
        {"plain", "\"plain\""},
        {"a'b\"c", "\"a'b\\\"c\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\xE2\x80\xA8sep\xE2\x80\xA9par", "\"line\\u2028sep\\u2029par\""},
        {"');alert(1);('", "\"');alert(1);('\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVAppletsWebVc::tokenScript(c.token),
                  "localStorage.setItem('access_token', " + c.literal + ");")
            << c.token;
    }
    start();
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the
    // "e" of "end" would be read as part of \xA8.
    const std::string hostile =
        "q'\"\\\xE2\x80\xA8"
        "end";
    open(hostile);
    EXPECT_EQ(storage().at("access_token"), hostile);
    // Two entries, the token and the referrer: nothing inside the token ran as script and stored
    // something more.
    EXPECT_EQ(storage().size(), 2u);
}

// The page's encoder leaves only letters, digits and "-._~" as they are;
// the URL's own delimiters and every byte of a non-ASCII character are
// escaped, so the result is safe as one query value.
TEST(AppletsEncodeTest, EncodeStringEscapesAllButTheUnreservedCharacters) {
    struct Case {
        std::string text, encoded;
    };
    // Escaping works byte by byte: "周末" is six bytes in UTF-8 and gives six escapes. A space
    // becomes %20 and not "+". The percent sign is escaped too, so encoding a text twice changes
    // it again. The last text is built with its length, as a plain literal would end at the zero
    // byte.
    const std::vector<Case> cases = {
        {"", ""},
        {"Az09-._~", "Az09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"a b\"<>", "a%20b%22%3C%3E"},
        {"周末", "%E5%91%A8%E6%9C%AB"},
        {"\xF0\x9F\x98\xAF", "%F0%9F%98%AF"},
        {std::string("\0x", 2), "%00x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVAppletsWebVc::encodeString(c.text), c.encoded) << c.text;
}

TEST_F(AppletsWebTest, SiteMessagesShareOrComplainOrEndTheToken) {
    struct Case {
        const char* trigger;
        bool pops;
        std::optional<JsonValue> object;  // what the share closure gets
        bool complains;                   // "数据有误~"
        bool missed;
    };
    // A share needs a text body that parses to a JSON object, even one without keys. An array, an
    // empty text, broken JSON and an object posted directly instead of as text all bring the
    // complaint, and the page stays open.
    const std::vector<Case> cases = {
        {"slip", true,
         JsonValue::parse(R"({"type":1,"username":"dave","betType":2,"data":[{"n":1}]})"), false,
         false},
        {"report", true, JsonValue::parse(R"({"type":2,"username":"dave"})"), false, false},
        {"record", true, JsonValue::parse(R"({"kind":"record"})"), false, false},
        {"emptyObject", true, JsonValue::object(), false, false},
        {"notJson", false, std::nullopt, true, false},
        {"list", false, std::nullopt, true, false},
        {"emptyBody", false, std::nullopt, true, false},
        {"objectBody", false, std::nullopt, true, false},
        {"miss", true, std::nullopt, false, true},
    };
    start();
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        shared.clear();
        missed.clear();
        // A case that popped the page leaves it off the stack, so the same object is pushed again,
        // as the list does on a later open.
        if (!pageOnTop()) push(page);
        ASSERT_TRUE(pageOnTop());
        trigger(c.trigger);
        // Looked at before the longer settle, while the two-second message must still be up.
        EXPECT_EQ(shows(ZVAppletsWebVc::kBadShareText), c.complains);
        settle(1);
        EXPECT_EQ(pageOnTop(), !c.pops);
        if (c.object) {
            ASSERT_EQ(shared.size(), 1u);
            EXPECT_EQ(shared[0], *c.object);
            // Handed on as posted, keys in the site's order.
            EXPECT_EQ(shared[0].dump(), c.object->dump());
        } else {
            EXPECT_TRUE(shared.empty());
        }
        // The token closure gets the posted body, which is an empty text; one empty entry
        // therefore differs from no call at all.
        EXPECT_EQ(missed, c.missed ? std::vector<std::string>{""} : std::vector<std::string>{});
        // With the waits above this makes about three seconds since the trigger, so one case's
        // complaint is gone before the next case looks for it.
        settle(2);
    }
    // Reopened from the list: no new load.
    EXPECT_EQ(engine()->loadCount(), 1);
}

// The complaint is a timed message over the page; a load that ends while it
// shows (the reload after the first load, a pull to refresh) takes only its
// own spinner away, never the message before its two seconds are up.
TEST_F(AppletsWebTest, ALoadEndingLeavesTheComplaintItsTime) {
    start();
    // The first load answers at once; the page's own reload waits until the
    // test lets it go, so the complaint comes while that reload is under way.
    auto requests = std::make_shared<std::atomic<int>>(0);
    // Both values are atomic and shared because the server runs the handler while the test goes
    // on, and the handler's copies may outlast the test body.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // A failed ASSERT leaves the test early; the destructor then lets the held request go instead
    // of leaving it to wait out its time.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } releaseAtEnd{release};
    const std::string body = applettest::appletPage(loopback_->port());
    loopback_->route("/__applet/index.html", [=](const platform::testing::HttpRecordedRequest&) {
        // Request 1 is the first load and request 2 the page's own reload, which is held. Later
        // requests are answered at once.
        if (++*requests == 2) {
            // A limit in real time, so a test that gets stuck ends with a failure and does not
            // hang.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!*release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return platform::testing::HttpReply{
            .status = 200, .headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = body};
    });
    page = alloc<ZVAppletsWebVc>();
    page->init();
    page->setWebToken("tok-1");
    // Pushed without settling, which would wait out the held reload.
    nav->pushViewController(page, false);
    window->layoutIfNeeded();
    // first() being true while a load still runs can only be the held reload, which is the moment
    // the complaint has to come in.
    ASSERT_TRUE(waitUntil([&] { return page->first() && page->webView()->isLoading(); }));
    ASSERT_EQ(engine()->reloadCount(), 1);

    const auto huds = [&] { return RXHUD::allHUDsForView(page->view()); };
    struct Case {
        const char* name;
        bool reloadAfter;  // a new load starts while the complaint shows
    };
    // The order matters: the first case lets the held reload go, and the second needs that done so
    // that the load it starts is answered freely.
    for (const Case& c : {Case{"the reload under way ends", false},
                          Case{"a reload started over the complaint ends", true}}) {
        SCOPED_TRACE(c.name);
        // No settling here: that would wait out the held reload.
        ASSERT_TRUE(engine()->trigger("notJson"));
        // Exactly one overlay in text mode means that the complaint has taken the place of the
        // reload's spinner.
        ASSERT_TRUE(waitUntil([&] {
            const auto all = huds();
            return all.size() == 1 && all[0]->mode() == ProgressOverlayMode::Text;
        }));
        if (c.reloadAfter) page->webView()->reload();
        *release = true;
        ASSERT_TRUE(waitUntil([&] { return !page->webView()->isLoading(); }));
        // The load is over by now. After 1.5 s the message must still show, and one second later,
        // at 2.5 s, its two seconds are past.
        settle(1.5);
        EXPECT_TRUE(shows(ZVAppletsWebVc::kBadShareText));
        EXPECT_TRUE(pageOnTop());
        settle(1);
        EXPECT_FALSE(shows(ZVAppletsWebVc::kBadShareText));
        EXPECT_TRUE(huds().empty()) << "no spinner left behind";
    }

    // Without a message, the end of a load still takes its spinner away.
    page->webView()->reload();
    // Waits for the spinner to appear first; otherwise the empty check at the end would also pass
    // if none had ever been shown.
    ASSERT_TRUE(waitUntil([&] { return huds().size() == 1u; }));
    ASSERT_TRUE(waitUntil([&] { return !page->webView()->isLoading(); }));
    settle(0.5);
    EXPECT_TRUE(huds().empty());
}

TEST_F(AppletsWebTest, ShareBodiesPastTheLimitAreRefused) {
    struct Case {
        size_t size;
        bool taken;
    };
    for (const Case& c : {Case{ZVAppletsWebVc::kMaxShareBytes, true},
                          Case{ZVAppletsWebVc::kMaxShareBytes + 1, false}}) {
        // {"p":"xxx…"} of exactly `size` bytes.
        const std::string body = "{\"p\":\"" + std::string(c.size - 8, 'x') + "\"}";
        ASSERT_EQ(body.size(), c.size);
        EXPECT_EQ(ZVAppletsWebVc::shareObject(body).has_value(), c.taken) << c.size;
    }
}

TEST_F(AppletsWebTest, WithoutClosuresTheMessagesStillPopThePage) {
    start();
    open();
    // Both closures are optional: popping the page must not depend on having someone to tell.
    page->setBolock(nullptr);
    page->setTokenBolock(nullptr);
    for (const char* name : {"miss", "slip"}) {
        push(page);
        trigger(name);
        settle();
        EXPECT_FALSE(pageOnTop()) << name;
    }
}

TEST_F(AppletsWebTest, ForeignOriginGetsNoTokenNoMessagesNoPanels) {
    start();
    open("secret-token");
    // Scripts run so far were for the applet origin and rightly hold the token, so the search
    // below starts after them.
    const size_t before = engine()->evaluatedScripts().size();
    trigger("foreign");
    ASSERT_TRUE(waitUntil([&] {
        return engine()->currentURL() && engine()->currentURL()->host() == "localhost" &&
               !page->webView()->isLoading();
    }));
    settle();
    const auto foreign = WKSecurityOrigin::forURL(*engine()->currentURL());
    // The same server and port under another host name still make a different origin, as the
    // comparison is by name and not by where it leads.
    ASSERT_FALSE(foreign == appletOrigin());
    EXPECT_EQ(engine()->storage(foreign).count("access_token"), 0u);
    const auto scripts = engine()->evaluatedScripts();
    for (size_t i = before; i < scripts.size(); ++i)
        EXPECT_EQ(scripts[i].find("secret-token"), std::string::npos) << scripts[i];

    for (const char* name : {"slip", "notJson", "miss"}) {
        trigger(name);
        settle();
        // The very triggers that pop the page or bring the complaint on the applet origin must
        // leave no trace here, not even the complaint.
        EXPECT_TRUE(pageOnTop()) << name;
        EXPECT_FALSE(shows(ZVAppletsWebVc::kBadShareText)) << name;
    }
    EXPECT_TRUE(shared.empty());
    EXPECT_TRUE(missed.empty());

    // Panels answer their defaults at once and show nothing.
    bool confirmed = true;
    // The starting values are the opposite of the expected answers, so a panel that never answers
    // fails the checks too.
    std::optional<std::string> typed = "x";
    bool alerted = false;
    engine()->simulateAlertPanel("hi", [&] { alerted = true; });
    engine()->simulateConfirmPanel("sure?", [&](bool ok) { confirmed = ok; });
    engine()->simulatePromptPanel("name?", "d", [&](std::optional<std::string> t) { typed = t; });
    settle();
    EXPECT_TRUE(alerted);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(typed, std::nullopt);
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(AppletsWebTest, MessagesFromASubframeAreIgnored) {
    start();
    open();
    // The frame has the applet's own origin and the bodies are good ones, so being a subframe is
    // the sole reason left to ignore them.
    WKFrameInfo frame;
    frame.isMainFrame = false;
    frame.securityOrigin = appletOrigin();
    page->didReceiveScriptMessage(alloc<WKScriptMessage>(
        ZVAppletsWebVc::kShareSlip, JsonValue("{\"type\":1}"), frame, Weak<WKWebView>()));
    page->didReceiveScriptMessage(alloc<WKScriptMessage>(ZVAppletsWebVc::kTokenMiss, JsonValue(""),
                                                         frame, Weak<WKWebView>()));
    settle();
    EXPECT_TRUE(pageOnTop());
    EXPECT_TRUE(shared.empty());
    EXPECT_TRUE(missed.empty());
}

TEST_F(AppletsWebTest, AppletPanelsShowWithTheirAnswers) {
    start();
    open();
    struct Case {
        const char* trigger;
        std::string title;
        std::vector<std::string> buttons;
    };
    // The site's prompt text becomes the title and its panel offers no Cancel; the confirm panel
    // has an empty title and both buttons.
    const std::vector<Case> cases = {{"alert", ZVAppletsWebVc::kAlertTitle, {"OK"}},
                                     {"confirm", "", {"Cancel", "OK"}},
                                     {"prompt", "name?", {"OK"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        trigger(c.trigger);
        settle();
        auto alert = std::dynamic_pointer_cast<UIAlertController>(nav->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        std::vector<std::string> titles;
        for (const auto& a : alert->actions()) titles.push_back(a->title());
        EXPECT_EQ(titles, c.buttons);
        if (std::string(c.trigger) == "prompt") {
            ASSERT_EQ(alert->textFields().size(), 1u);
            // "dave" is the default the page's directive gives, put into the field before the user
            // types.
            EXPECT_EQ(alert->textFields()[0]->text(), "dave");
        }
        ASSERT_TRUE(tapText("OK"));
        settle();
        EXPECT_FALSE(nav->presentedViewController());
    }
    // The alert's text is the message; a prompt answers the field's text.
    std::optional<std::string> answer;
    // Runs the panel with a callback the test can read, as the page's own triggers show nothing of
    // the answer. The field is left untouched, so OK returns the default.
    engine()->simulatePromptPanel("who?", "eve", [&](std::optional<std::string> t) { answer = t; });
    settle();
    ASSERT_TRUE(tapText("OK"));
    settle();
    EXPECT_EQ(answer, "eve");
    // Starts as true so that Cancel has to change it.
    bool ok = true;
    engine()->simulateConfirmPanel("sure?", [&](bool v) { ok = v; });
    settle();
    ASSERT_TRUE(tapText("Cancel"));
    settle();
    EXPECT_FALSE(ok);
}

TEST_F(AppletsWebTest, NewWindowLoadsInTheSameView) {
    start();
    open();
    const auto web = page->webView();
    trigger("blank");
    ASSERT_TRUE(waitUntil([&] {
        return engine()->currentURL() && engine()->currentURL()->path() == "/__applet/other.html" &&
               !web->isLoading();
    }));
    EXPECT_EQ(page->webView(), web);
    // A back entry shows that the new window became an ordinary navigation of this view, so the
    // user can return from it.
    EXPECT_TRUE(web->canGoBack());
    EXPECT_TRUE(pageOnTop());
}

TEST_F(AppletsWebTest, CancelledLoadIsNoFailureOthersShowTheirCode) {
    struct Case {
        int64_t code;
        std::optional<std::string> toast;
    };
    // -999 is the system's code for a cancelled load, as when a new load replaces one under way.
    // It stays silent, while -1004, a failed connection, puts its number into the message.
    const std::vector<Case> cases = {{-999, std::nullopt}, {-1004, "加载失败。(错误代码：-1004)"}};
    start();
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A pull to refresh whose load fails.
        page->refreshHeader()->beginRefreshing();
        engine()->simulateFailProvisionalNavigation(c.code);
        settle(0.5);
        // The header has to return to idle after either code, or it would keep spinning over a
        // load that has ended.
        EXPECT_EQ(page->refreshHeader()->state(), RefreshState::Idle);
        if (c.toast)
            EXPECT_TRUE(shows(*c.toast));
        else
            EXPECT_FALSE(shows("加载失败。(错误代码：-999)"));
        EXPECT_TRUE(pageOnTop());
        settle(3);
    }
}

TEST_F(AppletsWebTest, WebViewFrameLeavesTheBandsOfEachScreenFamily) {
    struct Case {
        platform::ScreenPreset screen;
        CGRect frame;
    };
    // The first screen gives a height of 603 from the very top. On the second the view starts at
    // 32 and is 677 high, so it ends at 709 and leaves 103 below: 32 + 103 = 135.
    const std::vector<Case> cases = {{platform::Screen375x667, CGRectMake(0, 0, 375, 667 - 64)},
                                     {platform::Screen375x812, CGRectMake(0, 32, 375, 812 - 135)}};
    for (const auto& c : cases) {
        start(c.screen);
        open();
        EXPECT_EQ(page->webView()->frame(), c.frame);
        EXPECT_TRUE(nav->isNavigationBarHidden());
        // The floating window goes up with the page, and the hidden navigation bar has to come
        // back once the page is popped.
        EXPECT_TRUE(XWFloatingWindowView::isShowingWithViewController(page));
        nav->popViewControllerAnimated(true);
        settle();
        EXPECT_FALSE(pageOnTop());
        EXPECT_FALSE(nav->isNavigationBarHidden());
        TearDown();
        loopback_.reset();
    }
}

// The web view keeps its handlers strongly; the page must still go away.
TEST_F(AppletsWebTest, PageAndItsWebViewGoAwayOnceReleased) {
    start();
    open();
    nav->popViewControllerAnimated(false);
    settle();
    // The floating window was put up for this page, so it is removed first and cannot hold it
    // during the check.
    XWFloatingWindowView::remove();
    settle();
    // Both weak references are taken before the reset, as the web view is reached through the
    // page.
    Weak<ZVAppletsWebVc> weakPage = page;
    Weak<WKWebView> weakWeb = page->webView();
    page.reset();
    // Lets work already queued finish and drop what it holds before the references are judged.
    platform::testing::runUntilIdle();
    settle();
    EXPECT_TRUE(weakPage.expired());
    EXPECT_TRUE(weakWeb.expired());
}

}  // namespace
