#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSURLRequest.h"
#include "Render/RenderHooks.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "Automation/Automation.h"
#include "Automation/Typing.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Testing/Http/HttpFixture.h"
#include "WebKit/WKWebsiteDataStore.h"
#include "WebKit/WpeWebEngine.h"
#include "WebKitTestSupport.h"

// The real engine. A web process costs seconds to start, so the cases share
// one runtime (one web context) for the whole suite; each makes its own view.
namespace {

using platform::testing::waitFor;
using webkit_test::Log;
using webkit_test::RecordingMessageHandler;
using webkit_test::RecordingNavigationDelegate;
using webkit_test::RecordingUIDelegate;

constexpr double kLoadTimeout = 30;

class WpeEngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        harness_ = std::make_unique<platform::testing::Harness>();
        platform::webkit::setDefaultEngineKind(platform::webkit::WebEngineKind::Wpe);
    }
    static void TearDownTestSuite() { harness_.reset(); }
    static inline std::unique_ptr<platform::testing::Harness> harness_;
    // Set once a page failed to load at all: the later cases skip at once.
    static inline bool engineDown_ = false;

    void SetUp() override {
        if (engineDown_) GTEST_SKIP() << "the WPE web process could not start on this machine";
    }

    Log log;
    std::shared_ptr<RecordingNavigationDelegate> nav =
        std::make_shared<RecordingNavigationDelegate>(log);
    Ref<WKWebViewConfiguration> configuration = alloc<WKWebViewConfiguration>();

    Ref<WKWebView> makeView(CGSize size = {320, 240}) {
        auto web = alloc<WKWebView>();
        web->initWithFrame(CGRect{{0, 0}, size}, configuration);
        web->setNavigationDelegate(nav);
        return web;
    }
    std::string page(const std::string& name, const std::string& html) {
        const std::string path = harness_->home() + "/" + name;
        std::ofstream(path) << html;
        return path;
    }
    bool finished(size_t count = 1) {
        size_t n = 0;
        for (const auto& line : log) n += line.rfind("finish", 0) == 0;
        return n >= count;
    }
    // Loads and waits for the finish; skips the suite when nothing ever
    // arrives (no web process).
    bool loadAndWait(const Ref<WKWebView>& web, const NSURLRequest& request) {
        const size_t before = std::count_if(
            log.begin(), log.end(), [](const auto& l) { return l.rfind("finish", 0) == 0; });
        web->loadRequest(request);
        if (waitFor([&] { return finished(before + 1); }, kLoadTimeout)) return true;
        if (log.empty()) engineDown_ = true;
        return false;
    }
};

TEST_F(WpeEngineTest, FilePageLoadsAndPostsAnObjectMessage) {
    auto handler = std::make_shared<RecordingMessageHandler>();
    configuration->userContentController()->addScriptMessageHandler(handler, "successCallback");
    auto web = makeView();
    const auto path = page("slider.html", R"(<html><head><title>Slider check</title></head><body>
<script>
window.webkit.messageHandlers.successCallback.postMessage(
    {token: "tok", sig: "S1", sessionId: "sess", n: 2.5, ok: true, list: [1, "a", null]});
</script></body></html>)");
    if (!loadAndWait(web, NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)))) {
        if (engineDown_) GTEST_SKIP() << "the WPE web process could not start on this machine";
        FAIL() << "the page did not finish loading; heard:\n" << testing::PrintToString(log);
    }
    ASSERT_TRUE(waitFor([&] { return !handler->messages.empty(); }, kLoadTimeout));

    // The title travels apart from the load events and may come after them.
    EXPECT_TRUE(waitFor([&] { return web->title() == "Slider check"; }, kLoadTimeout))
        << web->title();
    EXPECT_EQ(web->URL()->absoluteString(), NSURL::fileURLWithPath(path).absoluteString());
    EXPECT_FALSE(web->isLoading());
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("action file://", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "start 1");
    const auto& message = handler->messages.front();
    EXPECT_EQ(message->name(), "successCallback");
    EXPECT_EQ(message->webView(), web);
    // Compared as unordered objects: the engine's key order is its own.
    EXPECT_EQ(
        nlohmann::json::parse(message->body().dump()),
        nlohmann::json::parse(
            R"({"sig":"S1","sessionId":"sess","token":"tok","n":2.5,"ok":true,"list":[1,"a",null]})"));
}

