/*
 * Runs the request base class against a local server and checks what goes out, what comes back,
 * and how requests end. It covers JSON posts, form posts, GETs and uploads through small request
 * classes from the test kit. The shared state that matters is the logon token, the stored X-Token
 * in the user defaults, and the list of running GETs by URL, so table tests set that state before
 * each case or carry it on in a fixed order. Tests that expect no completion let the main loop go
 * idle first, so a late call would still be counted.
 */
#include <gtest/gtest.h>

#include <map>

#include "Foundation/NSUserDefaults.h"
#include "Kits/HTTPClient/MultipartFormData.h"
#include "Vessa/Networking/Mapping/RXResponseMapper.h"
#include "Vessa/Networking/Requests/RXRequestManager.h"
#include "Vessa/Networking/Requests/RXRequestTestKit.h"
#include "Vessa/Networking/Session/KBLoginModel.h"

using namespace rxtest;
using platform::testing::HttpRecordedRequest;
using platform::testing::HttpReply;

namespace {

class RXRequestBaseTest : public ServerTest {};

// Gives null for a missing result and for one whose value is not a reply record, such as the raw
// text beside a mapping error.
Ref<RXJSONResponse> record(const Ref<VSAResult>& r) {
    if (!r) return nullptr;
    const auto* object = std::any_cast<Ref<NSObject>>(&r->value());
    return object ? std::dynamic_pointer_cast<RXJSONResponse>(*object) : nullptr;
}

TEST_F(RXRequestBaseTest, PostFormsSendTheirEnvelopesAndCommonHeaders) {
    server.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"ok"})"));
    struct Case {
        const char* what;
        // Chooses postNoD, which sends the parameters without putting them under d.
        bool noD;
        JsonValue params;
        std::string body;
        bool signedIn;
    };
    // Bodies are compared as exact text, so key order counts. Parameters that bring their own p, d
    // and r go out as they stand and are not wrapped a second time. Each bad byte is replaced
    // separately, so the two bytes c0 af give two replacement characters, and object keys are
    // treated like values.
    const Case cases[] = {
        {"no parameters", false, nullptr, R"({"d":{}})", true},
        {"empty", false, JsonValue::object(), R"({"d":{}})", true},
        {"wrapped", false, {{"a", "1"}}, R"({"d":{"a":"1"}})", false},
        {"own envelope",
         false,
         {{"p", "msgSend"}, {"d", {{"a", "1"}}}, {"r", "9"}},
         R"({"p":"msgSend","d":{"a":"1"},"r":"9"})",
         true},
        {"postNoD", true, {{"a", "1"}}, R"({"a":"1"})", true},
        {"unicode", false, {{"text", "你好"}}, R"({"d":{"text":"你好"}})", true},
        // Bytes that are not UTF-8 go out as U+FFFD rather than failing the call.
        {"invalid UTF-8",
         false,
         {{"text", "a\xff\xc3"}},
         "{\"d\":{\"text\":\"a\uFFFD\uFFFD\"}}",
         true},
        {"postNoD invalid UTF-8",
         true,
         {{"k\xfe", {"\xc0\xaf"}}},
         "{\"k\uFFFD\":[\"\uFFFD\uFFFD\"]}",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every round, because the token is shared and would otherwise carry over. The
        // signed-out case must clear the token of the case before it.
        RXLogonSingleton::shared()->setToken(c.signedIn ? std::optional<std::string>(kToken)
                                                        : std::nullopt);
        // The server keeps its record across cases, so each case checks for one more than before:
        // the third starts at 2 and must end at 3.
        size_t before = seen("/api/srvc/v2/testPost").size();
        Outcome o;
        auto request = alloc<PostRequest>();
        if (c.noD) {
            request->postNoD(c.params, o.completion());
        } else {
            request->post(c.params, o.completion());
        }
        request.reset();  // the send keeps the request alive until it is handled
        ASSERT_TRUE(wait(o));
        auto got = seen("/api/srvc/v2/testPost");
        ASSERT_EQ(got.size(), before + 1);
        const HttpRecordedRequest& r = got.back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("random"), kRandom);
        // A header that was not sent reads as empty text, which is what the signed-out case
        // expects.
        EXPECT_EQ(r.header("pAuthorization"), c.signedIn ? kToken : "");
        EXPECT_EQ(r.header("X-Token"), "");
    }
}

