// The plain web page on the deterministic engine: a page that loads, one
// that cannot (the prompt box takes the user back), and a cancelled load.
#include <gtest/gtest.h>

#include <optional>

#include "Component/HUD/RXHUD.h"
#include "Render/Snapshot.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "modules/me/Applets/ZVWebViewVc.h"
#include "tests/modules/me/MeFixture.h"

using platform::webkit::FakeWebEngine;

namespace {

class WebViewVcTest : public metest::MeTest {
  protected:
    void start() {
        startLoopback();
        loopback_->route("/page.html", platform::testing::HttpReply{
                                           .status = 200,
                                           .headers = {{"Content-Type", "text/html"}},
                                           .body = "<html><title>p</title>hello</html>"});
        startWindow();
    }
    Ref<ZVWebViewVc> open(const std::string& address) {
        auto screen = ZVWebViewVc::pushFromVC(home, address);
        settle(0.1);
        return screen;
    }
    bool overlayShown(const Ref<ZVWebViewVc>& screen) {
        return !RXHUD::allHUDsForView(screen->view()).empty();
    }
};

TEST_F(WebViewVcTest, PageThatLoadsShowsNoBoxAndLosesTheOverlay) {
    start();
    const auto screen = open(loopback_->url("/page.html"));
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(overlayShown(screen));
    ASSERT_TRUE(waitUntil([&] { return !screen->webView()->isLoading(); }));
    settle();
    EXPECT_FALSE(overlayShown(screen));
    EXPECT_FALSE(shows(ZVWebViewVc::kFailedTitle));
    EXPECT_EQ(screen->webView()->title(), "p");
    EXPECT_TRUE(screen->webView()->allowsBackForwardNavigationGestures());
    // No UI delegate: the page's panels show nothing.
    EXPECT_FALSE(screen->webView()->UIDelegate());
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

// The end of a load takes away the page's own spinner only: a message
// shown on the page meanwhile stays for its time, whether the load
// finishes or fails.
TEST_F(WebViewVcTest, ALoadEndingLeavesAMessageOnThePageItsTime) {
    struct Case {
        const char* name;
        std::optional<int64_t> failure;
    };
    for (const Case& c : {Case{"finished", std::nullopt}, Case{"failed, cancelled", -999}}) {
        SCOPED_TRACE(c.name);
        start();
        const auto screen = open(loopback_->url("/page.html"));
        ASSERT_TRUE(waitUntil([&] { return !screen->webView()->isLoading(); }));
        settle();
        screen->webView()->reload();
        RXHUD::showMessage(std::string("稍候"), 2.0, screen->view());
        if (c.failure)
            FakeWebEngine::of(*screen->webView())->simulateFailProvisionalNavigation(*c.failure);
        else
            ASSERT_TRUE(waitUntil([&] { return !screen->webView()->isLoading(); }));
        settle(1.5);
        EXPECT_TRUE(shows("稍候")) << "the load's end left the message";
        settle(1.5);
        EXPECT_FALSE(shows("稍候"));
        EXPECT_FALSE(overlayShown(screen));
        TearDown();
        loopback_.reset();
    }
}

TEST_F(WebViewVcTest, FailedLoadsShowTheBoxOnceAndItsButtonGoesBack) {
    struct Case {
        const char* name;
        int64_t code;
        bool box;
    };
    const std::vector<Case> cases = {
        {"cannot connect", -1004, true},
        {"cancelled by a newer load", -999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const auto screen = open(loopback_->url("/page.html"));
        ASSERT_TRUE(waitUntil([&] { return !screen->webView()->isLoading(); }));
        // A load in flight fails before it commits.
        screen->webView()->reload();
        FakeWebEngine::of(*screen->webView())->simulateFailProvisionalNavigation(c.code);
        settle(0.5);
        EXPECT_FALSE(overlayShown(screen));
        EXPECT_EQ(shows(ZVWebViewVc::kFailedTitle), c.box);
        if (c.box) {
            // A picture of the box over the page, for people to look at.
            EXPECT_TRUE(platform::render::snapshotApplicationPNG(
                platform::testing::testOutputPath("me_web_page_failure_box.png")));
            ASSERT_TRUE(tapText(ZVWebViewVc::kFailedButton));
            settle();
            EXPECT_FALSE(shows(ZVWebViewVc::kFailedTitle));
            EXPECT_EQ(nav->topViewController(), home);
        } else {
            EXPECT_EQ(nav->topViewController(), screen);
        }
        TearDown();
        loopback_.reset();
    }
}

TEST_F(WebViewVcTest, UnreachableAddressAndBadAddressBothTakeTheUserBack) {
    start();
    for (const std::string& address :
         {std::string("http://127.0.0.1:1/none.html"), std::string("not an address")}) {
        SCOPED_TRACE(address);
        const auto screen = open(address);
        ASSERT_TRUE(waitUntil([&] { return shows(ZVWebViewVc::kFailedTitle); }));
        ASSERT_TRUE(tapText(ZVWebViewVc::kFailedButton));
        settle();
        EXPECT_EQ(nav->topViewController(), home);
    }
}

// The page ends on the screen: the view is placed under the bar only after
// loading, and a page kept at the loading size ran on below the window's
// bottom edge, out of reach of the user's finger.
TEST_F(WebViewVcTest, ThePageFillsTheViewAndEndsAtTheWindowsBottomEdge) {
    for (const auto& screenSize : {platform::Screen375x667, platform::Screen375x812}) {
        SCOPED_TRACE(std::string(screenSize.name));
        startLoopback();
        loopback_->route("/page.html", platform::testing::HttpReply{.status = 200, .body = "p"});
        startWindow(screenSize);
        const auto screen = open(loopback_->url("/page.html"));
        window->layoutIfNeeded();
        const auto web = screen->webView();
        const CGRect page = web->convertRectToView(web->bounds(), window);
        const CGRect view = screen->view()->convertRectToView(screen->view()->bounds(), window);
        EXPECT_GT(view.origin.y, 0) << "the view sits under the bar";
        EXPECT_EQ(page, view);
        EXPECT_EQ(page.origin.y + page.size.height, window->bounds().size.height);
        TearDown();
        loopback_.reset();
    }
}

// The box holds the screen weakly: a screen already gone is not popped, and
// nothing below it is popped in its place.
TEST_F(WebViewVcTest, BoxOfAScreenAlreadyGonePopsNothing) {
    start();
    auto below = alloc<UIViewController>();
    below->init();
    push(below);
    Weak<ZVWebViewVc> weak;
    {
        const auto screen = open("http://127.0.0.1:1/none.html");
        weak = screen;
        ASSERT_TRUE(waitUntil([&] { return shows(ZVWebViewVc::kFailedTitle); }));
        nav->popViewControllerAnimated(false);
    }
    settle();
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(tapText(ZVWebViewVc::kFailedButton));
    settle();
    EXPECT_EQ(nav->topViewController(), below);
}

}  // namespace
