/*
 * Drives HTTP sessions against local servers and checks what reaches the caller: bytes, headers,
 * error codes, event order and threads. A test sets up replies by path, resumes a task and waits,
 * because results arrive asynchronously, then compares them with what the server recorded.
 * Completion handlers write into an Outcome, while delegate tests use a RecordingDelegate. Routes
 * must be in place before a task is resumed, and results are read after the wait. The last test
 * needs no network and checks how curl results map to error codes.
 */
#include "Foundation/URLSession/NSURLSession.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "Dispatch/Activity.h"
#include "platform/Foundation/URLSession/RecordingDelegate.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "Testing/Harness.h"
#include "Foundation/URLSession/CurlWorker.h"
#include "Testing/Http/HttpFixture.h"

namespace {

using nettest::RecordingDelegate;
using platform::testing::HttpFixture;
using platform::testing::HttpReply;
using platform::testing::waitFor;

// What a completion handler saw.
struct Outcome {
    // The handler writes on the session's queue while the test thread polls isDone(). Once
    // isDone() has returned true under this lock, the handler's writes are visible and the tests
    // read the other fields without locking.
    std::mutex mutex;
    bool done = false;
    std::string body;
    std::optional<int> status;
    std::optional<int64_t> expectedLength;
    std::optional<NSError> error;
    std::string queueLabel;
    int calls = 0;

    // The returned handler keeps a plain pointer to this Outcome, so the Outcome must stay alive
    // and in place until the completion has run. The tests ensure this by waiting before it leaves
    // scope.
    NSURLSessionDataCompletion handler() {
        return [this](const NSData& data, const NSHTTPURLResponse* response, const NSError* e) {
            std::lock_guard lock(mutex);
            ++calls;
            // The length is passed along because bodies may hold zero bytes, which would end a
            // plain C string early.
            body.assign(reinterpret_cast<const char*>(data.bytes()), data.length());
            // Both pointers may be null. The optionals then stay empty, which lets a test tell "no
            // response" from a status of some value.
            if (response) {
                status = response->statusCode();
                expectedLength = response->expectedContentLength();
            }
            if (e) error = *e;
            queueLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            done = true;
        };
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};

NSMutableURLRequest requestFor(const std::string& url) {
    auto u = NSURL::URLWithString(url);
    EXPECT_TRUE(u.has_value()) << url;
    return NSMutableURLRequest::requestWithURL(*u);
}

class NSURLSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fixture.start()); }
    // Runs one task with a completion handler to its end.
    void runToEnd(const Ref<NSURLSession>& session, const NSURLRequest& request, Outcome& out) {
        // A failed ASSERT leaves just this function, not the calling test, so the caller goes on
        // to its own checks with an Outcome that may be unfinished.
        auto task = session->dataTaskWithRequest(request, out.handler());
        ASSERT_TRUE(task);
        // A new task is suspended, so without this call the wait below would run into its timeout.
        task->resume();
        ASSERT_TRUE(waitFor([&] { return out.isDone(); }));
    }
    platform::testing::Harness harness;
    HttpFixture fixture;
};