// All four replies come with status 200, so the two errors arise in mapping the body and not in
// the transport.
TEST_F(RXRequestBaseTest, RepliesReachTheCompletionOnMainAsMappedResults) {
    struct Case {
        const char* what;
        std::string reply;
        std::optional<std::string> s;  // set when the value is a record
        std::optional<std::string> m;
        std::optional<int64_t> errorCode;  // RXJSONResponseMapper code
    };
    const Case cases[] = {
        {"success", R"({"s":"1","m":"ok","t":"1700000000000"})", "1", "ok", std::nullopt},
        {"refusal keeps m", R"({"s":"0","m":"noFriend"})", "0", "noFriend", std::nullopt},
        {"missing m", R"({"s":"1"})", std::nullopt, std::nullopt, RXJSONResponseMapperCreateFailed},
        {"not JSON", "<html>oops</html>", std::nullopt, std::nullopt,
         RXJSONResponseMapperInvalidJSON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Routing the same path again replaces the reply of the previous case.
        server.route("/api/srvc/v2/testPost", json(c.reply));
        Outcome o;
        alloc<PostRequest>()->post({{"a", "1"}}, o.completion());
        ASSERT_TRUE(wait(o));
        // The wait ends on the first call, so the count is checked to catch a completion that ran
        // twice.
        EXPECT_EQ(o.calls, 1);
        EXPECT_TRUE(o.onMain);
        ASSERT_TRUE(o.result);
        ASSERT_TRUE(o.result->responseUrl());
        EXPECT_EQ(o.result->responseUrl()->statusCode, 200);
        if (c.errorCode) {
            ASSERT_TRUE(o.result->error());
            EXPECT_EQ(o.result->error()->domain, RXJSONResponseMapperDomain);
            EXPECT_EQ(o.result->error()->code, *c.errorCode);
            // The error carries the full reply text, so a caller can still see what the server
            // sent.
            EXPECT_EQ(o.result->error()->userInfo.value("raw", ""), c.reply);
            // The reply text rides along as the value beside the error.
            ASSERT_TRUE(std::any_cast<std::string>(&o.result->value()));
            EXPECT_EQ(std::any_cast<std::string>(o.result->value()), c.reply);
        } else {
            // A refusal takes this branch too: s is "0" and m holds the server's reason, but no
            // error is set.
            EXPECT_FALSE(o.result->error());
            auto rec = record(o.result);
            ASSERT_TRUE(rec);
            EXPECT_EQ(rec->s, c.s);
            EXPECT_EQ(rec->m, c.m);
        }
    }
}

TEST_F(RXRequestBaseTest, FetchSendsDeclaredFieldsAsQueryAndFormPostsThemAsForm) {
    server.route("/api/srvc/v1/testGet", json(R"({"s":"1","m":"ok"})"));
    server.route("/api/srvc/v1/testForm", json(R"({"s":"1","m":"ok"})"));
    auto get = alloc<GetRequest>();
    // The space and the ampersand would break the query if sent raw. They must go out as %20 and
    // %26, giving u%201%26x.
    get->uid = "u 1&x";  // page stays unset, so it is not sent
    Outcome g;
    get->fetch(g.completion());
    ASSERT_TRUE(wait(g));
    ASSERT_TRUE(record(g.result));
    auto gets = seen("/api/srvc/v1/testGet");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    // The whole target is compared, so an unset page showing up as an empty parameter would fail
    // here.
    EXPECT_EQ(gets[0].target, "/api/srvc/v1/testGet?uid=u%201%26x");
    EXPECT_EQ(gets[0].header("random"), kRandom);

    auto form = alloc<FormRequest>();
    form->name = "ab";
    Outcome f;
    form->post(f.completion());
    ASSERT_TRUE(wait(f));
    ASSERT_TRUE(record(f.result));
    auto forms = seen("/api/srvc/v1/testForm");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].method, "POST");
    // The unnamed rest of the form must be absent: only the field that was set is in the body.
    EXPECT_EQ(forms[0].body, "name=ab");
}

