/*
 * Sends requests through an HTTPSessionManager to a fixture server and checks both ends: what the
 * server recorded and what reached the closures. A test registers a route, passes an Outcome's two
 * closures along with the request, waits until either has run, and then reads the Outcome and the
 * recorded requests. The closures run on the manager's completion queue while the test thread
 * waits, so Outcome guards its fields with a mutex. One fixture class covers plain HTTP, the other
 * HTTPS with a client certificate.
 */
#include "Kits/HTTPClient/HTTPSessionManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Security/SecImportExport.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"

namespace {

using kits::HTTPSessionManager;
using platform::testing::HttpFixture;
using platform::testing::HttpReply;
using platform::testing::waitFor;

// What the success and failure closures saw, written on the completion queue.
struct Outcome {
    // The closures hold this lock for their whole body, so finished() cannot see done before the
    // remaining fields and the call count are written.
    std::mutex mutex;
    bool done = false;
    bool succeeded = false;
    std::string body;
    std::optional<NSError> error;
    std::string queueLabel;
    Ref<NSURLSessionDataTask> task;
    // Both closures add to this one counter, so a request that reported to both, or twice to one,
    // would show 2.
    int calls = 0;

    // The closure keeps a bare pointer to this Outcome, so the Outcome must stay alive and in
    // place until the request has reported.
    HTTPSessionManager::Success success() {
        return [this](const Ref<NSURLSessionDataTask>& t, const NSData& data) {
            std::lock_guard lock(mutex);
            done = succeeded = true;
            body = data.toString();
            task = t;
            queueLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            ++calls;
        };
    }
    HTTPSessionManager::Failure failure() {
        return [this](const Ref<NSURLSessionDataTask>& t, const NSError& e) {
            std::lock_guard lock(mutex);
            done = true;
            error = e;
            task = t;
            queueLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            ++calls;
        };
    }
    bool finished() {
        std::lock_guard lock(mutex);
        return done;
    }
};

// The transport's setup: a serial completion queue, 15 s requests, the
// app's content types.
class HTTPSessionManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(fixture.start(&why)) << why;
        fixture.route("/echo", [](const platform::testing::HttpRecordedRequest&) {
            return HttpReply{200, {{"Content-Type", "application/json"}}, R"({"s":"1"})"};
        });
        manager.setCompletionQueue(queue);
        manager.requestSerializer()->setTimeoutInterval(15);
        // application/octet-stream is not in the list, and RepliesAreJudgedOnTheCompletionQueue
        // relies on that for its rejected 200 reply.
        auto responses = std::make_shared<kits::HTTPResponseSerializer>();
        responses->setAcceptableContentTypes(
            std::set<std::string>{"application/json", "text/html", "text/plain", "image/png"});
        manager.setResponseSerializer(responses);
    }

    void finish(Outcome& o) {
        ASSERT_TRUE(waitFor([&] { return o.finished(); }));
    }

    platform::testing::Harness harness;
    HttpFixture fixture;
    // Tests compare this label with the one a closure sees, which shows that the closure ran on
    // the configured queue.
    dispatch_queue_t queue = dispatch_queue_create("file.read", DISPATCH_QUEUE_SERIAL);
    HTTPSessionManager manager;
};