TEST_F(NSURLSessionTest, BodiesArriveByteExactAndCompletionsRunOnTheRequestedQueue) {
    // The server sends back the bytes it received. Comparing the reply with the sent body
    // therefore covers both the upload and the download.
    fixture.route("/echo", [](const platform::testing::HttpRecordedRequest& r) {
        HttpReply reply;
        reply.headers = {{"Content-Type", "application/octet-stream"}};
        reply.body = r.body;
        return reply;
    });
    // The explicit length of 8 keeps the zero bytes. Without it the string would end at the first
    // byte and be empty.
    const std::string binary("\x00\x01\xff\r\n\x00zz", 8);
    const std::string multipart =
        "--B0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        binary + "\r\n--B0undary--\r\n";
    struct Case {
        std::string method, contentType, body;
    } cases[] = {
        {"GET", "", ""},
        {"POST", "application/x-www-form-urlencoded", "a=1&b=%E4%BD%A0+x"},
        {"POST", "application/json", R"({"k":"值","n":[1,2]})"},
        {"POST", "multipart/form-data; boundary=B0undary", multipart},
        {"PUT", "application/octet-stream", binary},
    };
    auto queue = dispatch_queue_create("test.completions", nullptr);
    auto session = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration(), {}, queue);
    for (const auto& c : cases) {
        // The escaped space in the query must reach the server as written, neither decoded nor
        // escaped a second time.
        auto req = requestFor(fixture.url("/echo?q=%20x"));
        req.setHTTPMethod(c.method);
        if (!c.contentType.empty()) req.setValue(c.contentType, "Content-Type");
        if (!c.body.empty()) req.setHTTPBody(NSData::fromString(c.body));
        Outcome out;
        runToEnd(session, req, out);
        EXPECT_FALSE(out.error) << c.method << " " << out.error->code;
        EXPECT_EQ(out.status, 200);
        EXPECT_EQ(out.body, c.body) << c.contentType;
        EXPECT_EQ(out.queueLabel, "test.completions");
        // The cases run one after another, so the newest recorded request belongs to this case.
        const auto recorded = fixture.requests().back();
        EXPECT_EQ(recorded.method, c.method);
        EXPECT_EQ(recorded.target, "/echo?q=%20x");
        EXPECT_EQ(recorded.body, c.body);
        if (!c.contentType.empty()) {
            EXPECT_EQ(recorded.header("Content-Type"), c.contentType);
        }
    }
    // Index 3 is the multipart case: each case sent one request, in table order. Splitting it
    // again shows that the binary part survived inside its boundaries.
    const auto parts = platform::testing::splitMultipart(
        fixture.requests()[3].body, fixture.requests()[3].header("Content-Type"));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fileName(), "a.bin");
    EXPECT_EQ(parts[0].body, binary);
    // An upload task sends its own data, not the request's body.
    auto req = requestFor(fixture.url("/echo"));
    req.setHTTPMethod("POST");
    // This body differs from the upload data, so the server's record shows which of the two was
    // sent.
    req.setHTTPBody(NSData::fromString("ignored"));
    Outcome uploaded;
    auto upload =
        session->uploadTaskWithRequest(req, NSData::fromString(binary), uploaded.handler());
    ASSERT_TRUE(upload);
    upload->resume();
    ASSERT_TRUE(waitFor([&] { return uploaded.isDone(); }));
    EXPECT_EQ(fixture.requests().back().body, binary);
    // The count covers the body alone, 8 bytes here, without the request's headers.
    EXPECT_EQ(upload->countOfBytesSent(), int64_t(binary.size()));
    platform::testing::runUntilIdle();
    // Finished transfers must give back their pending activity, or code that waits for idle would
    // see work that no longer exists.
    EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);
}

TEST_F(NSURLSessionTest, HeadersTimeoutsAndRedirectsFollowTheConfiguration) {
    fixture.route("/old", HttpReply{302, {{"Location", "/new"}}, ""});
    fixture.route("/new", HttpReply{200, {{"Content-Type", "text/plain"}}, "moved"});
    auto config = NSURLSessionConfiguration::ephemeralSessionConfiguration();
    config.setHTTPAdditionalHeaders({{"X-Session", "s"}, {"X-Both", "session"}});
    auto session = NSURLSession::sessionWithConfiguration(config, {}, nullptr);
    auto req = requestFor(fixture.url("/old"));
    // The session sets the same header to another value. The request's own value has to win, and
    // the header the request leaves alone still comes from the session.
    req.setValue(std::string("request"), "X-Both");
    Outcome out;
    runToEnd(session, req, out);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.body, "moved");
    const auto requests = fixture.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/new");
    // Both hops are checked, because the redirect stays on one origin and the headers must be sent
    // again with the second request.
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("X-Session"), "s");
        EXPECT_EQ(r.header("X-Both"), "request");
    }
}