TEST_F(RXRequestBaseTest, NewerFetchToTheSameURLCancelsTheOlderOne) {
    std::atomic<int> served{0};
    server.route("/api/srvc/v1/testGet", [&](const HttpRecordedRequest&) {
        HttpReply r = json(R"({"s":"1","m":"second"})");
        // fetch_add returns the old count, so only the first request sees 0 and is left hanging.
        // The second is answered normally.
        if (served.fetch_add(1) == 0) r.delivery = HttpReply::Delivery::Stall;
        return r;
    });
    // Started before the sends, because the warning is written while the second fetch replaces the
    // first.
    kits::testing::LogCapture logs;
    Outcome first, second;
    alloc<GetRequest>()->fetch(first.completion());
    // The second fetch may only start once the first has reached the server, otherwise there might
    // be nothing in flight to cancel.
    ASSERT_TRUE(platform::testing::waitFor([&] { return served.load() == 1; }));
    alloc<GetRequest>()->fetch(second.completion());
    ASSERT_TRUE(wait(second));
    ASSERT_TRUE(record(second.result));
    EXPECT_EQ(record(second.result)->m, "second");
    // Gives a late completion of the cancelled request the chance to run before its count is
    // checked.
    platform::testing::runUntilIdle();
    // A cancelled request ends silently: its completion is not called, not even with an error.
    EXPECT_EQ(first.calls, 0);
    bool logged = false;
    for (const auto& t : logs.texts(kits::LogFlag::Warning)) {
        if (t.find("cancel previous request.") != std::string::npos) logged = true;
    }
    EXPECT_TRUE(logged);

    // JSON posts to one path never cancel each other.
    server.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"ok"})"));
    Outcome a, b;
    alloc<PostRequest>()->post(nullptr, a.completion());
    alloc<PostRequest>()->post(nullptr, b.completion());
    // Both must finish, which shows that the replacing of older requests seen above does not apply
    // to these posts.
    ASSERT_TRUE(platform::testing::waitFor([&] { return a.calls == 1 && b.calls == 1; }));
}

// A cancelled request that dies must not take the newer request's registry
// entry with it: a third GET still has to cancel the second one.
TEST_F(RXRequestBaseTest, ADyingOlderRequestLeavesTheNewerOneCancellable) {
    std::atomic<int> served{0};
    server.route("/api/srvc/v1/testGet", [&](const HttpRecordedRequest&) {
        HttpReply r = json(R"({"s":"1","m":"third"})");
        // The first two requests see 0 and 1 and hang, and the third sees 2 and is answered.
        if (served.fetch_add(1) < 2) r.delivery = HttpReply::Delivery::Stall;
        return r;
    });
    Outcome first, second, third;
    auto firstRequest = alloc<GetRequest>();
    // A weak reference shows when the request is destroyed without keeping it alive.
    Weak<GetRequest> firstAlive = firstRequest;
    firstRequest->fetch(first.completion());
    // From here on only the running send holds the first request, so cancelling it lets it die.
    firstRequest.reset();
    ASSERT_TRUE(platform::testing::waitFor([&] { return served.load() == 1; }));
    // Held until the end of the test, so that isRunning can still be asked after the third fetch
    // has cancelled it.
    auto secondRequest = alloc<GetRequest>();
    secondRequest->fetch(second.completion());
    ASSERT_TRUE(platform::testing::waitFor([&] { return served.load() == 2; }));
    // The first request is cancelled, handled and destroyed.
    ASSERT_TRUE(platform::testing::waitFor([&] { return firstAlive.expired(); }));
    // Starts only after the first request is gone. Had its destruction removed the entry for this
    // URL, the third fetch would find nothing to cancel and the second would keep running.
    alloc<GetRequest>()->fetch(third.completion());
    ASSERT_TRUE(wait(third));
    // The server does not answer the second request, so it can stop only by being cancelled.
    EXPECT_TRUE(platform::testing::waitFor([&] { return !secondRequest->isRunning(); }, 5));
    platform::testing::runUntilIdle();
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(third.calls, 1);
}

