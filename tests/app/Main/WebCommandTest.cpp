// The control socket's "web" command fires a trigger of the page on show.
#include <gtest/gtest.h>

#include <memory>

#include "Automation/ControlCommands.h"
#include "Automation/WebTrigger.h"
#include "Foundation/NSURLRequest.h"
#include "Testing/Harness.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "WebKit/WKWebView.h"
#include "app/Main/Launcher.h"
#include "platform/WebKit/WebKitTestSupport.h"

namespace {

JsonValue run(const char* line) {
    return JsonValue::parse(automation::runControlCommand(line));
}

TEST(WebCommand, FiresTheVisiblePagesTriggerAndExplainsWhenItCannot) {
    platform::testing::Harness harness;
    EXPECT_EQ(run(R"({"cmd":"web","trigger":"verify"})")["error"],
              "this program has no web engine");
    app::installWebTrigger();
    EXPECT_EQ(run(R"({"cmd":"web","trigger":"verify"})")["error"], "no web view on show");

    auto configuration = alloc<WKWebViewConfiguration>();
    auto handler = std::make_shared<webkit_test::RecordingMessageHandler>();
    configuration->userContentController()->addScriptMessageHandler(handler, "successCallback");
    auto window = alloc<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 375, 667));
    auto root = alloc<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto web = alloc<WKWebView>();
    web->initWithFrame(CGRectMake(0, 64, 375, 300), configuration);
    root->view()->addSubview(web);
    web->loadRequest(NSURLRequest::requestWithURL(
        NSURL::fileURLWithPath(std::string(PC_RESOURCE_DIR) + "/app_slider.html")));
    platform::testing::runUntilIdle();

    struct Case {
        const char* line;
        bool ok;
        const char* error;
    };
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
    platform::testing::runUntilIdle();
    ASSERT_EQ(handler->messages.size(), 1u);
    EXPECT_FALSE(handler->messages[0]->body().value("sig", "").empty());
}

}  // namespace