// Two loopback servers on different ports are two origins: a redirect to
// the other one must not carry the caller's tokens or the session's headers.
TEST_F(NSURLSessionTest, RedirectsToAnotherOriginDropTheCallersHeaders) {
    HttpFixture other;
    ASSERT_TRUE(other.start());
    const HttpReply landed{200, {{"Content-Type", "text/plain"}}, "landed"};
    fixture.route("/land", landed);
    other.route("/land", landed);
    // These two routes form the detour used further down: from the first server to the other one,
    // then back to /land on the first.
    fixture.route("/hop", HttpReply{302, {{"Location", other.url("/hop2")}}, ""});
    other.route("/hop2", HttpReply{302, {{"Location", fixture.url("/land")}}, ""});
    struct Case {
        const char* what;
        int status;
        bool crossOrigin;
        std::string method;    // sent
        std::string landedAs;  // method the target receives
        std::string landedBody;
    };
    // A POST answered with 302 or 303 lands as a GET without a body, while 307 and 308 repeat the
    // method and the body. So "a=1" sent by POST arrives as "" after a 303, but as "a=1" after a
    // 307. A change of origin affects the headers, not this rule.
    const Case cases[] = {
        {"same origin 302 GET", 302, false, "GET", "GET", ""},
        {"same origin 307 POST", 307, false, "POST", "POST", "a=1"},
        {"other origin 302 GET", 302, true, "GET", "GET", ""},
        {"other origin 302 POST", 302, true, "POST", "GET", ""},
        {"other origin 303 POST", 303, true, "POST", "GET", ""},
        {"other origin 307 POST", 307, true, "POST", "POST", "a=1"},
        {"other origin 308 PUT", 308, true, "PUT", "PUT", "a=1"},
    };
    auto config = NSURLSessionConfiguration::ephemeralSessionConfiguration();
    config.setHTTPAdditionalHeaders({{"X-Session", "s"}});
    auto session = NSURLSession::sessionWithConfiguration(config, {}, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpFixture& target = c.crossOrigin ? other : fixture;
        // Registered anew in each round, because the status and the target depend on the case.
        fixture.route("/from", HttpReply{c.status, {{"Location", target.url("/land")}}, ""});
        // Picks out the final requests. When the target is the first server, its list also holds
        // the /from request, which would upset the count.
        auto landings = [&] {
            std::vector<platform::testing::HttpRecordedRequest> out;
            for (const auto& r : target.requests())
                if (r.target == "/land") out.push_back(r);
            return out;
        };
        // Requests of earlier cases stay in the list, so the check is for one more landing than
        // before rather than for a fixed number.
        const size_t before = landings().size();
        auto req = requestFor(fixture.url("/from"));
        req.setHTTPMethod(c.method);
        req.setValue(std::string("tok-1"), "pAuthorization");
        req.setValue(std::string("one-shot"), "X-Token");
        req.setValue(std::string("text/plain"), "Accept");
        if (c.method != "GET") {
            req.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
            req.setHTTPBody(NSData::fromString("a=1"));
        }
        Outcome out;
        runToEnd(session, req, out);
        EXPECT_FALSE(out.error);
        EXPECT_EQ(out.status, 200);
        EXPECT_EQ(out.body, "landed");
        const auto seen = landings();
        ASSERT_EQ(seen.size(), before + 1);
        const auto& r = seen.back();
        EXPECT_EQ(r.method, c.landedAs);
        EXPECT_EQ(r.body, c.landedBody);
        // An empty string here means that the header did not arrive. On the same origin the value
        // must still be there, so dropping headers on every redirect would fail too.
        EXPECT_EQ(r.header("pAuthorization"), c.crossOrigin ? "" : "tok-1");
        EXPECT_EQ(r.header("X-Token"), c.crossOrigin ? "" : "one-shot");
        EXPECT_EQ(r.header("X-Session"), c.crossOrigin ? "" : "s");
        // Accept must survive a change of origin as well, which rules out simply discarding
        // everything the caller set.
        EXPECT_EQ(r.header("Accept"), "text/plain");
    }
    // A detour through another origin and back: the detour host never sees
    // the token.
    const size_t before = other.requests().size();
    auto req = requestFor(fixture.url("/hop"));
    req.setValue(std::string("tok-1"), "pAuthorization");
    Outcome out;
    runToEnd(session, req, out);
    EXPECT_EQ(out.body, "landed");
    ASSERT_EQ(other.requests().size(), before + 1);
    // The newest request at the other server is /hop2, the middle of the detour.
    EXPECT_EQ(other.requests().back().header("pAuthorization"), "");
    // Sixteen redirects are followed; the seventeenth fails the task.
    fixture.route("/chain", [](const platform::testing::HttpRecordedRequest& r) {
        // Reads the number behind "n=". In "/chain?n=16" that pair starts at index 7, so parsing
        // begins at index 9 and gives 16. Each reply redirects to a number one lower until 0 ends
        // the chain.
        const int left = std::atoi(r.target.c_str() + r.target.find("n=") + 2);
        if (left == 0) return HttpReply{200, {{"Content-Type", "text/plain"}}, "end"};
        return HttpReply{302, {{"Location", "/chain?n=" + std::to_string(left - 1)}}, ""};
    });
    struct Chain {
        int hops;
        std::optional<int64_t> error;
    };
    // Starting at n=16 the server redirects for 16 down to 1, which is sixteen redirects, and n=0
    // answers "end". Starting at 17 needs one more and must fail, so the two cases sit on either
    // side of the limit.
    for (const Chain c : {Chain{16, std::nullopt}, Chain{17, NSURLErrorHTTPTooManyRedirects}}) {
        SCOPED_TRACE(c.hops);
        Outcome chained;
        runToEnd(session, requestFor(fixture.url("/chain?n=" + std::to_string(c.hops))), chained);
        EXPECT_EQ(chained.error ? std::optional<int64_t>(chained.error->code) : std::nullopt,
                  c.error);
        if (!c.error) {
            EXPECT_EQ(chained.body, "end");
        }
    }
}