TEST_F(RXRequestBaseTest, TokenFailureClearsTheTokenAndPostsTheNoticeOnce) {
    enum class Form { Get, FormPost, JsonPost, Upload };
    struct Case {
        const char* what;
        Form form;
        int status;
        std::string body;
        bool tokenFailure;
    };
    // The same reply is judged by the kind of request. A 404 with this text ends the session for a
    // GET but not for a JSON post, and a 500 does so for a form post but not for an upload. A 401
    // does so for both kinds tried here.
    const Case cases[] = {
        {"GET 401", Form::Get, 401, R"({"s":"0","m":"no"})", true},
        {"GET 404 with 404 text", Form::Get, 404, "404 page not found", true},
        {"form 500", Form::FormPost, 500, "oops", true},
        {"JSON 401", Form::JsonPost, 401, R"({"s":"0","m":"no"})", true},
        {"JSON 404 text", Form::JsonPost, 404, "404 page not found", false},
        {"upload 500", Form::Upload, 500, "oops", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Signs in again for every case, since a token failure in the case before has emptied the
        // token.
        signIn();
        // Passes a login model with the same token, so that the stored copy checked below also has
        // something to lose.
        RXLogonSingleton::shared()->updataByModel([] {
            auto m = alloc<KBLoginModel>();
            m->token = std::string(kToken);
            return m;
        }());
        HttpReply reply = json(c.body, c.status);
        // Replaces the JSON header, so even the JSON bodies arrive labelled as plain text.
        reply.headers = {{"Content-Type", "text/plain"}};
        // All four paths get the failing reply, so the switch below only has to pick the kind of
        // request.
        for (auto path : {"/api/srvc/v1/testGet", "/api/srvc/v1/testForm", "/api/srvc/v2/testPost",
                          "/api/file/v2/put"}) {
            server.route(path, reply);
        }
        // Created anew for each case, so the notices of one case are not counted in the next.
        NoticeCounter notices;
        Outcome o;
        switch (c.form) {
            case Form::Get:
                alloc<GetRequest>()->fetch(o.completion());
                break;
            case Form::FormPost:
                alloc<FormRequest>()->post(o.completion());
                break;
            case Form::JsonPost:
                alloc<PostRequest>()->post({{"a", "1"}}, o.completion());
                break;
            case Form::Upload:
                alloc<UploadRequest>()->upload(NSData::fromString("img"), {{"type", "message"}},
                                               o.completion());
                break;
        }
        ASSERT_TRUE(wait(o));
        // Lets a second notice arrive, if there is one, before the count is compared with 1.
        platform::testing::runUntilIdle();
        ASSERT_TRUE(o.result && o.result->error());
        // The caller sees the same error code in every case. Only the notice and the tokens tell a
        // token failure apart.
        EXPECT_EQ(o.result->error()->code, NSURLErrorBadServerResponse);
        EXPECT_EQ(notices.count(), c.tokenFailure ? 1 : 0);
        // The fallback text separates a token that is absent from one that was emptied: after a
        // token failure the value must be present and empty.
        EXPECT_EQ(RXLogonSingleton::shared()->token().value_or("?"), c.tokenFailure ? "" : kToken);
        // The stored copy must follow the one in memory, or the old token would be back after the
        // next load.
        EXPECT_EQ(storedToken().value_or("?"), c.tokenFailure ? "" : kToken);
    }
}

TEST_F(RXRequestBaseTest, XTokenGoesOnceWithAGetToTheAPIHostOnly) {
    server.route("/api/srvc/v1/testGet", json(R"({"s":"1","m":"ok"})"));
    server.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"ok"})"));
    server.route("/v1/other", json(R"(plain)"));
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Sends one request of the given kind, waits for it, and returns the X-Token header the server
    // saw. Kind 0 is a GET to the API host, 1 a JSON post and 2 a GET under another host name.
    auto send = [&](int kind) {
        Outcome o;
        if (kind == 0) alloc<GetRequest>()->fetch(o.completion());
        if (kind == 1) alloc<PostRequest>()->post(nullptr, o.completion());
        if (kind == 2) {
            // The same server under another name: not the API host.
            auto other = alloc<OtherHostGet>();
            other->otherHost = "http://localhost:" + std::to_string(server.port());
            other->fetch(o.completion());
        }
        EXPECT_TRUE(wait(o));
        // The wait above has finished, so the last recorded request is the one just sent.
        return server.requests().back().header("X-Token");
    };
    struct Step {
        const char* what;
        std::optional<std::string> stored;  // set before the send, nullopt: leave
        int kind;
        std::string sent;
        std::string storedAfter;
    };
    // The order matters, because the stored value carries over from step to step. The first step
    // stores it, the post and the other host must leave it alone, the first GET to the API host
    // uses it up, and the next one finds nothing.
    const Step steps[] = {
        {"POST never carries it", "xt-1", 1, "", "xt-1"},
        {"other host never carries it", std::nullopt, 2, "", "xt-1"},
        {"GET to the API host takes it", std::nullopt, 0, "xt-1", ""},
        {"the next GET has none", std::nullopt, 0, "", ""},
        {"empty text is neither sent nor removed", "", 0, "", ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Steps without a value leave the defaults as the previous step left them.
        if (s.stored) defaults->setObject(JsonValue(*s.stored), RXAccountTokenDefaultsKey);
        EXPECT_EQ(send(s.kind), s.sent);
        EXPECT_EQ(defaults->stringForKey(RXAccountTokenDefaultsKey), s.storedAfter);
    }
}