TEST_F(WpeEngineTest, AlertConfirmAndPromptAreAnsweredByTheDelegateOrTheDefaults) {
    auto handler = std::make_shared<RecordingMessageHandler>();
    configuration->userContentController()->addScriptMessageHandler(handler, "answers");
    const auto path = page("panels.html", R"(<html><body><script>
alert("hello");
var ok = confirm("sure?");
var name = prompt("name?", "bob");
window.webkit.messageHandlers.answers.postMessage([ok, name]);
</script></body></html>)");
    const struct {
        const char* name;
        bool withDelegate;
        const char* expected;
    } cases[] = {
        {"with a UI delegate", true, R"([true, "typed"])"},
        // This engine version hands a prompt closed without a text to the
        // page as the text "null" rather than null.
        {"without one", false, R"([false, "null"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler->messages.clear();
        Log panels;
        auto ui = std::make_shared<RecordingUIDelegate>(panels);
        auto web = makeView();
        if (c.withDelegate) web->setUIDelegate(ui);
        if (!loadAndWait(web, NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)))) {
            if (engineDown_) GTEST_SKIP() << "the WPE web process could not start on this machine";
            FAIL() << "no finish";
        }
        ASSERT_TRUE(waitFor([&] { return !handler->messages.empty(); }, kLoadTimeout));
        EXPECT_EQ(handler->messages.front()->body(), JsonValue::parse(c.expected));
        if (c.withDelegate) {
            EXPECT_EQ(panels, (Log{"alert hello", "confirm sure?", "prompt name? [bob]"}));
        }
    }
}