// Four requests go out one at a time, each finished before the next, so the recorded order matches
// the rows of the table below.
TEST_F(HTTPSessionManagerTest, SendsEachKindOfRequestAsBuilt) {
    // X-Trace is set here and on the serializer, and the table expects the caller's value to win.
    // X-Default is set on the serializer alone and must still arrive.
    const NSHTTPHeaderFields headers{{"pAuthorization", "tok"}, {"X-Trace", "from caller"}};
    manager.requestSerializer()->setValue(std::string("from serializer"), "X-Trace");
    manager.requestSerializer()->setValue(std::string("yes"), "X-Default");

    Outcome get, form, raw, json;
    // Keys are sorted and values escaped as UTF-8 bytes: b=中 and a=1 become a=1&b=%E4%B8%AD.
    auto task = manager.GET(fixture.url("/echo"), {{"b", "中"}, {"a", "1"}}, headers, get.success(),
                            get.failure());
    ASSERT_TRUE(task);
    finish(get);
    manager.POST(fixture.url("/echo"), {{"name", "a b"}}, headers, form.success(), form.failure());
    finish(form);
    NSHTTPHeaderFields jsonHeaders = headers;
    jsonHeaders["Content-Type"] = "application/json";
    // This overload takes a finished body: the bytes go out unchanged, and the "ignored" parameter
    // must appear in neither the target nor the body.
    manager.POST(fixture.url("/echo"), {{"ignored", "1"}}, jsonHeaders,
                 std::optional<NSData>(NSData::fromString(R"({"d":{}})")), raw.success(),
                 raw.failure());
    finish(raw);
    // The new serializer starts without the values set on the old one, and the call passes no
    // headers, which is why the last row expects an empty trace.
    manager.setRequestSerializer(std::make_shared<kits::JSONRequestSerializer>());
    manager.POST(fixture.url("/echo"), JsonValue::parse(R"({"z":1,"a":[true]})"), {},
                 json.success(), json.failure());
    finish(json);

    for (Outcome* o : {&get, &form, &raw, &json}) {
        EXPECT_TRUE(o->succeeded);
        EXPECT_EQ(o->body, R"({"s":"1"})");
        EXPECT_EQ(o->queueLabel, "file.read");
        EXPECT_EQ(o->calls, 1);
    }
    EXPECT_EQ(get.task, task);

    auto seen = fixture.requests();
    ASSERT_EQ(seen.size(), 4u);
    // An empty contentType or trace means the header must come back empty. The form row shows a
    // space sent as %20, not as a plus sign.
    struct Expect {
        const char* method;
        const char* target;
        const char* body;
        const char* contentType;
        const char* trace;
    } expected[] = {
        {"GET", "/echo?a=1&b=%E4%B8%AD", "", "", "from caller"},
        {"POST", "/echo", "name=a%20b", "application/x-www-form-urlencoded", "from caller"},
        {"POST", "/echo", R"({"d":{}})", "application/json", "from caller"},
        {"POST", "/echo", R"({"z":1,"a":[true]})", "application/json", ""},
    };
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].method, expected[i].method);
        EXPECT_EQ(seen[i].target, expected[i].target);
        EXPECT_EQ(seen[i].body, expected[i].body);
        EXPECT_EQ(seen[i].header("Content-Type"), expected[i].contentType);
        EXPECT_EQ(seen[i].header("X-Trace"), expected[i].trace);
    }
    EXPECT_EQ(seen[0].header("pAuthorization"), "tok");
    EXPECT_EQ(seen[0].header("X-Default"), "yes");
}

// The same headers go on the request and on one of its parts. The GET that follows uses the same
// manager, so anything the upload left behind on it would show in the second recorded request.
TEST_F(HTTPSessionManagerTest, MultipartUploadKeepsItsHeadersToItself) {
    const NSHTTPHeaderFields uploadHeaders{{"Content-Type", "multipart/form-data"},
                                           {"Content-Disposition", "form-data"},
                                           {"pAuthorization", "tok"}};
    Outcome upload, later;
    manager.POST(fixture.url("/echo"), {{"type", "image"}}, uploadHeaders,
                 HTTPSessionManager::ConstructingBody([&](kits::MultipartFormData& form) {
                     form.appendPartWithHeaders(uploadHeaders, NSData());
                     // The explicit length of 7 is needed because the data contains a NUL, where a
                     // string built from the bare literal would end.
                     form.appendPartWithFileData(
                         NSData::fromString(std::string("\x89PNG\0\r\n", 7)), "image", "", "png");
                 }),
                 upload.success(), upload.failure());
    finish(upload);
    EXPECT_TRUE(upload.succeeded);
    manager.GET(fixture.url("/echo"), JsonValue(), {}, later.success(), later.failure());
    finish(later);

    auto seen = fixture.requests();
    ASSERT_EQ(seen.size(), 2u);
    const std::string contentType = seen[0].header("Content-Type");
    // A match at position 0 makes this a prefix test. The caller's Content-Type had no boundary;
    // the one sent must name it, or the body could not be split.
    EXPECT_EQ(contentType.rfind("multipart/form-data; boundary=Boundary+", 0), 0u) << contentType;
    EXPECT_EQ(seen[0].header("pAuthorization"), "tok");
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(seen[0].body.size()));
    size_t lengths = 0;
    for (const auto& [name, value] : seen[0].headers) lengths += name == "Content-Length";
    EXPECT_EQ(lengths, 1u);

    // The parameter comes first, then the block's parts in the order they were appended.
    auto parts = platform::testing::splitMultipart(seen[0].body, contentType);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name(), "type");
    EXPECT_EQ(parts[0].body, "image");
    EXPECT_EQ(parts[1].header("Content-Disposition"), "form-data");
    EXPECT_EQ(parts[1].header("pAuthorization"), "tok");
    EXPECT_EQ(parts[1].body, "");
    EXPECT_EQ(parts[2].name(), "image");
    EXPECT_EQ(parts[2].fileName(), "");
    EXPECT_EQ(parts[2].header("Content-Type"), "png");
    EXPECT_EQ(parts[2].body, std::string("\x89PNG\0\r\n", 7));

    // A later request carries none of the upload's headers.
    EXPECT_EQ(seen[1].header("Content-Disposition"), "");
    EXPECT_EQ(seen[1].header("pAuthorization"), "");
}