TEST_F(RXRequestBaseTest, UploadSendsFieldsHeaderPartAndFileAndItsHeadersStayWithIt) {
    server.route("/api/file/v2/put", json(R"({"s":"1","m":"ok"})"));
    server.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"ok"})"));
    signIn();
    struct Case {
        std::string type;
        std::string fileName;
        std::string mime;
    };
    // The type field decides the file name and content type of the file part. Audio gets its own
    // pair, and the other two types share the photo one.
    const Case cases[] = {{"audio", "blob.mp3", "audio/mpeg"},
                          {"message", "photo.jpg", "image/jpg"},
                          {"user_avatar", "photo.jpg", "image/jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Outcome o;
        // The first two bytes are not valid UTF-8, so any treatment of the file as text would
        // change it. The comparison at the end of the loop would then fail.
        alloc<UploadRequest>()->upload(NSData::fromString("\xff\xd8 bytes"),
                                       {{"type", c.type}, {"owner", "u1"}}, o.completion());
        ASSERT_TRUE(wait(o));
        ASSERT_TRUE(record(o.result));
        auto r = server.requests().back();
        EXPECT_EQ(r.path(), "/api/file/v2/put");
        std::string contentType = r.header("Content-Type");
        // A result of 0 from rfind with start 0 means that the text begins with this prefix. The
        // boundary after it varies, so it is not compared.
        EXPECT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u) << contentType;
        // The extra header goes on the request itself as well as into the header part of the body.
        EXPECT_EQ(r.header("Content-Disposition"), "form-data");
        EXPECT_EQ(r.header("pAuthorization"), kToken);
        auto parts = platform::testing::splitMultipart(r.body, contentType);
        // Two form fields, one part made of headers, and the file make four. The indexing below
        // depends on this count.
        ASSERT_EQ(parts.size(), 4u);
        // The fields first (their order is the encoder's), then the builder's two parts.
        std::map<std::string, std::string> fields = {{parts[0].name(), parts[0].body},
                                                     {parts[1].name(), parts[1].body}};
        // Collected into a map, so either order of the two fields passes.
        EXPECT_EQ(fields, (std::map<std::string, std::string>{{"type", c.type}, {"owner", "u1"}}));
        // The merged headers as a part of their own, with an empty body.
        EXPECT_EQ(parts[2].header("pAuthorization"), kToken);
        EXPECT_EQ(parts[2].header("random"), kRandom);
        EXPECT_EQ(parts[2].header("Content-Disposition"), "form-data");
        EXPECT_EQ(parts[2].body, "");
        EXPECT_EQ(parts[3].name(), "file");
        EXPECT_EQ(parts[3].fileName(), c.fileName);
        EXPECT_EQ(parts[3].header("Content-Type"), c.mime);
        EXPECT_EQ(parts[3].body, "\xff\xd8 bytes");
    }
    // A later request, signed out, carries none of the upload's headers.
    RXLogonSingleton::shared()->setToken(std::nullopt);
    Outcome o;
    alloc<PostRequest>()->post(nullptr, o.completion());
    // Follows three uploads on the same shared state, so a header that leaked into the common set
    // would show up in this request.
    ASSERT_TRUE(wait(o));
    auto r = server.requests().back();
    EXPECT_EQ(r.header("Content-Disposition"), "");
    EXPECT_EQ(r.header("pAuthorization"), "");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
}