// Uses no fixture, since reading a configuration needs neither a server nor a session.
TEST(NSURLSessionConfigurationDefaults, MatchThePlatformsDefaults) {
    for (const auto& config : {NSURLSessionConfiguration::defaultSessionConfiguration(),
                               NSURLSessionConfiguration::ephemeralSessionConfiguration()}) {
        EXPECT_EQ(config.timeoutIntervalForRequest(), 60.0);
        // One week in seconds, 604800.
        EXPECT_EQ(config.timeoutIntervalForResource(), 7 * 24 * 3600.0);
        EXPECT_EQ(config.HTTPMaximumConnectionsPerHost(), 6);
        EXPECT_EQ(config.requestCachePolicy(), NSURLRequestCachePolicy::UseProtocolCachePolicy);
        EXPECT_TRUE(config.HTTPAdditionalHeaders().empty());
    }
}

TEST_F(NSURLSessionTest, RangesStreamChunksToTheDelegate) {
    HttpReply reply;
    reply.body = "abcdefghijklmnopqrstuvwxyz";
    reply.honourRanges = true;
    reply.delivery = HttpReply::Delivery::Drip;
    reply.dripChunk = 4;
    // Far enough apart that a busy machine still reads them one by one.
    reply.dripInterval = 0.1;
    fixture.route("/file", reply);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration(), delegate, nullptr);
    auto req = requestFor(fixture.url("/file"));
    // Both ends of a byte range are included, so 5-20 asks for 20 - 5 + 1 = 16 bytes, from "f" to
    // "u". Sent 4 bytes at a time, they should reach the delegate in several pieces.
    req.setValue(std::string("bytes=5-20"), "Range");
    auto task = session->dataTaskWithRequest(req);
    EXPECT_EQ(task->state(), NSURLSessionTaskState::Suspended);
    task->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->isCompleted(); }));
    EXPECT_FALSE(delegate->error);
    EXPECT_EQ(delegate->body(), "fghijklmnopqrstu");
    // The exact number of pieces is left open, because the network may join neighbouring chunks
    // into one read.
    EXPECT_GT(delegate->chunks.size(), 1u);
    ASSERT_TRUE(delegate->response);
    EXPECT_EQ(delegate->response->statusCode(), 206);
    // Asked for in lower case, as HTTP header names do not depend on case.
    EXPECT_EQ(delegate->response->valueForHTTPHeaderField("content-range"), "bytes 5-20/26");
    // The expected count is the length of the part, 16, not the 26 bytes of the whole file.
    EXPECT_EQ(task->countOfBytesExpectedToReceive(), 16);
    EXPECT_EQ(task->countOfBytesReceived(), 16);
    EXPECT_EQ(task->state(), NSURLSessionTaskState::Completed);
    // The response must come before the data and the completion after it. What lies between is not
    // fixed, since the number of chunks can vary.
    EXPECT_EQ(delegate->events.front(), "response");
    EXPECT_EQ(delegate->events.back(), "complete");
    // No queue was passed to the session, so the callbacks must run on one that the session
    // supplies under this label.
    for (const auto& label : delegate->queueLabels) EXPECT_EQ(label, "NSURLSession delegate queue");
}