// A 2xx status with an accepted type succeeds, and so does a 204 with no type at all. A bad status
// outranks a bad type: the 500 reply has an unaccepted type too, yet it is reported as
// NSURLErrorBadServerResponse, not as a decoding error.
TEST_F(HTTPSessionManagerTest, RepliesAreJudgedOnTheCompletionQueue) {
    struct Case {
        int status;
        const char* contentType;
        const char* body;
        std::optional<int64_t> code;
    } cases[] = {
        {200, "text/html; charset=utf-8", "<p>ok</p>", std::nullopt},
        {204, nullptr, "", std::nullopt},
        {200, "application/octet-stream", "bin", NSURLErrorCannotDecodeContentData},
        {401, "application/json", R"({"m":"no"})", NSURLErrorBadServerResponse},
        {404, "text/html", "404 page not found", NSURLErrorBadServerResponse},
        {500, "application/octet-stream", "boom", NSURLErrorBadServerResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        HttpReply reply{c.status, {}, c.body};
        if (c.contentType) reply.headers.emplace_back("Content-Type", c.contentType);
        fixture.route("/judged", reply);
        Outcome o;
        manager.GET(fixture.url("/judged"), JsonValue(), {}, o.success(), o.failure());
        finish(o);
        EXPECT_EQ(o.queueLabel, "file.read");
        EXPECT_EQ(o.calls, 1);
        // Mapping the error to an optional code lets one assertion cover both outcomes. It has to
        // be an ASSERT because the lines below dereference the error.
        ASSERT_EQ(o.error ? std::optional<int64_t>(o.error->code) : std::nullopt, c.code);
        if (!c.code) {
            EXPECT_EQ(o.body, c.body);
            continue;
        }
        EXPECT_TRUE(o.task);
        // A rejected reply still carries its body inside the error, so a caller can read the
        // server's message, such as {"m":"no"} for the 401.
        auto data = kits::errorResponseData(*o.error);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->toString(), c.body);
    }
}

TEST_F(HTTPSessionManagerTest, TransportFailuresReachTheFailureClosure) {
    // A URL the serializer cannot use: no task, the failure still arrives.
    Outcome bad;
    EXPECT_FALSE(
        manager.GET("http://127.0.0.1/a b", JsonValue(), {}, bad.success(), bad.failure()));
    finish(bad);
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->code, NSURLErrorBadURL);
    EXPECT_EQ(bad.queueLabel, "file.read");
    EXPECT_FALSE(bad.task);

    fixture.route("/stall", HttpReply{200, {}, "", HttpReply::Delivery::Stall});
    Outcome cancelled;
    auto task = manager.GET(fixture.url("/stall"), JsonValue(), {}, cancelled.success(),
                            cancelled.failure());
    ASSERT_TRUE(task);
    // Wait until the server has recorded the request, so that cancel() hits one in flight, not one
    // still being set up.
    ASSERT_TRUE(waitFor([&] { return !fixture.requests().empty(); }));
    task->cancel();
    finish(cancelled);
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code, NSURLErrorCancelled);
    EXPECT_EQ(cancelled.task, task);

    // A short configured limit against a server that never answers.
    manager.requestSerializer()->setTimeoutInterval(1);
    Outcome timedOut;
    manager.GET(fixture.url("/stall"), JsonValue(), {}, timedOut.success(), timedOut.failure());
    finish(timedOut);
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code, NSURLErrorTimedOut);
    // cancelled.calls is read only after another request has run to its end, so a late second
    // report for the cancelled one would be counted.
    EXPECT_EQ(cancelled.calls + timedOut.calls, 2);
}