// Plants marked secrets in each place a log line might take text from: the logon token, the stored
// X-Token, the posted parameters and the reply bodies. It then searches every captured message for
// the marker.
TEST_F(RXRequestBaseTest, NoSecretReachesAnyLogLine) {
    kits::testing::LogCapture logs;
    signIn();
    NSUserDefaults::standardUserDefaults()->setObject(JsonValue("xt-SECRET-55"),
                                                      RXAccountTokenDefaultsKey);
    // The error status takes this reply through the failure path, with the marker in its message.
    server.route("/api/srvc/v1/testGet", json(R"({"s":"0","m":"tok-SECRET-7f3a"})", 500));
    // The reply has no m, so mapping fails and produces an error that carries the raw text.
    // Logging that error in full would leak the marker.
    server.route("/api/srvc/v2/testPost",
                 json(R"({"s":"-3","d":"tok-SECRET-7f3a","x":"no m field"})"));
    server.route("/api/srvc/v1/testForm", json(R"({"s":"1","m":"ok","d":{}})"));
    Outcome a, b, c;
    alloc<GetRequest>()->fetch(a.completion());
    alloc<PostRequest>()->post({{"password", "tok-SECRET-7f3a"}}, b.completion());
    alloc<FormRequest>()->post(c.completion());
    // All three must have completed, so that the lines logged while handling the replies are among
    // those searched.
    ASSERT_TRUE(platform::testing::waitFor([&] { return a.calls && b.calls && c.calls; }));
    platform::testing::runUntilIdle();
    auto messages = logs.messages();
    // Without this check the loop below would also pass if nothing had been captured at all.
    EXPECT_FALSE(messages.empty());
    for (const auto& m : messages) {
        EXPECT_EQ(m.text.find("SECRET"), std::string::npos) << m.text;
        // The random header value must stay out of the logs too. It does not contain the marker,
        // so it is searched for on its own.
        EXPECT_EQ(m.text.find(kRandom), std::string::npos) << m.text;
    }
}

TEST_F(RXRequestBaseTest, OwnerListsCancelTheirRequestsWhenTheOwnerGoes) {
    std::atomic<int> served{0};
    server.route("/api/srvc/v1/testGet", [&](const HttpRecordedRequest&) {
        // Counts the requests that have arrived. Both handlers leave their reply hanging, so the
        // requests are still running when the owner goes.
        served.fetch_add(1);
        HttpReply r = json(R"({"s":"1","m":"ok"})");
        r.delivery = HttpReply::Delivery::Stall;
        return r;
    });
    server.route("/api/srvc/v1/testForm", [&](const HttpRecordedRequest&) {
        served.fetch_add(1);
        HttpReply r = json(R"({"s":"1","m":"ok"})");
        r.delivery = HttpReply::Delivery::Stall;
        return r;
    });
    server.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"ok"})"));
    auto owner = alloc<NSObject>();
    Outcome a, b;
    auto get = alloc<GetRequest>();
    get->attach(owner);
    get->attach(owner);  // listed once
    // Attaching the same request to the same owner twice must not give it two entries.
    EXPECT_EQ(wp_requestManager(*owner)->requests().size(), 1u);
    get->fetch(a.completion());
    // Uses another path than the GET, so neither request replaces the other and only the owner can
    // cancel them.
    auto form = alloc<FormRequest>();
    form->attach(owner);
    form->post(b.completion());
    // Both requests must have reached the server before the owner is released, so that the test
    // cancels running requests and not ones still waiting to start.
    ASSERT_TRUE(platform::testing::waitFor([&] { return served.load() == 2; }));
    // The test gives up its own references first, leaving the owner's release as the only event
    // that can end the requests.
    get.reset();
    form.reset();
    owner.reset();  // its manager cancels both
    platform::testing::runUntilIdle();
    // As with a replaced GET, cancelling through the owner does not call the completion.
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 0);

    // A request handled normally leaves its owner's list; deattach without
    // an owner does nothing.
    auto owner2 = alloc<NSObject>();
    auto post = alloc<PostRequest>();
    // Called before attach on purpose, to cover a request that has no owner yet.
    post->deattach();
    post->attach(owner2);
    server.route("/api/file/v2/put", json(R"({"s":"1","m":"ok"})"));
    Outcome c;
    post->upload(NSData::fromString("x"), {{"type", "message"}}, c.completion());
    ASSERT_TRUE(wait(c));
    // Checked right after the wait, without letting the loop go idle, so the request must have
    // left the list by the time its completion has run.
    EXPECT_TRUE(wp_requestManager(*owner2)->requests().empty());
}

}  // namespace