TEST_F(NSURLSessionTest, AMissingContentLengthGivesMinusOne) {
    // Without a Content-Length the client learns the size when the body ends. The length is then
    // reported as -1 for unknown, and the body must still be complete.
    fixture.route("/nolen",
                  HttpReply{200, {}, "until the end", HttpReply::Delivery::NoContentLength});
    Outcome out;
    runToEnd(NSURLSession::sharedSession(), requestFor(fixture.url("/nolen")), out);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.expectedLength, -1);
    EXPECT_EQ(out.body, "until the end");
}

TEST_F(NSURLSessionTest, FailuresMapToTheirErrorCodes) {
    // Starting a server and stopping it again yields an address with a port where nothing listens
    // any more, so connecting to it is refused.
    HttpFixture closed;
    ASSERT_TRUE(closed.start());
    const std::string refusedUrl = closed.url("/x");
    closed.stop();
    HttpReply abort{200, {}, std::string(1000, 'x'), HttpReply::Delivery::AbortMidBody};
    // The reply breaks off after 100 of its 1000 bytes, so the connection is lost in the middle of
    // the body.
    abort.abortAfter = 100;
    fixture.route("/abort", abort);
    fixture.route("/stall", HttpReply{200, {}, "", HttpReply::Delivery::Stall});
    auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
    // The stalled case has to wait for this timeout to run out. One second keeps the test short,
    // where the default would take 60.
    config.setTimeoutIntervalForRequest(1);
    auto session = NSURLSession::sessionWithConfiguration(config, {}, nullptr);
    struct Case {
        std::string url;
        int64_t code;
    } cases[] = {
        {fixture.url("/abort"), NSURLErrorNetworkConnectionLost},
        {fixture.url("/stall"), NSURLErrorTimedOut},
        {refusedUrl, NSURLErrorCannotConnectToHost},
    };
    for (const auto& c : cases) {
        Outcome out;
        runToEnd(session, requestFor(c.url), out);
        ASSERT_TRUE(out.error) << c.url;
        EXPECT_EQ(out.error->domain, NSURLErrorDomain);
        EXPECT_EQ(out.error->code, c.code) << c.url;
        // The error must carry the URL of the failed request as the caller wrote it.
        EXPECT_EQ(out.error->userInfo[NSURLErrorFailingURLStringErrorKey], c.url);
    }
}

TEST_F(NSURLSessionTest, OfflineFailsAtOnceWithNotConnected) {
    // The local server is running and could answer. The reported network status alone has to fail
    // the task, and the empty request list shows that nothing was sent.
    platform::testing::Network::set(platform::NetworkStatus::NotReachable);
    Outcome out;
    runToEnd(NSURLSession::sharedSession(), requestFor(fixture.url("/x")), out);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, NSURLErrorNotConnectedToInternet);
    EXPECT_TRUE(fixture.requests().empty());
}