// Over real HTTP from a loopback server: what a script stores survives a
// reload, and scripts asked for before the reload run before it.
TEST_F(WpeEngineTest, LocalStorageSurvivesAReload) {
    platform::testing::HttpFixture server;
    ASSERT_TRUE(server.start());
    server.route("/applet",
                 platform::testing::HttpReply{
                     200, {{"Content-Type", "text/html"}}, "<title>Applet</title><p>applet</p>"});
    auto web = makeView();
    const auto request = NSURLRequest::requestWithURL(*NSURL::URLWithString(server.url("/applet")));
    if (!loadAndWait(web, request)) {
        if (engineDown_) GTEST_SKIP() << "the WPE web process could not start on this machine";
        FAIL() << "no finish: " << testing::PrintToString(log);
    }
    std::vector<std::string> order;
    web->evaluateJavaScript("localStorage.setItem('access_token', 't\\'ok');",
                            [&](const JsonValue&, const NSError* e) {
                                EXPECT_EQ(e, nullptr);
                                order.push_back("set");
                            });
    web->evaluateJavaScript(
        "localStorage.getItem('access_token')",
        [&](const JsonValue& v, const NSError*) { order.push_back("get " + v.dump()); });
    const size_t finishesBefore = 1;
    web->reload();
    ASSERT_TRUE(waitFor([&] { return finished(finishesBefore + 1); }, kLoadTimeout))
        << testing::PrintToString(log);
    EXPECT_EQ(order, (std::vector<std::string>{"set", R"(get "t'ok")"}));

    JsonValue after;
    bool done = false;
    web->evaluateJavaScript("localStorage.getItem('access_token')",
                            [&](const JsonValue& v, const NSError*) {
                                after = v;
                                done = true;
                            });
    ASSERT_TRUE(waitFor([&] { return done; }, kLoadTimeout));
    EXPECT_EQ(after, "t'ok");

    // Logging out removes the origin's storage from the real engine too.
    bool removed = false;
    WKWebsiteDataStore::defaultDataStore()->removeDataOfTypes(
        {WKWebsiteDataTypeLocalStorage}, WKSecurityOrigin::forURL(*request.URL()),
        [&] { removed = true; });
    ASSERT_TRUE(waitFor([&] { return removed; }, kLoadTimeout));
    web->reload();
    ASSERT_TRUE(waitFor([&] { return finished(3); }, kLoadTimeout)) << testing::PrintToString(log);
    done = false;
    web->evaluateJavaScript("localStorage.getItem('access_token')",
                            [&](const JsonValue& v, const NSError*) {
                                after = v;
                                done = true;
                            });
    ASSERT_TRUE(waitFor([&] { return done; }, kLoadTimeout));
    EXPECT_TRUE(after.is_null()) << after.dump();
}

// A load that interrupts one still waiting for its server fails that one
// with -999 (the engine's cancelled error and the finished event after it
// are one failure), and a window the page opens goes to the UI delegate.
TEST_F(WpeEngineTest, InterruptedLoadsFailWithCancelledAndNewWindowsReachTheDelegate) {
    platform::testing::HttpFixture server;
    ASSERT_TRUE(server.start());
    platform::testing::HttpReply stall;
    stall.delivery = platform::testing::HttpReply::Delivery::Stall;
    server.route("/slow", stall);
    server.route(
        "/opener",
        platform::testing::HttpReply{
            200,
            {{"Content-Type", "text/html"}},
            "<title>Opener</title><script>window.open('https://partner.example/help');</script>"});
    Log windows;
    auto ui = std::make_shared<RecordingUIDelegate>(windows);
    auto web = makeView();
    web->setUIDelegate(ui);

    auto slow =
        web->loadRequest(NSURLRequest::requestWithURL(*NSURL::URLWithString(server.url("/slow"))));
    const std::string a = std::to_string(slow->identifier());
    if (!waitFor([&] { return std::find(log.begin(), log.end(), "start " + a) != log.end(); },
                 kLoadTimeout)) {
        engineDown_ = log.empty();
        if (engineDown_) GTEST_SKIP() << "the WPE web process could not start on this machine";
        FAIL() << testing::PrintToString(log);
    }
    auto second = web->loadRequest(
        NSURLRequest::requestWithURL(*NSURL::URLWithString(server.url("/opener"))));
    const std::string b = std::to_string(second->identifier());
    ASSERT_TRUE(waitFor([&] { return finished(); }, kLoadTimeout)) << testing::PrintToString(log);
    ASSERT_TRUE(waitFor([&] { return !windows.empty(); }, kLoadTimeout));
    server.stop();

    Log ends;
    for (const auto& line : log)
        if (line.rfind("fail", 0) == 0 || line.rfind("finish", 0) == 0) ends.push_back(line);
    EXPECT_EQ(ends, (Log{"fail-provisional " + a + " -999", "finish " + b}));
    EXPECT_TRUE(waitFor([&] { return web->title() == "Opener"; }, kLoadTimeout)) << web->title();
    EXPECT_EQ(windows, (Log{"new-window https://partner.example/help no-target"}));
}

TEST_F(WpeEngineTest, TheRenderedPageIsWhatTheViewDraws) {
    platform::render::install();
    auto painted = std::make_shared<RecordingMessageHandler>();
    configuration->userContentController()->addScriptMessageHandler(painted, "painted");
    auto web = makeView({320, 240});
    // A static page stops drawing once it is shown, so this one keeps
    // drawing (a dot the colour of the background blinks each animation
    // frame) and says when its second frame ran: a frame that arrives after
    // that message shows the page.
    const auto path =
        page("drawn.html",
             R"(<html><head><meta charset="utf-8"></head><body style="margin:0;background:#1e88e5">
<div style="margin:40px;padding:20px;background:#ffffff;font:24px sans-serif;color:#222">WPE 网页</div>
<div id="dot" style="position:absolute;right:0;bottom:0;width:1px;height:1px;background:#1e88e5"></div>
<script>
let n = 0;
function tick() {
  document.getElementById("dot").style.opacity = (n % 2) ? "0.99" : "1";
  if (++n == 2) window.webkit.messageHandlers.painted.postMessage(1);
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);
</script></body></html>)");
    if (!loadAndWait(web, NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)))) {
        if (engineDown_) GTEST_SKIP() << "the WPE web process could not start on this machine";
        FAIL() << "no finish";
    }
    uint64_t framesAtPaint = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            if (painted->messages.empty()) return false;
            if (framesAtPaint == 0)
                framesAtPaint = platform::webkit::framesDrawn(*web->engine()) + 1;
            return platform::webkit::framesDrawn(*web->engine()) >= framesAtPaint;
        },
        kLoadTimeout));
    EXPECT_GT(platform::webkit::framesSinceCommit(*web->engine()), 0u);
    auto frame = web->engine()->latestFrame();
    ASSERT_TRUE(frame);
    // Drawn at the screen's scale, so the picture is as sharp as the rest.
    const auto scale = size_t(UIScreen::mainScreen()->scale());
    EXPECT_EQ(frame->width(), 320u * scale);
    EXPECT_EQ(frame->height(), 240u * scale);
    // Page background in a corner, the white box inside the margin (points).
    const auto pixel = [&](size_t x, size_t y) {
        return frame->argb32()[y * scale * frame->width() + x * scale];
    };
    EXPECT_EQ(pixel(5, 5), 0xFF1E88E5u);
    EXPECT_EQ(pixel(60, 60), 0xFFFFFFFFu);

    const std::string png = platform::testing::testOutputPath("webkit_wpe_page.png");
    ASSERT_TRUE(web->snapshotPNG(png));
}