// HTTPS to a server that requires a client certificate from the test CA.
class HTTPSessionManagerTLSTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(platform::testing::makeTestCertificates(harness.home() + "/certs", kPassphrase,
                                                            &certs, &why))
            << why;
        fixture = std::make_unique<HttpFixture>(platform::testing::HttpFixtureTls{
            certs.serverCertificatePEM + certs.caPEM, certs.serverKeyPEM, certs.caPEM});
        ASSERT_TRUE(fixture->start(&why)) << why;
        fixture->route("/secure", HttpReply{200, {{"Content-Type", "text/plain"}}, "secret"});
        ::setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1);
        manager.setCompletionQueue(dispatch_queue_create("file.read", DISPATCH_QUEUE_SERIAL));
    }
    // The variable belongs to the whole process; left set, it would still be there for later
    // tests.
    void TearDown() override { ::unsetenv("PHONECLIENT_CA_FILE"); }

    // Imports the identity afresh for every challenge, as the app does.
    HTTPSessionManager::ChallengeBlock importingBlock(std::string passphrase) {
        return [this, passphrase](NSURLSession*, const NSURLAuthenticationChallenge& challenge,
                                  Ref<NSURLCredential>& credential) {
            // Counted before the method is checked, so a challenge of any kind that reaches the
            // block adds to the total. The test below expects exactly one per request.
            ++challenges;
            if (challenge.authenticationMethod != NSURLAuthenticationMethodClientCertificate)
                return NSURLSessionAuthChallengeDisposition::PerformDefaultHandling;
            std::vector<SecImportItem> items;
            JsonValue options = JsonValue::object();
            options[kSecImportExportPassphrase] = passphrase;
            // A wrong passphrase makes the import fail here, and cancelling the challenge ends the
            // request with NSURLErrorCancelled.
            if (SecPKCS12Import(NSData(certs.clientPKCS12), options, items) != errSecSuccess ||
                items.empty())
                return NSURLSessionAuthChallengeDisposition::CancelAuthenticationChallenge;
            std::vector<SecCertificateRef> chain;
            if (!items[0].chain.empty()) chain.push_back(items[0].chain.front());
            credential = NSURLCredential::credentialWithIdentity(
                items[0].identity, chain, NSURLCredentialPersistence::Permanent);
            return NSURLSessionAuthChallengeDisposition::UseCredential;
        };
    }

    static constexpr const char* kPassphrase = "throwaway-test-pass";
    platform::testing::Harness harness;
    platform::testing::TestCertificates certs;
    // Built in SetUp, since its TLS settings come from certificates that do not exist yet when the
    // members are constructed.
    std::unique_ptr<HttpFixture> fixture;
    HTTPSessionManager manager;
    std::atomic<int> challenges{0};
};

TEST_F(HTTPSessionManagerTLSTest, ChallengeBlockAnswersWithTheClientIdentity) {
    struct Case {
        const char* what;
        bool installBlock;
        const char* passphrase;
        std::optional<int64_t> code;
    } cases[] = {
        {"identity imported", true, kPassphrase, std::nullopt},
        {"wrong passphrase cancels the challenge", true, "wrong", NSURLErrorCancelled},
        {"no block: default handling sends no certificate", false, "",
         NSURLErrorSecureConnectionFailed},
    };
    // The challenges counter is not reset between cases, so the expected total grows: 1, 2, and
    // still 2 after the case without a block.
    int expectedChallenges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Passing nullptr takes away the block that the previous case installed, which brings back
        // default handling.
        manager.setSessionDidReceiveAuthenticationChallengeBlock(
            c.installBlock ? importingBlock(c.passphrase) : nullptr);
        Outcome o;
        manager.GET(fixture->url("/secure"), JsonValue(), {}, o.success(), o.failure());
        ASSERT_TRUE(waitFor([&] { return o.finished(); }));
        EXPECT_EQ(o.error ? std::optional<int64_t>(o.error->code) : std::nullopt, c.code);
        if (!c.code) {
            EXPECT_EQ(o.body, "secret");
        }
        EXPECT_EQ(o.queueLabel, "file.read");
        if (c.installBlock) ++expectedChallenges;
        EXPECT_EQ(challenges.load(), expectedChallenges);
    }
    // Only the first case gets as far as a recorded HTTP request; the other two fail before that.
    EXPECT_EQ(fixture->requests().size(), 1u);
}

TEST_F(HTTPSessionManagerTLSTest, DefaultTrustRefusesAnUnknownServer) {
    EXPECT_EQ(manager.securityPolicy().pinningMode(), kits::SecurityPolicy::SSLPinningMode::None);
    EXPECT_FALSE(manager.securityPolicy().allowInvalidCertificates());
    // Without the test CA the server's certificate chains to nothing trusted,
    // even though the client identity would be accepted.
    ::unsetenv("PHONECLIENT_CA_FILE");
    // The right identity is on offer, so the server's certificate is the only thing left to
    // refuse.
    manager.setSessionDidReceiveAuthenticationChallengeBlock(importingBlock(kPassphrase));
    Outcome o;
    manager.GET(fixture->url("/secure"), JsonValue(), {}, o.success(), o.failure());
    ASSERT_TRUE(waitFor([&] { return o.finished(); }));
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, NSURLErrorServerCertificateUntrusted);
    EXPECT_TRUE(fixture->requests().empty());
}

}  // namespace
