// The control socket's "web" command: on the deterministic engine it fires a
// trigger of the page on show, on the real one it taps the page's element
// that carries the name.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "Automation/ControlCommands.h"
#include "Automation/WebTrigger.h"
#include "Foundation/NSURLRequest.h"
#include "Testing/Harness.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WpeWebEngine.h"
#include "app/Main/Launcher.h"
#include "platform/WebKit/WebKitTestSupport.h"

namespace {

// Sends one raw command line to the dispatcher and parses its text reply, so the tests can read
// "ok" and "error" as JSON fields.
JsonValue run(const char* line) {
    return JsonValue::parse(automation::runControlCommand(line));
}

// A web view on show in a key window, its page's messages named `name`
// going to `handler`.
struct ShownWebView {
    // The handler joins the configuration before the web view is initialised with it, so the page
    // can post to `name` from its first script. The window becomes key and visible before the web
    // view goes in, because the command looks for a web view on show.
    ShownWebView(const std::shared_ptr<webkit_test::RecordingMessageHandler>& handler,
                 const char* name) {
        auto configuration = alloc<WKWebViewConfiguration>();
        configuration->userContentController()->addScriptMessageHandler(handler, name);
        window->initWithFrame(CGRectMake(0, 0, 375, 667));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        web->initWithFrame(CGRectMake(0, 64, 375, 300), configuration);
        root->view()->addSubview(web);
    }
    // These initialisers run before the constructor body, so all three objects exist when the body
    // wires them together. The struct must stay alive for as long as the page has to remain on
    // show.
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<UIViewController> root = alloc<UIViewController>();
    Ref<WKWebView> web = alloc<WKWebView>();
};

TEST(WebCommand, FiresTheVisiblePagesTriggerAndExplainsWhenItCannot) {
    platform::testing::Harness harness;
    // Must run before installWebTrigger(): it pins the reply for a program with no web engine
    // linked to the command. The same line sent after the install gets a different error, since
    // only the web view is then lacking.
    EXPECT_EQ(run(R"({"cmd":"web","trigger":"verify"})")["error"],
              "this program has no web engine");
    app::installWebTrigger();
    EXPECT_EQ(run(R"({"cmd":"web","trigger":"verify"})")["error"], "no web view on show");

    auto handler = std::make_shared<webkit_test::RecordingMessageHandler>();
    const ShownWebView shown(handler, "successCallback");
    const auto& web = shown.web;
    web->loadRequest(NSURLRequest::requestWithURL(
        NSURL::fileURLWithPath(std::string(PC_RESOURCE_DIR) + "/app_slider.html")));
    platform::testing::runUntilIdle();

    struct Case {
        const char* line;
        bool ok;
        const char* error;
    };
    // The two refused commands come before the accepted one, so the single message counted after
    // the loop shows that neither of them posted anything.
    const Case cases[] = {
        {R"({"cmd":"web"})", false, "\"trigger\" is missing"},
        {R"({"cmd":"web","trigger":"nope"})", false, "the page has no trigger \"nope\""},
        {R"({"cmd":"web","trigger":"verify"})", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        JsonValue r = run(c.line);
        EXPECT_EQ(r["ok"], c.ok);
        if (!c.ok) {
            EXPECT_EQ(r["error"], c.error);
        }
    }
    // Lets the posted message reach the handler before it is counted.
    platform::testing::runUntilIdle();
    ASSERT_EQ(handler->messages.size(), 1u);
    // value() falls back to an empty string, so a missing "sig" fails here just as an empty one
    // does.
    EXPECT_FALSE(handler->messages[0]->body().value("sig", "").empty());
}

TEST(WebCommand, TapsTheElementNamedOnTheRealEngine) {
    platform::testing::Harness harness;
    // The engine kind is chosen before ShownWebView creates its web view.
    platform::webkit::setDefaultEngineKind(platform::webkit::WebEngineKind::Wpe);
    app::installWebTrigger();
    auto handler = std::make_shared<webkit_test::RecordingMessageHandler>();
    const ShownWebView shown(handler, "tapped");
    const auto& web = shown.web;
    // Three ways of carrying a name; one far down the page, one hidden.
    const std::string path = harness.home() + "/named.html";
    // The temporary stream closes at the end of this statement, so the whole page is on disk
    // before the load starts. Its click listener posts data-trigger, else id, else name, so each
    // message tells which element the tap really hit. The 1200px margin puts "more" far below the
    // view's 300 points.
    std::ofstream(path) << R"(<html><head><meta name="viewport" content="width=device-width">
<title>named</title></head><body style="margin:0">
<button data-trigger="agree" style="width:80px;height:30px">agree</button>
<button id="more" style="margin-top:1200px;width:80px;height:30px">more</button>
<input name="code" style="width:80px"><div id="hidden" style="display:none">x</div>
<script>
document.addEventListener("click", function (e) {
  var t = e.target;
  window.webkit.messageHandlers.tapped.postMessage(
      t.getAttribute("data-trigger") || t.id || t.getAttribute("name"));
});
</script></body></html>)";
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)));
    // The title shows that this page arrived, and isLoading() that the load has finished. After 60
    // seconds without both, the test is skipped rather than failed.
    if (!platform::testing::waitFor([&] { return web->title() == "named" && !web->isLoading(); },
                                    60))
        GTEST_SKIP() << "the WPE web process could not start on this machine";

    struct Case {
        const char* trigger;
        const char* tapped;  // what the page heard; null: the reply's error
        const char* error;
    };
    // The last name closes a string and a call and then removes the body, so it would empty the
    // page if it were pasted into a script as it stands. Its error text is left open by the null;
    // only the refusal is required.
    const Case cases[] = {
        {"agree", "agree", nullptr},
        {"more", "more", nullptr},  // scrolled into view first
        {"code", "code", nullptr},
        {"nope", nullptr, "the page has no element named \"nope\""},
        {"hidden", nullptr, "the page's element \"hidden\" is not shown"},
        {"\"); document.body.remove(); (\"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        // Drops the previous case's message, so messages[0] can only come from this tap.
        handler->messages.clear();
        // Built with dump() rather than by hand, so the quotes in the last name are escaped and
        // the command line stays valid JSON.
        JsonValue r = JsonValue::parse(automation::runControlCommand(
            JsonValue{{"cmd", "web"}, {"trigger", c.trigger}}.dump()));
        if (c.tapped) {
            EXPECT_EQ(r["ok"], true) << r.dump();
            // The page's message is awaited apart from the command's reply, and the assertion
            // keeps the index below from reading an empty list.
            ASSERT_TRUE(platform::testing::waitFor([&] { return !handler->messages.empty(); }, 30));
            EXPECT_EQ(handler->messages[0]->body(), c.tapped);
        } else {
            EXPECT_EQ(r["ok"], false) << r.dump();
            // A name is only ever looked for, never run.
            if (c.error) {
                EXPECT_EQ(r["error"], c.error);
            }
        }
    }
    // The answer comes through a callback, so the flag starts false and is polled. A removed body
    // and an answer that never comes both end as a failure after 30 seconds.
    bool bodyThere = false;
    web->evaluateJavaScript("!!document.body",
                            [&](const JsonValue& v, const NSError*) { bodyThere = v == true; });
    EXPECT_TRUE(platform::testing::waitFor([&] { return bodyThere; }, 30));
}

}  // namespace
