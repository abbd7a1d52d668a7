/*
 * Checks what a page can do on the fake web engine: post script messages, raise panels, ask for
 * new windows, keep local storage and run scripts. The slider page carries a JSON script of steps;
 * some play on load, others when a test pulls a named trigger. Their effects come back through a
 * recording message handler, a recording UI delegate's log or the engine's own counters. Views
 * made by the fixture share one configuration, so a handler registered there serves them. Triggers
 * and scripts take effect as the loop turns, so tests drain it before checking.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/NSURLRequest.h"
#include "Testing/Harness.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/LocalStorageFiles.h"
#include "WebKit/WKWebsiteDataStore.h"
#include "WebKitTestSupport.h"

namespace {

using platform::webkit::FakeWebEngine;
using webkit_test::Log;
using webkit_test::RecordingMessageHandler;
using webkit_test::RecordingUIDelegate;

// The steps of a list are played in order. The bodies cover null, an object, a plain string and a
// mixed array, so the tests can see each kind of JSON cross over to the handler. A raw string
// keeps the quotes as the page needs them.
const char* kSliderPage = R"(<html><head><title>Slider</title>
<script type="application/x-pf-fake">
{"onload": [{"postMessage": "pageReady", "body": null}],
 "triggers": {
   "verify": [{"postMessage": "successCallback",
               "body": {"sig": "S1", "sessionId": "sess", "token": "tok"}},
              {"postMessage": "successCallback", "body": "second"}],
   "panels": [{"alert": "hello"}, {"confirm": "sure?"}, {"prompt": "name?", "default": "bob"},
              {"postMessage": "afterPanels", "body": [1, 2.5, true, "x"]}],
   "popup": [{"open": "https://partner.example/help"}],
   "store": [{"setItem": ["seen", "yes"]}]
 }}
</script></head><body>drag</body></html>)";

// The fixture keeps the configuration, so a test can still change the registered handlers after
// its view exists. The log is for the delegates, while messages are collected by the handler
// itself.
class FakePageTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    Log log;
    Ref<WKWebViewConfiguration> configuration = alloc<WKWebViewConfiguration>();
    std::shared_ptr<RecordingMessageHandler> handler = std::make_shared<RecordingMessageHandler>();

    // Every call gives a separate view, which lets a test open a second window or stand in for a
    // restart while the configuration stays the same.
    Ref<WKWebView> makeView() {
        auto web = alloc<WKWebView>();
        web->initWithFrame(CGRectMake(0, 0, 320, 480), configuration);
        return web;
    }
    std::string pagePath(const std::string& name, const std::string& html) {
        const std::string path = harness.home() + "/" + name;
        std::ofstream(path) << html;
        return path;
    }
    // This returns only when the loop is idle, so the page's onload steps have been played by
    // then.
    void load(const Ref<WKWebView>& web, const std::string& path) {
        web->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)));
        platform::testing::runUntilIdle();
    }
};

TEST_F(FakePageTest, TriggersPostMessagesInOrderToRegisteredHandlersOnly) {
    // Only this one name is registered, so the message the page posts on load has nowhere to go.
    configuration->userContentController()->addScriptMessageHandler(handler, "successCallback");
    auto web = makeView();
    load(web, pagePath("slider.html", kSliderPage));
    auto& fake = *FakeWebEngine::of(*web);
    EXPECT_TRUE(handler->messages.empty()) << "pageReady has no handler: it is not delivered";

    // The return value tells whether the page has a trigger of that name. The messages themselves
    // arrive later, when the loop turns.
    EXPECT_TRUE(fake.trigger("verify"));
    EXPECT_FALSE(fake.trigger("no-such-trigger"));
    platform::testing::runUntilIdle();
    ASSERT_EQ(handler->messages.size(), 2u);
    const auto& first = handler->messages[0];
    EXPECT_EQ(first->name(), "successCallback");
    // The body arrives as parsed JSON and is compared by value, not as text.
    EXPECT_EQ(first->body(), (JsonValue{{"sig", "S1"}, {"sessionId", "sess"}, {"token", "tok"}}));
    EXPECT_EQ(first->webView(), web);
    EXPECT_TRUE(first->frameInfo().isMainFrame);
    EXPECT_EQ(first->frameInfo().securityOrigin.protocol, "file");
    EXPECT_EQ(handler->messages[1]->body(), "second");

    // Removed handlers hear nothing more (logout clears them all).
    configuration->userContentController()->removeAllScriptMessageHandlers();
    // The page still has this trigger and plays it, but the count stays at 2 because no handler is
    // left to receive the messages.
    fake.trigger("verify");
    platform::testing::runUntilIdle();
    EXPECT_EQ(handler->messages.size(), 2u);
}

// A receiver registered through the weak handler hears the page while it
// lives; the content controller does not keep it alive, and messages after
// it is gone are dropped without harm.
TEST_F(FakePageTest, TheWeakHandlerForwardsWhileItsReceiverLivesAndDoesNotKeepIt) {
    // The forwarder is a template over its receiver, so a plain struct with this method is enough.
    struct Receiver {
        std::vector<std::string> heard;
        void didReceiveScriptMessage(const Ref<WKScriptMessage>& message) {
            heard.push_back(message->name());
        }
    };
    auto receiver = std::make_shared<Receiver>();
    const Weak<Receiver> weak = receiver;
    auto forwarder = std::make_shared<WKWeakScriptMessageHandler<Receiver>>(weak);
    for (const char* name : {"successCallback", "afterPanels"})
        configuration->userContentController()->addScriptMessageHandler(forwarder, name);
    // With the test's own pointer gone, the registration is what keeps the forwarder alive. The
    // messages heard below show that it does.
    forwarder.reset();
    auto web = makeView();
    load(web, pagePath("slider.html", kSliderPage));
    auto& fake = *FakeWebEngine::of(*web);
    fake.trigger("verify");
    platform::testing::runUntilIdle();
    // The name appears twice because the trigger posts two messages. The other registered name is
    // missing since its trigger has not been pulled yet.
    EXPECT_EQ(receiver->heard, (std::vector<std::string>{"successCallback", "successCallback"}));

    receiver.reset();
    EXPECT_TRUE(weak.expired()) << "the registered handler keeps its receiver alive";
    // The forwarder is still registered but its receiver is gone. The test passes if both triggers
    // run to the end without a crash; with no UI delegate the panels answer themselves, so the
    // message after them is posted too.
    fake.trigger("verify");
    fake.trigger("panels");
    platform::testing::runUntilIdle();
}

// Each panel holds the page's next step until it is answered; without a UI
// delegate the defaults answer (alert done, confirm NO, prompt nil).
TEST_F(FakePageTest, PanelsAnswerThroughTheUIDelegateOrWithDefaults) {
    configuration->userContentController()->addScriptMessageHandler(handler, "afterPanels");
    auto web = makeView();
    load(web, pagePath("slider.html", kSliderPage));
    auto& fake = *FakeWebEngine::of(*web);

    // The starting values are the opposite of the defaults: true where NO is expected, text where
    // nil is expected. A callback that never ran would therefore show up in the first round.
    struct Answers {
        bool confirmed = true;
        std::optional<std::string> prompt = "unset";
        bool alerted = false;
    };
    // The callbacks write into the caller's object by reference, so the loop is drained here,
    // before that object can go out of scope.
    auto ask = [&](Answers& a) {
        fake.simulateAlertPanel("a", [&] { a.alerted = true; });
        fake.simulateConfirmPanel("c", [&](bool ok) { a.confirmed = ok; });
        fake.simulatePromptPanel("p", "d", [&](std::optional<std::string> t) { a.prompt = t; });
        platform::testing::runUntilIdle();
    };

    Answers defaults;
    ask(defaults);
    EXPECT_TRUE(defaults.alerted);
    EXPECT_FALSE(defaults.confirmed);
    EXPECT_EQ(defaults.prompt, std::nullopt);

    auto ui = std::make_shared<RecordingUIDelegate>(log);
    web->setUIDelegate(ui);
    Answers answered;
    ask(answered);
    EXPECT_TRUE(answered.alerted);
    EXPECT_TRUE(answered.confirmed);
    EXPECT_EQ(answered.prompt, "typed");

    // The simulated panels went through the same delegate, so their lines are removed before the
    // page raises its own.
    log.clear();
    fake.trigger("panels");
    platform::testing::runUntilIdle();
    EXPECT_EQ(log, (Log{"alert hello", "confirm sure?", "prompt name? [bob]"}));
    // The message is posted after the three panels in the same list, so its arrival shows that
    // each of them was answered.
    ASSERT_EQ(handler->messages.size(), 1u);
    EXPECT_EQ(handler->messages[0]->body(), (JsonValue{1, 2.5, true, "x"}));
}

TEST_F(FakePageTest, NewWindowRequestsReachTheUIDelegateWithoutATargetFrame) {
    auto web = makeView();
    auto ui = std::make_shared<RecordingUIDelegate>(log);
    web->setUIDelegate(ui);
    load(web, pagePath("slider.html", kSliderPage));

    // Answering with a web view loads the request there.
    auto second = makeView();
    // The delegate hands this view back when asked for a new window.
    ui->windowToReturn = second;
    FakeWebEngine::of(*web)->trigger("popup");
    platform::testing::runUntilIdle();
    EXPECT_EQ(log, (Log{"new-window https://partner.example/help no-target"}));
    // The request is counted on the returned view, while the opener's count of 1 is its own first
    // page.
    EXPECT_EQ(FakeWebEngine::of(*second)->loadCount(), 1);
    EXPECT_EQ(FakeWebEngine::of(*web)->loadCount(), 1) << "the opener stays where it is";
}

TEST_F(FakePageTest, LocalStoragePersistsPerOriginAcrossViewsUntilRemoved) {
    const auto path = pagePath("applet.html", "<title>Applet</title>");
    auto web = makeView();
    load(web, path);
    // The token goes in as a string literal with quotes and backslashes kept.
    web->evaluateJavaScript(R"(localStorage.setItem('access_token','t\'o\\k"en');)");
    web->evaluateJavaScript("localStorage.setItem('referrer','vantrel');");
    platform::testing::runUntilIdle();

    // Storage is looked up by origin, not by view. The second view loads the same path and so
    // arrives at the same origin.
    const auto origin = WKSecurityOrigin::forURL(NSURL::fileURLWithPath(path));
    const platform::webkit::StorageMap expected{{"access_token", "t'o\\k\"en"},
                                                {"referrer", "vantrel"}};
    EXPECT_EQ(FakeWebEngine::of(*web)->storage(origin), expected);
    // Letting go of the first view means that the value read below cannot come from its memory.
    web = nullptr;

    // A new view (as after a restart) reads the same storage back.
    auto again = makeView();
    load(again, path);
    JsonValue got;
    again->evaluateJavaScript("localStorage.getItem('access_token')",
                              [&](const JsonValue& result, const NSError* error) {
                                  EXPECT_EQ(error, nullptr);
                                  got = result;
                              });
    platform::testing::runUntilIdle();
    EXPECT_EQ(got, "t'o\\k\"en");

    bool removed = false;
    WKWebsiteDataStore::defaultDataStore()->removeDataOfTypes({WKWebsiteDataTypeLocalStorage},
                                                              origin, [&] { removed = true; });
    platform::testing::runUntilIdle();
    EXPECT_TRUE(removed);
    // The view that is already open sees the removal as well, without loading its page again.
    EXPECT_TRUE(FakeWebEngine::of(*again)->storage(origin).empty());
    // The variable still holds the token at this point, so a null afterwards is a fresh answer: a
    // key that is not there reads as null.
    again->evaluateJavaScript("localStorage.getItem('access_token')",
                              [&](const JsonValue& result, const NSError*) { got = result; });
    platform::testing::runUntilIdle();
    EXPECT_TRUE(got.is_null());
}

// A name is scheme, host and port joined by underscores. A slash in the host becomes %2F, so
// "../../etc/x" stays a single file name. An underscore in the host becomes %5F, so it cannot be
// mistaken for a separator: host a_b with port 1 gives http_a%5Fb_1. An empty host leaves two
// underscores in a row.
TEST_F(FakePageTest, StorageFileNamesCannotLeaveTheirFolder) {
    const struct {
        WKSecurityOrigin origin;
        std::string name;
    } cases[] = {
        {{"http", "127.0.0.1", 8080}, "http_127.0.0.1_8080"},
        {{"file", "", 0}, "file__0"},
        {{"https", "../../etc/x", 0}, "https_..%2F..%2Fetc%2Fx_0"},
        {{"http", "a_b", 1}, "http_a%5Fb_1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::webkit::originFileName(c.origin), c.name);
        EXPECT_EQ(platform::webkit::localStoragePath(c.origin),
                  harness.home() + "/Library/WebKit/LocalStorage/" + c.name + ".json");
    }
}

// Scripts complete in call order, and scripts asked for before a reload run
// before the reload's navigation is decided.
TEST_F(FakePageTest, ScriptsRunInOrderAndBeforeALaterReload) {
    auto nav = std::make_shared<webkit_test::RecordingNavigationDelegate>(log);
    auto web = makeView();
    web->setNavigationDelegate(nav);
    const auto path = pagePath("p.html", "<title>P</title>");
    load(web, path);
    log.clear();

    for (const char* script : {"first()", "localStorage.setItem('k','v');", "third()"}) {
        // The script is captured by value because the loop variable has moved on by the time the
        // callback runs.
        web->evaluateJavaScript(script, [&, script](const JsonValue&, const NSError*) {
            log.push_back(std::string("done ") + script);
        });
    }
    // The loop has not been turned since the scripts were asked for, so their order against the
    // reload is decided by the engine's queue.
    web->reload();
    platform::testing::runUntilIdle();
    const std::string url = NSURL::fileURLWithPath(path).absoluteString();
    ASSERT_GE(log.size(), 4u);
    // The reload goes on to log its own start, response and finish, so only the first four lines
    // are compared.
    EXPECT_EQ((Log(log.begin(), log.begin() + 4)),
              (Log{"done first()", "done localStorage.setItem('k','v');", "done third()",
                   "action " + url}));
    // The page defines neither first() nor third(), yet the fake engine records them and completes
    // them in turn.
    EXPECT_EQ(FakeWebEngine::of(*web)->evaluatedScripts(),
              (std::vector<std::string>{"first()", "localStorage.setItem('k','v');", "third()"}));
}

TEST_F(FakePageTest, StorageScriptsOnADocumentWithoutOriginFail) {
    auto web = makeView();
    // Without a base address the document has no origin, so there is no place its storage could
    // belong to. The page itself still loads and shows its title.
    web->loadHTMLString("<title>inline</title>", std::nullopt);
    platform::testing::runUntilIdle();
    EXPECT_EQ(web->title(), "inline");
    const NSError* seen = nullptr;
    std::optional<NSError> error;
    web->evaluateJavaScript("localStorage.setItem('k','v');",
                            [&](const JsonValue&, const NSError* e) {
                                seen = e;
                                // The error is copied inside the callback, so the checks below do
                                // not depend on how long the pointer stays valid.
                                if (e) error = *e;
                            });
    platform::testing::runUntilIdle();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "WKErrorDomain");
    (void)seen;
}

}  // namespace
