// The slider check on the deterministic web engine: results handed on once
// and late, other bodies at once as nothing, the panels on the login screen
// with each completion called exactly once, the navigation policy, and no
// retain cycle through the script handler.
#include "UIKit/UIAlertController.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKUserContentController.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WKWebViewConfiguration.h"
#include "app/Slider/ZVAliSilderVerifyView.h"
#include "app/Slider/ZVVerifyCodeManager.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace shelltest {
namespace {

using platform::webkit::FakeWebEngine;

// Drives the login screen's slider view through a fake web engine, and calls some of its delegate
// methods directly. Set-up launches to the login screen, points the slider's result block at a
// shared list, shows the view and loads its page, so a test starts with the engine in hand. Script
// messages and panels go in through the engine; outcomes are read from that list, from the
// presented alert or from answers recorded by a completion. Two tests build a slider of their own,
// and the last one drives the captcha wrapper with a recording client instead.
class SliderVerifyViewTest : public AppShellTest {
  protected:
    void SetUp() override {
        AppShellTest::SetUp();
        launch();
        login = loginScreen();
        ASSERT_TRUE(login);
        slider = login->sliderView();
        // A call with nothing is recorded as an empty entry, so the tests can tell it from no call
        // at all.
        slider->setBlock([this](const std::optional<JsonValue>& r) { results.push_back(r); });
        slider->setHidden(false);
        slider->loadZvHtml();
        settle();
        // Not owned here: the slider member keeps alive the web view this engine belongs to.
        fake = FakeWebEngine::of(*slider->webView());
        ASSERT_TRUE(fake);
    }
    Ref<UIAlertController> shownAlert() const {
        // Follows the chain of presented screens from the root, so an alert shown by the login
        // screen is found one step down; the chain's end gives nullptr.
        for (auto vc = window()->rootViewController(); vc; vc = vc->presentedViewController())
            if (auto alert = std::dynamic_pointer_cast<UIAlertController>(vc)) return alert;
        return nullptr;
    }
    Ref<ZVLoginVc> login;
    Ref<ZVAliSilderVerifyView> slider;
    FakeWebEngine* fake = nullptr;
    std::vector<std::optional<JsonValue>> results;
};

TEST_F(SliderVerifyViewTest, DictionaryResultArrivesOnceAfterTheHandlerReturns) {
    ASSERT_TRUE(fake->trigger("verify"));
    // Handed on one turn later, not inside the message delivery.
    const size_t early = results.size();
    settle(0.1);
    ASSERT_EQ(results.size(), 1u) << "early " << early;
    ASSERT_TRUE(results[0]);
    // The extra key shows that the dictionary is handed on whole, not cut down to sig, sid and
    // token. The values come from the test page in the resources folder, so the two must change
    // together.
    EXPECT_EQ(*results[0],
              (JsonValue{{"sig", "sig-1"}, {"sid", "sid-1"}, {"token", "tok-1"}, {"extra", "x"}}));
    // Gives a second delivery time to show itself before the count is checked again.
    settle(1);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(SliderVerifyViewTest, OtherBodiesArriveAtOnceAsNothing) {
    const JsonValue bodies[] = {JsonValue("text"), JsonValue::array({1, 2}), JsonValue(3)};
    for (const JsonValue& body : bodies) {
        // Emptied for each body so the size check counts this message alone; otherwise the second
        // body would find 2 entries.
        results.clear();
        fake->simulateScriptMessage("successCallback", body);
        platform::testing::runUntilIdle();
        ASSERT_EQ(results.size(), 1u) << body.dump();
        // The block was called, but with an empty optional: a string, an array and a number are
        // not results.
        EXPECT_FALSE(results[0]);
    }
    EXPECT_FALSE(login->sliderSuccess());
    // A dictionary under another name is ignored.
    results.clear();
    fake->simulateScriptMessage("other", JsonValue{{"sig", "s"}});
    // The same wait that brings a real result in the dictionary test, so a late delivery would be
    // seen here too.
    settle(0.1);
    EXPECT_TRUE(results.empty());
}

TEST_F(SliderVerifyViewTest, PanelsShowOnTheLoginScreenAndCompleteExactlyOnce) {
    // Without a tab bar there is no current navigation controller, so the panels have to come up
    // on the login screen.
    ASSERT_EQ(ZVTabBarController::currentNav(), nullptr);
    struct Case {
        const char* kind;
        const char* tap;
        std::string expected;
    };
    // The last column is what the completion records: a fixed word for the alert, the boolean as
    // text for the confirm panel, and for the prompt its default text, since nothing is typed
    // before the tap.
    const Case cases[] = {{"alert", "确认", "done"},
                          {"confirm", "取消", "false"},
                          {"confirm", "确认", "true"},
                          {"prompt", "完成", "默认"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.tap);
        // A list rather than a flag, so that a completion called twice shows up as two entries.
        std::vector<std::string> answers;
        const std::string kind = c.kind;
        if (kind == "alert")
            fake->simulateAlertPanel("", [&] { answers.push_back("done"); });
        else if (kind == "confirm")
            fake->simulateConfirmPanel("确定吗",
                                       [&](bool b) { answers.push_back(b ? "true" : "false"); });
        else
            fake->simulatePromptPanel("输入", "默认", [&](std::optional<std::string> t) {
                answers.push_back(t.value_or("<nil>"));
            });
        settle();
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        // The prompt's title is the text the page asked with; the alert and confirm panels share a
        // fixed one.
        EXPECT_EQ(alert->title(), kind == "prompt" ? "输入" : "提示");
        // Showing the panel must not answer it; the completion waits for the tap.
        EXPECT_TRUE(answers.empty());
        ASSERT_TRUE(tapText(c.tap));
        settle();
        EXPECT_EQ(answers, std::vector<std::string>{c.expected});
        // The alert must be gone before the next case, because a screen still presenting one
        // cannot show another, as the next test shows.
        EXPECT_FALSE(shownAlert());
    }
}

TEST_F(SliderVerifyViewTest, PanelsWithNowhereToShowCompleteWithDefaults) {
    auto loose = alloc<ZVAliSilderVerifyView>();
    loose->init();
    // Not in any window, and no tab bar: the key window's top screen is the
    // login screen, which is busy presenting a panel already.
    fake->simulateAlertPanel("first", [] {});
    settle();
    ASSERT_TRUE(shownAlert());
    std::vector<std::string> answers;
    // A default frame will do: the calls below go straight to the delegate methods, past the
    // engine.
    WKFrameInfo frame;
    loose->runJavaScriptAlertPanelWithMessage(*loose->webView(), "a", frame,
                                              [&] { answers.push_back("alert"); });
    loose->runJavaScriptConfirmPanelWithMessage(
        *loose->webView(), "c", frame, [&](bool b) { answers.push_back(b ? "yes" : "no"); });
    loose->runJavaScriptTextInputPanelWithPrompt(
        *loose->webView(), "p", "d", frame,
        [&](std::optional<std::string> t) { answers.push_back(t ? *t : "nil"); });
    // The loop is not run between the calls and this check, so the completions ran before the
    // calls returned, in call order. Confirm answers false, and prompt answers with no text
    // although the default "d" was offered.
    EXPECT_EQ(answers, (std::vector<std::string>{"alert", "no", "nil"}));
}

TEST_F(SliderVerifyViewTest, NavigatesOnlyToItsOwnPageAndHttpsHosts) {
    struct Case {
        std::string url;
        bool allowed;
    };
    // The partner page lies in the same folder as the slider's own page and is still refused, so
    // being a local file of the app is not enough. The last address has the right scheme but an
    // empty host.
    const Case cases[] = {
        {NSURL::fileURLWithPath(resources() + "/zv_slider.html").absoluteString(), true},
        {NSURL::fileURLWithPath(resources() + "/app_slider.html").absoluteString(), false},
        {"file:///etc/passwd", false},
        {"https://captcha.example.com/check", true},
        {"http://captcha.example.com/check", false},
        {"javascript:alert(1)", false},
        {"https:///nohost", false},
    };
    for (const Case& c : cases) {
        WKNavigationAction action;
        // An address NSURL will not parse leaves the action with its default request, and the
        // policy must still decide.
        if (auto url = NSURL::URLWithString(c.url))
            action.request = NSURLRequest::requestWithURL(*url);
        // Starts empty so that a decision handler that was not called before the method returned
        // is told apart from a refusal.
        std::optional<WKNavigationActionPolicy> decided;
        slider->decidePolicyForNavigationAction(*slider->webView(), action,
                                                [&](WKNavigationActionPolicy p) { decided = p; });
        ASSERT_TRUE(decided) << c.url;
        EXPECT_EQ(*decided == WKNavigationActionPolicy::Allow, c.allowed) << c.url;
    }
    // A page's request for a new window gets no web view.
    WKNavigationAction blank;
    EXPECT_EQ(slider->createWebViewWithConfiguration(*slider->webView(),
                                                     slider->webView()->configuration(), blank, {}),
              nullptr);
}

TEST_F(SliderVerifyViewTest, LoadingThePartnerPageThenTheOwnLeavesTheOwn) {
    slider->loadAppHtml();
    // The first load is given time to finish, so this tests one page replacing another, not two
    // loads racing.
    settle();
    slider->loadZvHtml();
    settle();
    ASSERT_TRUE(fake->currentURL());
    EXPECT_EQ(fake->currentURL()->path(), resources() + "/zv_slider.html");
    EXPECT_EQ(slider->pagePath(), resources() + "/zv_slider.html");
}

TEST_F(SliderVerifyViewTest, ScriptHandlerDoesNotKeepTheViewAlive) {
    Weak<ZVAliSilderVerifyView> weak;
    // Held outside the block so that the controller, with its registered handler, outlives the
    // view.
    Ref<WKUserContentController> content;
    {
        auto view = alloc<ZVAliSilderVerifyView>();
        view->init();
        int calls = 0;
        view->setBlock([&](const std::optional<JsonValue>&) { ++calls; });
        // Called directly, the view runs the block before returning, even for an empty dictionary.
        view->getSlideData(JsonValue::object());
        EXPECT_EQ(calls, 1);
        view->setBlock(nullptr);
        view->getSlideData(JsonValue::object());  // no block: nothing
        content = view->webView()->configuration()->userContentController();
        ASSERT_TRUE(content->handlerForName("successCallback"));
        weak = view;
    }
    // The controller is still held here; a handler with a strong reference to the view would keep
    // it alive through it.
    EXPECT_TRUE(weak.expired());
    // The handler left behind is harmless.
    auto message = alloc<WKScriptMessage>(std::string("successCallback"), JsonValue{{"sig", "1"}},
                                          WKFrameInfo{}, Weak<WKWebView>());
    content->handlerForName("successCallback")->didReceiveScriptMessage(*content, message);
    settle(0.1);
}

// A captcha client that records what it was told.
class RecordingCaptcha : public ZVCaptchaClient {
  public:
    int opened = 0;
    void openVerifyCodeView() override { ++opened; }
};

TEST_F(SliderVerifyViewTest, CaptchaWrapperPassesOnlyLongValidations) {
    // With no shared client installed, setting the key leaves the wrapper without a manager.
    auto unconfigured = alloc<ZVVerifyCodeManager>();
    unconfigured->initWithKey("cid");
    EXPECT_FALSE(unconfigured->manager());

    auto client = std::make_shared<RecordingCaptcha>();
    // Must come before initWithKey below, which configures this client and opens its view at once.
    ZVCaptchaClient::setSharedInstance(client);
    auto manager = alloc<ZVVerifyCodeManager>();
    std::vector<std::string> passed;
    manager->mySuccessBlock([&](const std::string& v) { passed.push_back(v); });
    manager->initWithKey("cid");
    EXPECT_EQ(client->opened, 1);
    EXPECT_EQ(client->mode, 1);
    EXPECT_EQ(client->captchaId, "cid");
    EXPECT_EQ(client->timeout, 7);
    EXPECT_EQ(client->fallBackCount, 3);
    // Eleven characters pass and the ten of the next call do not, although both report success: a
    // validation must be longer than ten.
    manager->verifyCodeValidateFinish(true, "12345678901", "");
    manager->verifyCodeValidateFinish(true, "1234567890", "");
    EXPECT_EQ(passed, std::vector<std::string>{"12345678901"});
    manager->verifyCodeValidateFinish(false, "", "验证失败");
    settle(0.2);
    EXPECT_TRUE(shows("验证失败"));
    // The shared client is global to the process; left in place, it would break the unconfigured
    // check above on a repeated run.
    ZVCaptchaClient::setSharedInstance(nullptr);
}

}  // namespace
}  // namespace shelltest