// A finger and keys on the real page, through a window as a person's
// would come: a tap clicks where it lands, a sideways drag moves with the
// button held, a drag up scrolls the page (and the engine learns it left the
// top), and a tap into a field lets typed text and keys reach it.
TEST_F(WpeEngineTest, TouchesAndKeysReachThePage) {
    auto window = alloc<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto web = makeView({320, 400});
    web->setFrame(CGRectMake(0, 40, 320, 400));
    window->addSubview(web);
    window->layoutIfNeeded();
    const auto path = page("input.html", R"(<html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body { margin: 0; height: 3000px; }
#b { position: absolute; left: 20px; top: 20px; width: 100px; height: 40px; }
#f { position: absolute; left: 20px; top: 100px; width: 200px; height: 30px; }</style></head>
<body><button id="b">b</button><input id="f">
<script>
var seen = [];
["mousedown", "mousemove", "mouseup", "click"].forEach(function (type) {
  document.addEventListener(type, function (e) {
    if (type === "mousemove" && !e.buttons) return;
    seen.push(type + " " + e.clientX + "," + e.clientY + " " + (e.target.id || e.target.tagName));
  }, true);
});
</script></body></html>)");
    if (!loadAndWait(web, NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)))) {
        if (engineDown_) GTEST_SKIP() << "the WPE web process could not start on this machine";
        FAIL() << "no finish";
    }
    // A script's answer, waited for.
    auto ask = [&](const std::string& script) {
        JsonValue answer;
        bool done = false;
        web->evaluateJavaScript(script, [&](const JsonValue& v, const NSError*) {
            answer = v;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, kLoadTimeout)) << script;
        return answer;
    };
    auto seenHas = [&](const std::string& line) {
        return waitFor([&] { return ask("seen").dump().find(line) != std::string::npos; },
                       kLoadTimeout);
    };
    // The page has laid out and drawn before the finger comes.
    ASSERT_TRUE(waitFor([&] { return platform::webkit::framesSinceCommit(*web->engine()) > 0; },
                        kLoadTimeout));
    platform::Automation finger(window);

    // A tap on the button (window points: the page's plus 40).
    finger.touchDown(CGPointMake(70, 80));
    finger.touchUp(CGPointMake(70, 80));
    EXPECT_TRUE(seenHas("click 70,40 b")) << ask("seen").dump();
    EXPECT_TRUE(seenHas("mousedown 70,40 b")) << ask("seen").dump();

    // A sideways drag below the button.
    finger.touchDown(CGPointMake(30, 340));
    finger.touchMove(CGPointMake(80, 342));
    finger.touchMove(CGPointMake(130, 344));
    finger.touchUp(CGPointMake(130, 344));
    // (The engine may fold moves that come quickly into the last one.)
    EXPECT_TRUE(seenHas("mousedown 30,300 BODY")) << ask("seen").dump();
    EXPECT_TRUE(seenHas("mousemove 130,304 BODY")) << ask("seen").dump();
    EXPECT_TRUE(seenHas("mouseup 130,304 BODY")) << ask("seen").dump();

    // A drag up by 150 points scrolls the page down by about as much.
    EXPECT_TRUE(web->engine()->pageAtTop());
    finger.touchDown(CGPointMake(200, 400));
    for (int i = 1; i <= 10; ++i) finger.touchMove(CGPointMake(200, 400 - 15 * i));
    finger.touchUp(CGPointMake(200, 250));
    ASSERT_TRUE(waitFor([&] { return ask("window.scrollY").get<double>() >= 140; }, kLoadTimeout))
        << ask("window.scrollY").dump();
    EXPECT_LE(ask("window.scrollY").get<double>(), 160);
    EXPECT_TRUE(waitFor([&] { return !web->engine()->pageAtTop(); }, kLoadTimeout));
    ask("window.scrollTo(0, 0)");
    EXPECT_TRUE(waitFor([&] { return web->engine()->pageAtTop(); }, kLoadTimeout));

    // A tap into the field gives the web view the keys; text, a backspace
    // and more text land in it.
    finger.touchDown(CGPointMake(100, 155));
    finger.touchUp(CGPointMake(100, 155));
    ASSERT_TRUE(waitFor([&] { return web->isFirstResponder(); }, kLoadTimeout));
    EXPECT_TRUE(automation::typeText("hi"));
    EXPECT_TRUE(automation::deleteBackward());
    EXPECT_TRUE(automation::typeText("!好"));
    EXPECT_TRUE(
        waitFor([&] { return ask("document.getElementById('f').value") == "h!好"; }, kLoadTimeout))
        << ask("document.getElementById('f').value").dump();
    // The page blurs its field: the keys are no longer the web view's.
    ask("document.getElementById('f').blur()");
    EXPECT_TRUE(waitFor([&] { return !web->isFirstResponder(); }, kLoadTimeout));
}

}  // namespace