TEST_F(NSURLSessionTest, TwoRequestsShareOneConnection) {
    fixture.route("/a", HttpReply{200, {}, "one"});
    // One session serves both rounds, and the first body is read to its end before the second
    // request starts. That leaves an idle connection to reuse, so two requests must show up on a
    // single accepted connection.
    auto session = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration());
    for (int i = 0; i < 2; ++i) {
        Outcome out;
        runToEnd(session, requestFor(fixture.url("/a")), out);
        EXPECT_EQ(out.body, "one");
    }
    EXPECT_EQ(fixture.requests().size(), 2u);
    EXPECT_EQ(fixture.connectionsAccepted(), 1u);
}

TEST_F(NSURLSessionTest, CancelGivesMinusNineNineNineAndNothingAfter) {
    // 200 bytes in chunks of 10 every 0.05 seconds take about a second, which leaves time to
    // cancel while the body is still arriving.
    HttpReply drip{200, {}, std::string(200, 'd'), HttpReply::Delivery::Drip};
    drip.dripChunk = 10;
    drip.dripInterval = 0.05;
    fixture.route("/drip", drip);
    fixture.route("/stall", HttpReply{200, {}, "", HttpReply::Delivery::Stall});
    // The last entry is a label and not a path. It stands for a task that is cancelled before it
    // was ever resumed, and such a task must report its end like the others.
    for (const char* path : {"/drip", "/stall", "never resumed"}) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = NSURLSession::sessionWithConfiguration(
            NSURLSessionConfiguration::defaultSessionConfiguration(), delegate, nullptr);
        const bool resume = std::string(path) != "never resumed";
        auto task = session->dataTaskWithRequest(requestFor(fixture.url(resume ? path : "/drip")));
        if (resume) {
            task->resume();
            // For /drip the wait is for bytes at the delegate, so the cancel hits a transfer that
            // has already delivered part of its body.
            if (std::string(path) == "/drip")
                ASSERT_TRUE(waitFor([&] { return !delegate->body().empty(); }));
            else
                ASSERT_TRUE(waitFor([&] { return !fixture.requests().empty(); }));
        }
        task->cancel();
        ASSERT_TRUE(waitFor([&] { return delegate->isCompleted(); })) << path;
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->code, NSURLErrorCancelled);
        // Let whatever else could arrive arrive, then check nothing did.
        platform::testing::runUntilIdle();
        // Stopping the server would make a transfer that is still alive report a lost connection.
        // That would show up as an extra event or a second completion in the checks below.
        fixture.stop();
        platform::testing::runUntilIdle();
        EXPECT_EQ(delegate->events.back(), "complete") << path;
        EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "complete"), 1);
        EXPECT_EQ(task->state(), NSURLSessionTaskState::Completed);
        EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);
        // The next round needs a running server again. It asks fixture.url() for its address anew
        // instead of keeping the one from before the restart.
        ASSERT_TRUE(fixture.start());
        fixture.route("/drip", drip);
        fixture.route("/stall", HttpReply{200, {}, "", HttpReply::Delivery::Stall});
    }
}

