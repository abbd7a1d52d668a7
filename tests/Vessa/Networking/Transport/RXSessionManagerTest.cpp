/*
 * Drives the transport against local plain and TLS servers and checks what reaches the wire, which
 * error a failure becomes, and what happens to the user's session and screen. Requests go out
 * either through the request classes, with an Outcome as the receiver, or straight through the
 * session manager with closures. A recording prompter stands in for the alert boxes. Tests wait
 * for the completion and, where a notice or box could still follow, let the main thread run idle
 * before counting. The manager, the sign-in state and the environment are shared within a test, so
 * cases that need a clean start reset them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/Runtime.h"
#include "Foundation/URLSession/NSURLSessionTask.h"
#include "Kits/HTTPClient/MultipartFormData.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "Vessa/Networking/Requests/RXRequestTestKit.h"
#include "Vessa/Networking/Transport/RXClientIdentity.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"

using namespace rxtest;
using platform::testing::HttpFixture;
using platform::testing::HttpFixtureTls;
using platform::testing::HttpReply;
namespace fs = std::filesystem;

namespace {

// Records the boxes the transport asks for; the test taps their buttons.
class RecordingPrompter : public RXTransportPrompter {
  public:
    // Keeps the title and the button's closure instead of showing anything. The box counts as open
    // until a test runs that closure, which is how the tests hold one up across several requests.
    void showBox(const std::string& title, const std::string& button,
                 std::function<void()> onButton) override {
        EXPECT_TRUE(NSThread::isMainThread());
        EXPECT_EQ(button, "确定");
        titles.push_back(title);
        buttons.push_back(std::move(onButton));
    }
    // Ignores the screen it is given and answers with the flag the test has set.
    bool isTabRoot(const std::shared_ptr<ZVScreenNode>&) const override { return tabRootInFront; }
    // Copies the closure before running it: if it led to another box, push_back could reallocate
    // the vector while the stored closure was still executing. The entry is not removed, so titles
    // goes on counting every box shown. At least one box must have been recorded.
    void tapLast() {
        auto b = buttons.back();
        b();
    }
    std::vector<std::string> titles;
    std::vector<std::function<void()>> buttons;
    bool tabRootInFront = false;
};

class RXSessionManagerTest : public ServerTest {
  protected:
    // The base set-up comes first because it starts the server and sets the API host. A new
    // prompter for each test means the list of titles starts out empty.
    void SetUp() override {
        ServerTest::SetUp();
        prompter = std::make_shared<RecordingPrompter>();
        RXTransportAlerts::setPrompter(prompter);
    }
    std::shared_ptr<RecordingPrompter> prompter;
};

TEST_F(RXSessionManagerTest, BuildsOneSessionWithTheListedContentTypes) {
    EXPECT_EQ(RXSessionManager::shared(), RXSessionManager::shared());
    EXPECT_EQ(RXSessionManager::acceptableContentTypes().size(), 21u);
    // Zero here means that no limit has been set. Requests then get the 15 s default, as the next
    // test shows.
    EXPECT_EQ(RXSessionManager::shared()->timeoutInterval(), 0.0);

    struct Case {
        const char* contentType;
        std::optional<int64_t> errorCode;
    };
    // The first row carries a charset parameter, so types are matched without their parameters.
    // The last row has status 200 and the same JSON body as the others, and fails because of its
    // type alone.
    const Case cases[] = {{"application/json; charset=utf-8", std::nullopt},
                          {"text/html", std::nullopt},
                          {"audio/mpegurl", std::nullopt},
                          {"application/octet-stream", NSURLErrorCannotDecodeContentData}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        signIn();
        HttpReply r = json(R"({"s":"1","m":"ok"})");
        r.headers = {{"Content-Type", c.contentType}};
        server.route("/api/srvc/v2/testPost", r);
        NoticeCounter notices;
        Outcome o;
        alloc<PostRequest>()->post(nullptr, o.completion());
        ASSERT_TRUE(wait(o));
        // The completion has run by now, but a notice or a box could still be queued on the main
        // thread. Without this step the checks for zero below could pass too early.
        platform::testing::runUntilIdle();
        if (c.errorCode) {
            ASSERT_TRUE(o.result->error());
            EXPECT_EQ(o.result->error()->code, *c.errorCode);
        } else {
            EXPECT_FALSE(o.result->error());
        }
        // Only a bad status ends the session; a bad content type shows nothing.
        EXPECT_EQ(notices.count(), 0);
        EXPECT_EQ(RXLogonSingleton::shared()->token().value_or(""), kToken);
        EXPECT_TRUE(prompter->titles.empty());
    }
}

// Every kind of request leaves with the transport's 15 s limit and never
// from a local cache, until a limit is set; 0 brings the 15 s back.
TEST_F(RXSessionManagerTest, EveryRequestKindCarriesTheTransportDefaults) {
    server.route("/t", json(R"({"s":"1","m":"ok"})"));
    const std::string url = server.url("/t");
    auto manager = RXSessionManager::shared();
    using Start = std::function<Ref<NSURLSessionDataTask>()>;
    // One starter for each way of building a request. The overloads are told apart by their
    // argument types: a dictionary body for the form, raw NSData for JSON, and a BodyBuilder for
    // multipart, which adds no parts here.
    const std::pair<const char*, Start> kinds[] = {
        {"GET", [&] { return manager->GET(url, JsonValue::object(), nullptr, nullptr, nullptr); }},
        {"form POST",
         [&] {
             return manager->POST(url, JsonValue::object(), JsonValue{{"a", "1"}}, std::nullopt,
                                  nullptr, nullptr);
         }},
        {"JSON POST",
         [&] {
             return manager->POST(url, JsonValue::object(), NSData::fromString("{}"), nullptr,
                                  nullptr);
         }},
        {"multipart",
         [&] {
             return manager->POST(url, JsonValue::object(), JsonValue::object(),
                                  RXSessionManager::BodyBuilder([](kits::MultipartFormData&) {}),
                                  nullptr, nullptr);
         }},
    };
    struct Step {
        double set;  // < 0: leave as started
        double expected;
    };
    // The negative step skips the setter and sees the untouched default, 15. After 4.5 has been
    // set the requests carry 4.5, and setting 0 returns them to 15. The steps share one manager,
    // so their order matters.
    const Step steps[] = {{-1, 15.0}, {4.5, 4.5}, {0, 15.0}};
    for (const auto& step : steps) {
        if (step.set >= 0) manager->setTimeoutInterval(step.set);
        for (const auto& [what, start] : kinds) {
            SCOPED_TRACE(std::string(what) + " after setting " + std::to_string(step.set));
            auto task = start();
            ASSERT_TRUE(task);
            // Inspects the request as the task was created with it, so the limit can be checked
            // without waiting for it to expire.
            EXPECT_EQ(task->originalRequest().timeoutInterval(), step.expected);
            EXPECT_EQ(task->originalRequest().cachePolicy(),
                      NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData);
            // Lets each request end before the next starts, so that none is still running when the
            // limit is changed.
            ASSERT_TRUE(
                platform::testing::waitFor([&] { return !RXSessionManager::runing(task); }));
        }
    }
    EXPECT_EQ(RXSessionManager::kDefaultTimeout, 15.0);
}

// The POST of parameters alone sends them form-encoded under a JSON content
// type, and applies the error rules only when it has a failure closure.
TEST_F(RXSessionManagerTest, ParametersOnlyPostFormEncodesUnderAJsonContentType) {
    signIn();
    server.route("/p", json(R"({"s":"1","m":"ok"})"));
    server.route("/refused", json(R"({"s":"0"})", 500));
    auto manager = RXSessionManager::shared();
    // Atomic, so the counts are valid whichever thread the closures run on.
    std::atomic<int> successes{0}, failures{0};
    manager->POST(
        server.url("/p"), JsonValue{{"X-Token", "x1"}}, JsonValue{{"a", "1"}, {"b", "二"}},
        [&](const VSAURLResponse&, const NSData& data) {
            EXPECT_EQ(data.toString(), R"({"s":"1","m":"ok"})");
            ++successes;
        },
        [&](const NSError&) { ++failures; });
    // Waits for either outcome, so an unexpected failure ends the wait at once and shows up in the
    // next check rather than as a time-out.
    ASSERT_TRUE(platform::testing::waitFor([&] { return successes + failures > 0; }));
    EXPECT_EQ(successes, 1);
    auto sent = seen("/p");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("X-Token"), "x1");
    // The second value is one character of three UTF-8 bytes, E4 BA 8C, and each byte is
    // percent-encoded. The body stays form-encoded although the header above says JSON.
    EXPECT_EQ(sent[0].body, "a=1&b=%E4%BA%8C");

    struct Case {
        bool withFailure;
        int notices;
    };
    // The same 500 reply is sent for both rows. Without a failure closure no notice is posted and
    // the user stays signed in; with one, a single notice is posted and the sign-in ends.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.withFailure ? "with failure closure" : "without");
        signIn();
        NoticeCounter notices;
        // The server's record grows over both rows, so the wait compares with the count taken
        // before sending: the second row needs 2 requests, not just 1.
        const size_t before = seen("/refused").size();
        std::atomic<int> failed{0};
        auto task = manager->POST(server.url("/refused"), JsonValue::object(),
                                  JsonValue{{"a", "1"}}, nullptr,
                                  c.withFailure ? RXSessionManager::Failure([&](const NSError& e) {
                                      EXPECT_EQ(e.code, NSURLErrorBadServerResponse);
                                      ++failed;
                                  })
                                                : RXSessionManager::Failure());
        // Without a failure closure nothing reports back, so the end is recognised by the server
        // having read the request and the task no longer running. With a closure, its call is
        // awaited too.
        ASSERT_TRUE(platform::testing::waitFor([&] {
            return seen("/refused").size() > before && !RXSessionManager::runing(task) &&
                   (!c.withFailure || failed > 0);
        }));
        platform::testing::runUntilIdle();
        EXPECT_EQ(notices.count(), c.notices);
        EXPECT_EQ(RXLogonSingleton::shared()->hasLogin(), c.notices == 0);
    }
}

// Invalidating the session on the main thread: with cancelling, a running
// request fails with −999; without, it finishes. Either way later requests
// fail with −999. Cancelling queued operations leaves running ones alone.
TEST_F(RXSessionManagerTest, InvalidatingTheSessionCancelsOrLetsTasksFinish) {
    for (bool cancelling : {true, false}) {
        SCOPED_TRACE(cancelling ? "cancelling" : "letting finish");
        // The previous round left its session invalidated, and requests on that one keep failing,
        // so each round needs its own manager.
        platform::Runtime::current().clear();  // a fresh session
        // The 20-character body is sent 4 at a time, 0.05 s apart. That keeps the request running
        // long enough for the calls below to reach it before the reply is complete.
        HttpReply slow = json(R"({"s":"1","m":"late"})");
        slow.delivery = HttpReply::Delivery::Drip;
        slow.dripChunk = 4;
        slow.dripInterval = 0.05;
        server.route("/slow", slow);
        auto manager = RXSessionManager::shared();
        std::atomic<int> ok{0};
        std::optional<int64_t> runningError, laterError;
        // Guards the two optional error codes, which the failure closures write and the test's
        // wait conditions read.
        std::mutex m;
        auto running = manager->GET(
            server.url("/slow"), JsonValue::object(), nullptr,
            [&](const VSAURLResponse&, const NSData&) { ++ok; },
            [&](const NSError& e) {
                std::lock_guard lock(m);
                runningError = e.code;
            });
        // Waits until the server has read the request, so that it is running and not merely
        // queued. The next two lines depend on that difference.
        ASSERT_TRUE(platform::testing::waitFor([&] { return !seen("/slow").empty(); }));
        manager->cancelAllOperations();
        EXPECT_TRUE(RXSessionManager::runing(running));
        manager->invalidateSessionCancelingTasks(cancelling);
        // Either result ends the wait; which of the two was right is decided afterwards, so a
        // wrong one is reported as such.
        ASSERT_TRUE(platform::testing::waitFor([&] {
            std::lock_guard lock(m);
            return ok > 0 || runningError.has_value();
        }));
        {
            // The lock is confined to this block. The later wait locks the same mutex on this
            // thread, and std::mutex must not be locked twice by one thread.
            std::lock_guard lock(m);
            if (cancelling) {
                EXPECT_EQ(runningError, NSURLErrorCancelled);
                EXPECT_EQ(ok, 0);
            } else {
                EXPECT_EQ(runningError, std::nullopt);
                EXPECT_EQ(ok, 1);
            }
        }
        // Sent on the manager that was just invalidated. Its error goes into a separate variable
        // so that it cannot be confused with that of the first request.
        manager->GET(server.url("/slow"), JsonValue::object(), nullptr, nullptr,
                     [&](const NSError& e) {
                         std::lock_guard lock(m);
                         laterError = e.code;
                     });
        ASSERT_TRUE(platform::testing::waitFor([&] {
            std::lock_guard lock(m);
            return laterError.has_value();
        }));
        std::lock_guard lock(m);
        EXPECT_EQ(laterError, NSURLErrorCancelled);
    }
}

TEST_F(RXSessionManagerTest, TimeOutsFailWithMinus1001AndShowOneBoxAtATime) {
    // A limit of one second keeps the test short. The servers' stalled replies never complete in
    // that time, so both requests run into it.
    RXSessionManager::shared()->setTimeoutInterval(1);
    HttpReply stall = json(R"({"s":"1","m":"ok"})");
    stall.delivery = HttpReply::Delivery::Stall;
    server.route("/api/srvc/v1/testGet", stall);
    server.route("/api/srvc/v2/testPost", stall);
    Outcome get, post;
    alloc<GetRequest>()->fetch(get.completion());
    alloc<PostRequest>()->post(nullptr, post.completion());
    // The bound of 20 is well above the one-second limit, so a slow machine does not fail the
    // test.
    ASSERT_TRUE(platform::testing::waitFor([&] { return get.calls && post.calls; }, 20));
    platform::testing::runUntilIdle();
    for (const Outcome* o : {&get, &post}) {
        ASSERT_TRUE(o->result->error());
        EXPECT_EQ(o->result->error()->code, NSURLErrorTimedOut);
    }
    // Two requests timed out, yet the list must hold exactly one title: the second time-out came
    // while the first box was still up.
    ASSERT_EQ(prompter->titles, std::vector<std::string>{"网络超时，请稍后重试"});

    // After the user dismisses it, the next time-out shows a new one.
    prompter->tapLast();
    Outcome again;
    alloc<GetRequest>()->fetch(again.completion());
    ASSERT_TRUE(platform::testing::waitFor([&] { return again.calls > 0; }, 20));
    platform::testing::runUntilIdle();
    EXPECT_EQ(prompter->titles.size(), 2u);
}

TEST_F(RXSessionManagerTest, OfflineFailsWithMinus1009AndPromptsOffTabRoots) {
    // Declares the network unreachable before anything is sent. The route below has a good reply,
    // so the errors come from the network state and not from the server.
    platform::testing::Network::set(platform::NetworkStatus::NotReachable);
    server.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"ok"})"));
    struct Step {
        const char* what;
        bool tabRoot;
        bool tapAfter;
        size_t boxes;  // shown so far
    };
    // The steps build on each other. The tab root suppresses the box, leaving 0; the second step
    // shows one, 1; the third finds it still open, 1, and taps it after its check; the fourth may
    // then show another, 2. Reordering them changes the expected counts.
    const Step steps[] = {
        {"a tab root in front shows nothing", true, false, 0},
        {"a chat screen in front shows the box", false, false, 1},
        {"while it is up, no second box", false, true, 1},
        {"after the tap, a new one", false, false, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        prompter->tabRootInFront = s.tabRoot;
        Outcome o;
        // The error must arrive in every step, including those that show no box: the prompt rules
        // affect only what the user sees.
        alloc<PostRequest>()->post(nullptr, o.completion());
        ASSERT_TRUE(wait(o));
        platform::testing::runUntilIdle();
        ASSERT_TRUE(o.result->error());
        EXPECT_EQ(o.result->error()->code, NSURLErrorNotConnectedToInternet);
        EXPECT_EQ(prompter->titles.size(), s.boxes);
        if (!prompter->titles.empty()) {
            EXPECT_EQ(prompter->titles.back(), "你的设备失去了网络连接");
        }
        if (s.tapAfter) prompter->tapLast();
    }
    // Uploads never prompt.
    Outcome u;
    alloc<UploadRequest>()->upload(NSData::fromString("x"), {{"type", "message"}}, u.completion());
    ASSERT_TRUE(wait(u));
    platform::testing::runUntilIdle();
    EXPECT_EQ(prompter->titles.size(), 2u);
}

TEST_F(RXSessionManagerTest, HttpsAnswersTheClientCertificateChallengeWithTheIdentity) {
    const std::string passphrase = "Throwaway-p12!";
    platform::testing::TestCertificates certs;
    std::string error;
    ASSERT_TRUE(platform::testing::makeTestCertificates(harness.home() + "/certs", passphrase,
                                                        &certs, &error))
        << error;
    const std::string resources = harness.home() + "/resources";
    fs::create_directories(resources);
    setenv("PHONECLIENT_RESOURCES", resources.c_str(), 1);
    setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1);
    // Removes a passphrase inherited from the surrounding environment, which would otherwise
    // override the settings file.
    unsetenv(RXTransportSettings::kPassphraseEnv);

    // The third field decides whether the server asks for a client certificate: with the CA it
    // does, and with an empty string it does not. Both use the same server certificate, so that is
    // the one difference between them.
    HttpFixture asking(HttpFixtureTls{certs.serverCertificatePEM, certs.serverKeyPEM, certs.caPEM});
    HttpFixture notAsking(HttpFixtureTls{certs.serverCertificatePEM, certs.serverKeyPEM, ""});
    ASSERT_TRUE(asking.start(&error)) << error;
    ASSERT_TRUE(notAsking.start(&error)) << error;
    for (HttpFixture* s : {&asking, &notAsking}) {
        s->route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"tls"})"));
    }

    auto writeFile = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const std::string p12(certs.clientPKCS12.begin(), certs.clientPKCS12.end());
    struct Case {
        const char* what;
        bool p12;
        std::string plistPassphrase;  // "" writes no settings file
        std::string envPassphrase;    // "" leaves the environment unset
        bool serverAsks;
        std::optional<int64_t> identityError;  // RXClientIdentity code, else success
    };
    // The second row has a wrong passphrase in the file and the right one in the environment, so
    // success there proves which one wins. The next three rows separate the import errors: a wrong
    // passphrase, no file, and a file that cannot be decoded. In the last row the identity is
    // missing as well, but the server does not ask, so the request succeeds.
    const Case cases[] = {
        {"identity from the settings file", true, passphrase, "", true, std::nullopt},
        {"environment overrides the file", true, "wrong", passphrase, true, std::nullopt},
        {"wrong passphrase", true, "wrong", "", true, errSecAuthFailed},
        {"no identity", false, passphrase, "", true, errSecIO},
        {"not a PKCS#12", true, passphrase, "", true, errSecDecode},
        {"no identity, server does not ask", false, "", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row without files from the one before. Removing a file that does not exist
        // is not an error, so the first row needs no special handling.
        fs::remove(resources + "/client.p12");
        fs::remove(resources + "/transport.plist");
        if (c.p12) {
            // The row's label chooses the file contents here, so renaming "not a PKCS#12" in the
            // table would quietly write the valid identity instead.
            writeFile(resources + "/client.p12",
                      std::string(c.what) == "not a PKCS#12" ? "garbage" : p12);
        }
        if (!c.plistPassphrase.empty()) {
            writeFile(resources + "/transport.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                      "<key>clientIdentityPassphrase</key><string>" +
                          c.plistPassphrase + "</string></dict></plist>");
        }
        // An empty value has to unset the variable explicitly, because the second row sets it and
        // it would otherwise carry over into the rows after it.
        if (c.envPassphrase.empty()) {
            unsetenv(RXTransportSettings::kPassphraseEnv);
        } else {
            setenv(RXTransportSettings::kPassphraseEnv, c.envPassphrase.c_str(), 1);
        }
        HttpFixture& target = c.serverAsks ? asking : notAsking;
        // Points the API host at the TLS server for this row, replacing the plain server that the
        // fixture set up. The trailing slash is dropped for the same reason as there.
        std::string origin = target.url("/");
        origin.pop_back();
        setenv("PHONECLIENT_API_HOST", origin.c_str(), 1);

        Outcome o;
        alloc<PostRequest>()->post(nullptr, o.completion());
        ASSERT_TRUE(platform::testing::waitFor([&] { return o.calls > 0; }, 20));
        ASSERT_TRUE(o.result);
        if (c.identityError) {
            ASSERT_TRUE(o.result->error());
            // The domain is checked as well as the code, since the point is that the caller learns
            // why the identity could not be used instead of getting a general connection error.
            EXPECT_EQ(o.result->error()->domain, RXClientIdentityErrorDomain);
            EXPECT_EQ(o.result->error()->code, *c.identityError);
        } else {
            ASSERT_FALSE(o.result->error()) << VSADescribeError(*o.result->error());
            // An any_cast succeeds only for the exact type stored, so the value is first taken out
            // as Ref<NSObject> and then cast down to the response class.
            auto rec = std::dynamic_pointer_cast<RXJSONResponse>(
                std::any_cast<Ref<NSObject>>(o.result->value()));
            ASSERT_TRUE(rec);
            EXPECT_EQ(rec->m, "tls");
        }
    }
    // Counted over all rows: at least one of the refused requests must have reached the server and
    // failed in the handshake there.
    EXPECT_GT(asking.handshakesFailed(), 0u);
}

// A failed import only explains a failure where the server asked for a
// certificate; other failures to the same origin keep their own error.
TEST_F(RXSessionManagerTest, IdentityErrorOnlyWhereTheServerAskedForACertificate) {
    platform::testing::TestCertificates certs;
    std::string error;
    ASSERT_TRUE(platform::testing::makeTestCertificates(harness.home() + "/certs", "Throwaway-p12!",
                                                        &certs, &error))
        << error;
    const std::string resources = harness.home() + "/resources";
    fs::create_directories(resources);  // holds no "client.p12"
    setenv("PHONECLIENT_RESOURCES", resources.c_str(), 1);
    // This server never asks for a client certificate. The identity import cannot succeed in this
    // test, so an identity error in any row would be a wrong explanation.
    HttpFixture notAsking(HttpFixtureTls{certs.serverCertificatePEM, certs.serverKeyPEM, ""});
    ASSERT_TRUE(notAsking.start(&error)) << error;
    notAsking.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"tls"})"));
    std::string origin = notAsking.url("/");
    origin.pop_back();
    setenv("PHONECLIENT_API_HOST", origin.c_str(), 1);

    struct Case {
        const char* what;
        std::function<void()> before;
        std::optional<int64_t> urlError;  // empty: success
    };
    // The order matters, since the last row stops the server for good. Each row also sets or
    // clears the CA file itself: the second needs it gone so that the certificate is not trusted,
    // and the third puts it back so that only the stopped server can be the cause.
    const Case cases[] = {
        {"reached without an identity",
         [&] { setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1); }, std::nullopt},
        {"untrusted server", [&] { unsetenv("PHONECLIENT_CA_FILE"); },
         NSURLErrorServerCertificateUntrusted},
        {"server gone",
         [&] {
             setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1);
             notAsking.stop();
         },
         NSURLErrorCannotConnectToHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        Outcome o;
        alloc<PostRequest>()->post(nullptr, o.completion());
        ASSERT_TRUE(platform::testing::waitFor([&] { return o.calls > 0; }, 20));
        ASSERT_TRUE(o.result);
        if (!c.urlError) {
            EXPECT_FALSE(o.result->error());
            continue;
        }
        ASSERT_TRUE(o.result->error());
        // The URL error domain, as opposed to the identity one, is what shows that the missing
        // identity did not hide the real cause.
        EXPECT_EQ(o.result->error()->domain, NSURLErrorDomain);
        EXPECT_EQ(o.result->error()->code, *c.urlError);
    }
    // The environment belongs to the whole process, so the test CA is taken out again before other
    // tests run.
    unsetenv("PHONECLIENT_CA_FILE");
}

}  // namespace
