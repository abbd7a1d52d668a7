/*
 * Drives a web view on the fake engine through page loads and checks both what its navigation
 * delegate hears and what the view shows afterwards. Pages come from files in the harness's home
 * folder or from a loopback server. The delegate appends a line per callback to the fixture's log,
 * and the lines carry the navigation's identifier, so comparing the log checks order and identity
 * together. A load makes no progress until the loop turns, so each test turns it before looking at
 * results. The log grows for the whole test and is cleared between loads that are checked
 * separately.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Core/NSAssertionHandler.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKitTestSupport.h"

namespace {

using platform::testing::HttpFixture;
using platform::testing::HttpReply;
using platform::webkit::FakeWebEngine;
using webkit_test::Log;
using webkit_test::RecordingNavigationDelegate;

// Member order matters: the delegate is built from the log and so must follow it, and the harness
// comes first so that it is set up before the web view and torn down after it.
class FakeNavigationTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    Log log;
    std::shared_ptr<RecordingNavigationDelegate> delegate =
        std::make_shared<RecordingNavigationDelegate>(log);
    Ref<WKWebView> web = alloc<WKWebView>();

    // The delegate is attached before any load, so the log starts with the first action.
    void SetUp() override {
        web->initWithFrame(CGRectMake(0, 0, 375, 667));
        web->setNavigationDelegate(delegate);
    }
    // The result of the lookup is dereferenced unchecked, so the view must be one that runs on the
    // fake engine.
    FakeWebEngine& fake() { return *FakeWebEngine::of(*web); }

    // The temporary stream closes at the end of its statement, so the page is complete on disk
    // before the path is returned. Writing the same name again replaces the page.
    std::string writePage(const std::string& name, const std::string& html) {
        const std::string path = harness.home() + "/" + name;
        std::ofstream(path) << html;
        return path;
    }
    NSURLRequest fileRequest(const std::string& path) {
        return NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path));
    }
};

TEST_F(FakeNavigationTest, FileLoadGoesThroughTheWholeSequenceAndSetsTheState) {
    const auto path = writePage("a.html", "<title>First page</title><p>hi</p>");
    auto navigation = web->loadRequest(fileRequest(path));
    // The navigation object is handed out at once, before any callback, and its identifier is what
    // links the later log lines to this call.
    ASSERT_TRUE(navigation);
    EXPECT_FALSE(web->URL().has_value()) << "nothing happens before the loop turns";

    platform::testing::runUntilIdle();
    const std::string url = NSURL::fileURLWithPath(path).absoluteString();
    const std::string id = std::to_string(navigation->identifier());
    // A file has no HTTP status of its own, yet the delegate is told 200, so file and server loads
    // give the same sequence.
    EXPECT_EQ(
        log, (Log{"action " + url, "start " + id, "response 200", "commit " + id, "finish " + id}));
    EXPECT_EQ(web->title(), "First page");
    ASSERT_TRUE(web->URL());
    EXPECT_EQ(web->URL()->absoluteString(), url);
    EXPECT_FALSE(web->isLoading());
    EXPECT_DOUBLE_EQ(web->estimatedProgress(), 1.0);
    EXPECT_EQ(fake().loadCount(), 1);
}

// Each code a load can fail with before it commits reaches the delegate as a
// provisional failure of that navigation, and the view shows what it showed.
TEST_F(FakeNavigationTest, ProvisionalFailuresCarryTheirCodes) {
    // A page is really loaded first, so that the failing loads have a title and an address to
    // leave in place.
    const auto first = writePage("first.html", "<title>Shown</title>");
    web->loadRequest(fileRequest(first));
    platform::testing::runUntilIdle();

    const int64_t codes[] = {NSURLErrorCancelled, NSURLErrorTimedOut, NSURLErrorCannotFindHost,
                             NSURLErrorNotConnectedToInternet, NSURLErrorSecureConnectionFailed};
    for (int64_t code : codes) {
        SCOPED_TRACE(code);
        log.clear();
        // The failure is set before the load it is meant for, and again on every round. The
        // address uses the reserved .invalid domain, so no real page can answer it.
        fake().simulateFailProvisionalNavigation(code);
        auto navigation = web->loadRequest(
            NSURLRequest::requestWithURL(*NSURL::URLWithString("https://example.invalid/")));
        platform::testing::runUntilIdle();
        const std::string id = std::to_string(navigation->identifier());
        EXPECT_EQ(log, (Log{"action https://example.invalid/", "start " + id,
                            "fail-provisional " + id + " " + std::to_string(code)}));
        EXPECT_FALSE(web->isLoading());
        // The failed address never becomes the view's URL, because only a commit replaces what is
        // shown.
        EXPECT_EQ(web->URL()->absoluteString(), NSURL::fileURLWithPath(first).absoluteString());
        EXPECT_EQ(web->title(), "Shown");
    }
}

// The old path answers 302 and points to the page. Both requests belong to one navigation: the
// identifier stays the same, the redirect is reported between start and response, and the only
// response the delegate hears of is the final 200.
TEST_F(FakeNavigationTest, LoadsOverLoopbackHttpFollowRedirectsAndReportRealFailures) {
    HttpFixture server;
    ASSERT_TRUE(server.start());
    server.route("/page", HttpReply{200, {{"Content-Type", "text/html"}}, "<title>Served</title>"});
    server.route("/old", HttpReply{302, {{"Location", server.url("/page")}}, ""});

    auto navigation =
        web->loadRequest(NSURLRequest::requestWithURL(*NSURL::URLWithString(server.url("/old"))));
    platform::testing::runUntilIdle();
    const std::string id = std::to_string(navigation->identifier());
    EXPECT_EQ(log, (Log{"action " + server.url("/old"), "start " + id, "redirect " + id,
                        "response 200", "commit " + id, "finish " + id}));
    EXPECT_EQ(web->title(), "Served");
    EXPECT_EQ(web->URL()->absoluteString(), server.url("/page"));

    // Nothing listens on the port once the server stops: the connection is refused.
    const std::string gone = server.url("/page");
    server.stop();
    log.clear();
    navigation = web->loadRequest(NSURLRequest::requestWithURL(*NSURL::URLWithString(gone)));
    platform::testing::runUntilIdle();
    // The three lines are action, start and failure. The size is asserted first because the next
    // check indexes the third line.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "fail-provisional " + std::to_string(navigation->identifier()) + " " +
                          std::to_string(NSURLErrorCannotConnectToHost));
}

// A second load while the first is still in flight cancels the first with
// -999 before the second is heard of; the second completes normally.
TEST_F(FakeNavigationTest, ANewLoadInterruptsAPendingOneWithCancelled) {
    HttpFixture server;
    ASSERT_TRUE(server.start());
    // A stalled reply keeps the first load in flight for as long as the test needs it.
    HttpReply stall;
    stall.delivery = HttpReply::Delivery::Stall;
    server.route("/slow", stall);
    const auto quick = writePage("quick.html", "<title>Quick</title>");

    auto slow =
        web->loadRequest(NSURLRequest::requestWithURL(*NSURL::URLWithString(server.url("/slow"))));
    // The first load must be under way before the second is asked for, otherwise there would be
    // nothing to interrupt. The test waits for that state, not for idleness, since the stalled
    // load has no end to wait for.
    ASSERT_TRUE(platform::testing::waitFor([&] { return web->isLoading(); }));
    auto second = web->loadRequest(fileRequest(quick));
    // The title is part of the condition because not loading could also be true for a moment
    // between the cancelled load and the new one.
    ASSERT_TRUE(
        platform::testing::waitFor([&] { return !web->isLoading() && web->title() == "Quick"; }));
    // Stopping the server and turning the loop once more gives any late callback of the first load
    // the chance to show up in the log before it is compared.
    server.stop();
    platform::testing::runUntilIdle();

    const std::string a = std::to_string(slow->identifier());
    const std::string b = std::to_string(second->identifier());
    const std::string quickURL = NSURL::fileURLWithPath(quick).absoluteString();
    EXPECT_EQ(log, (Log{"action " + server.url("/slow"), "start " + a,
                        "fail-provisional " + a + " -999", "action " + quickURL, "start " + b,
                        "response 200", "commit " + b, "finish " + b}));
}

// Each row answers both policy questions at once. A cancelled action leaves nothing but the action
// line. A cancelled response comes after the start, so the load ends as a provisional failure with
// code 102 and never commits.
TEST_F(FakeNavigationTest, PolicyAnswersDecideWhetherALoadHappens) {
    const auto path = writePage("p.html", "<title>P</title>");
    const struct {
        const char* name;
        WKNavigationActionPolicy action;
        WKNavigationResponsePolicy response;
        Log tail;  // after "action …"
    } cases[] = {
        {"allowed",
         WKNavigationActionPolicy::Allow,
         WKNavigationResponsePolicy::Allow,
         {"start #", "response 200", "commit #", "finish #"}},
        {"action cancelled: nothing starts",
         WKNavigationActionPolicy::Cancel,
         WKNavigationResponsePolicy::Allow,
         {}},
        {"response cancelled: the load is interrupted",
         WKNavigationActionPolicy::Allow,
         WKNavigationResponsePolicy::Cancel,
         {"start #", "response 200", "fail-provisional # 102"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The handlers refer to the current row, so both are replaced on every round before the
        // load begins.
        delegate->onAction = [&](const WKNavigationAction&, WKNavigationActionDecisionHandler h) {
            h(c.action);
        };
        delegate->onResponse = [&](const WKNavigationResponse&,
                                   WKNavigationResponseDecisionHandler h) { h(c.response); };
        auto navigation = web->loadRequest(fileRequest(path));
        platform::testing::runUntilIdle();
        Log expected{"action " + NSURL::fileURLWithPath(path).absoluteString()};
        for (auto line : c.tail) {
            // A load that was refused may have no navigation to ask for an identifier, so that
            // case is written as nil.
            const std::string id = navigation ? std::to_string(navigation->identifier()) : "nil";
            // The mark stands for an identifier known only after the load is made. With identifier
            // 7, "fail-provisional # 102" becomes "fail-provisional 7 102", while "response 200"
            // has no mark and stays as it is. The line is a copy, so the table is not changed.
            if (auto at = line.find('#'); at != std::string::npos) line.replace(at, 1, id);
            expected.push_back(line);
        }
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(web->isLoading());
    }
}

// A decision may come later (after the delegate asked the user); a second
// answer is an assertion and changes nothing; a handler dropped unanswered
// lets the load go on instead of hanging it.
TEST_F(FakeNavigationTest, DecisionHandlersRunExactlyOnce) {
    const auto path = writePage("p.html", "<title>P</title>");
    WKNavigationActionDecisionHandler kept;
    // Keeping the handler without calling it parks the load: the loop runs idle and the title is
    // still empty.
    delegate->onAction = [&](const WKNavigationAction&, WKNavigationActionDecisionHandler h) {
        kept = h;
    };
    web->loadRequest(fileRequest(path));
    platform::testing::runUntilIdle();
    ASSERT_TRUE(kept);
    EXPECT_EQ(web->title(), "");

    // The two answers contradict each other on purpose. If the second counted, the page would not
    // appear.
    kept(WKNavigationActionPolicy::Allow);
    kept(WKNavigationActionPolicy::Cancel);
    platform::testing::runUntilIdle();
    EXPECT_EQ(web->title(), "P") << "the first answer holds";
    ASSERT_EQ(NSAssertionHandler::current().recordedFailures().size(), 1u);
    // The failure was expected, so it is taken off the record once it has been counted.
    NSAssertionHandler::current().clearRecorded();

    // The handler is taken by value and never called, so this copy is gone unanswered when the
    // lambda returns. The page must load all the same.
    delegate->onAction = [](const WKNavigationAction&, WKNavigationActionDecisionHandler) {};
    const auto other = writePage("q.html", "<title>Q</title>");
    web->loadRequest(fileRequest(other));
    kept = nullptr;
    platform::testing::runUntilIdle();
    EXPECT_EQ(web->title(), "Q");
}

// The walk is A, B, back to A, reload, forward to B. The loop is turned after each step, so every
// move starts from a settled page.
TEST_F(FakeNavigationTest, HistoryWalksBackAndForwardAndReloadKeepsThePlace) {
    const auto a = writePage("a.html", "<title>A</title>");
    const auto b = writePage("b.html", "<title>B</title>");
    web->loadRequest(fileRequest(a));
    platform::testing::runUntilIdle();
    web->loadRequest(fileRequest(b));
    platform::testing::runUntilIdle();
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());

    web->goBack();
    platform::testing::runUntilIdle();
    EXPECT_EQ(web->title(), "A");
    EXPECT_TRUE(web->canGoForward());
    web->reload();
    platform::testing::runUntilIdle();
    EXPECT_EQ(web->title(), "A");
    EXPECT_TRUE(web->canGoForward()) << "a reload is not a new history entry";
    web->goForward();
    platform::testing::runUntilIdle();
    EXPECT_EQ(web->title(), "B");
    // Only the two requested loads are counted here. Going back and forward adds nothing, and the
    // reload has a counter of its own.
    EXPECT_EQ(fake().loadCount(), 2);
    EXPECT_EQ(fake().reloadCount(), 1);
    EXPECT_FALSE(web->goForward()) << "nothing ahead: no navigation";
}

TEST_F(FakeNavigationTest, MissingFilesAndUnknownSchemesFailProvisionally) {
    const struct {
        std::string url;
        int64_t code;
    } cases[] = {
        {NSURL::fileURLWithPath(harness.home() + "/missing.html").absoluteString(), -1100},
        {"ftp://127.0.0.1/x", NSURLErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        log.clear();
        // Even a load that is bound to fail must return a navigation, since its identifier is read
        // below.
        auto navigation =
            web->loadRequest(NSURLRequest::requestWithURL(*NSURL::URLWithString(c.url)));
        platform::testing::runUntilIdle();
        ASSERT_FALSE(log.empty());
        // Only the last line is compared, so the rows may differ in what the delegate hears before
        // the failure.
        EXPECT_EQ(log.back(), "fail-provisional " + std::to_string(navigation->identifier()) + " " +
                                  std::to_string(c.code));
    }
}

}  // namespace