TEST_F(NSURLSessionTest, AnUnansweredResponseKeepsTheTransferPaused) {
    fixture.route("/r", HttpReply{200, {}, "body after the answer"});
    struct Case {
        NSURLSessionResponseDisposition answer;
        std::string body;
        std::optional<int64_t> code;
    } cases[] = {
        {NSURLSessionResponseDisposition::Allow, "body after the answer", std::nullopt},
        {NSURLSessionResponseDisposition::Cancel, "", NSURLErrorCancelled},
    };
    for (const auto& c : cases) {
        auto delegate = std::make_shared<RecordingDelegate>();
        // With no answer set, the delegate keeps the response handler instead of calling it, and
        // the test calls it later with the answer of the case.
        delegate->responseAnswer.reset();
        auto session = NSURLSession::sessionWithConfiguration(
            NSURLSessionConfiguration::defaultSessionConfiguration(), delegate, nullptr);
        auto task = session->dataTaskWithRequest(requestFor(fixture.url("/r")));
        task->resume();
        ASSERT_TRUE(waitFor([&] {
            // The delegate's callbacks run on another thread, so its fields are read under its
            // lock while the transfer is still going on.
            std::lock_guard lock(delegate->mutex);
            return bool(delegate->heldResponseHandler);
        }));
        // The body went out with the head. Another transfer through the
        // same network thread finishing shows the thread moved on, yet
        // nothing of the held one reached the delegate.
        Outcome other;
        runToEnd(NSURLSession::sharedSession(), requestFor(fixture.url("/r")), other);
        EXPECT_EQ(other.body, "body after the answer");
        {
            std::lock_guard lock(delegate->mutex);
            EXPECT_TRUE(delegate->chunks.empty());
            EXPECT_FALSE(delegate->completed);
        }
        // Bytes held back behind the unanswered response must not be counted as received either.
        EXPECT_EQ(task->countOfBytesReceived(), 0);
        // Allow releases the held body, which must then arrive whole. Cancel ends the task with
        // the cancelled code and no body at all.
        delegate->heldResponseHandler(c.answer);
        ASSERT_TRUE(waitFor([&] { return delegate->isCompleted(); }));
        EXPECT_EQ(delegate->body(), c.body);
        EXPECT_EQ(delegate->error ? std::optional<int64_t>(delegate->error->code) : std::nullopt,
                  c.code);
    }
}

TEST_F(NSURLSessionTest, InvalidatedSessionsCancelTasksAndRefuseNewOnes) {
    fixture.route("/stall", HttpReply{200, {}, "", HttpReply::Delivery::Stall});
    auto session = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration());
    Outcome out;
    auto task = session->dataTaskWithRequest(requestFor(fixture.url("/stall")), out.handler());
    task->resume();
    // Waiting until the server has the request makes sure that the task is in flight when the
    // session is invalidated.
    ASSERT_TRUE(waitFor([&] { return !fixture.requests().empty(); }));
    session->invalidateAndCancel();
    ASSERT_TRUE(waitFor([&] { return out.isDone(); }));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, NSURLErrorCancelled);
    // An invalidated session returns null instead of a task, so a caller has to check the result
    // before calling resume().
    EXPECT_EQ(session->dataTaskWithRequest(requestFor(fixture.url("/stall"))), nullptr);

    // Finishing lets the running task end normally.
    fixture.route("/a", HttpReply{200, {}, "done"});
    auto finishing = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration());
    Outcome last;
    auto running = finishing->dataTaskWithRequest(requestFor(fixture.url("/a")), last.handler());
    running->resume();
    finishing->finishTasksAndInvalidate();
    // New tasks are refused as soon as the call above returns, even though the running one may
    // still be on its way to a normal end.
    EXPECT_EQ(finishing->dataTaskWithRequest(requestFor(fixture.url("/a"))), nullptr);
    ASSERT_TRUE(waitFor([&] { return last.isDone(); }));
    EXPECT_FALSE(last.error);
    EXPECT_EQ(last.body, "done");
}

// When the network thread stops (the program ends) with a transfer in
// flight, the completion is never called and is let go: a completion that
// holds its own task (through whoever keeps the task) would otherwise keep
// both alive forever.
TEST_F(NSURLSessionTest, StoppingTheNetworkThreadLetsUnfinishedCompletionsGo) {
    fixture.route("/stall", HttpReply{200, {}, "", HttpReply::Delivery::Stall});
    auto session = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration());
    // Shared with the completion, so the flag outlives whichever side is released first. It is
    // atomic because the completion would set it from another thread.
    auto called = std::make_shared<std::atomic<bool>>(false);
    // Builds the cycle under test: the task holds its completion, the completion holds this
    // holder, and the holder holds the task.
    auto holder = std::make_shared<Ref<NSURLSessionDataTask>>();
    auto task = session->dataTaskWithRequest(
        requestFor(fixture.url("/stall")), [holder, called](const NSData&, const NSHTTPURLResponse*,
                                                            const NSError*) { *called = true; });
    *holder = task;
    Weak<NSURLSessionDataTask> weak = task;
    task->resume();
    ASSERT_TRUE(waitFor([&] { return !fixture.requests().empty(); }));
    // The test gives up its own references here and keeps just the weak one, so a task that is
    // still alive below is being held by something else.
    task = nullptr;
    holder.reset();
    // The checks follow without a wait, so the completion must have been released by the time
    // stop() returns. Releasing it breaks the cycle, which frees the task and leaves the weak
    // reference empty.
    platform::detail::CurlWorker::instance().stop();
    EXPECT_FALSE(weak.lock()) << "the task and its completion hold each other";
    EXPECT_FALSE(*called);
}

TEST_F(NSURLSessionTest, TheMainQueueAsDelegateQueueRunsCompletionsOnMain) {
    fixture.route("/a", HttpReply{200, {}, "x"});
    auto session = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration(), {}, dispatch_get_main_queue());
    // Needs no lock as long as the completion runs on the thread that polls it, which is what this
    // test verifies.
    std::optional<std::thread::id> ranOn;
    auto task = session->dataTaskWithRequest(
        requestFor(fixture.url("/a")), [&](const NSData&, const NSHTTPURLResponse*,
                                           const NSError*) { ranOn = std::this_thread::get_id(); });
    task->resume();
    // The wait happens on the main thread itself, so it has to keep the main queue running. A wait
    // that merely blocked would hold up the completion it is waiting for.
    ASSERT_TRUE(waitFor([&] { return ranOn.has_value(); }));
    EXPECT_EQ(*ranOn, std::this_thread::get_id());
    EXPECT_EQ(platform::detail::pendingActivityCount(), 0u);
}

// Shows where the curl code alone is not enough. A failed connect becomes "cannot connect" for
// ECONNREFUSED but "not connected" for ENETUNREACH or EHOSTUNREACH, so the system error decides. A
// receive error is a lost connection after a reset, but a TLS failure when the message tells of a
// certificate alert.
TEST(NSURLErrorMapping, CurlResultsBecomePlatformCodes) {
    struct Case {
        CURLcode curl;
        long osErrno;
        // Matters for TLS 1.3, where the client can finish its side of the handshake before the
        // server rejects a missing certificate. The alert then surfaces as an ordinary receive
        // error, and just the text gives it away.
        const char* message;
        int64_t code;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, "", NSURLErrorTimedOut},
        {CURLE_COULDNT_RESOLVE_HOST, 0, "", NSURLErrorCannotFindHost},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, "", NSURLErrorCannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, "", NSURLErrorNotConnectedToInternet},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, "", NSURLErrorNotConnectedToInternet},
        {CURLE_PARTIAL_FILE, 0, "", NSURLErrorNetworkConnectionLost},
        {CURLE_RECV_ERROR, ECONNRESET, "Connection reset by peer", NSURLErrorNetworkConnectionLost},
        {CURLE_RECV_ERROR, 0, "tlsv13 alert certificate required",
         NSURLErrorSecureConnectionFailed},
        {CURLE_SSL_CONNECT_ERROR, 0, "", NSURLErrorSecureConnectionFailed},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "", NSURLErrorServerCertificateUntrusted},
        {CURLE_TOO_MANY_REDIRECTS, 0, "", NSURLErrorHTTPTooManyRedirects},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "", NSURLErrorUnsupportedURL},
        {CURLE_OUT_OF_MEMORY, 0, "", NSURLErrorUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::detail::urlErrorCodeForCurl(c.curl, c.osErrno, c.message), c.code)
            << curl_easy_strerror(c.curl) << " " << c.osErrno;
}

}  // namespace
