// Transport rules seen from both ends: same-URL cancellation, time-outs,
// the body envelopes and headers as the host recorded them, and the
// mapper's errors on replies the host was told to garble.
#include <algorithm>

#include "Foundation/NSUserDefaults.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "Vessa/Networking/External/VSAExternSiteRequest.h"
#include "Vessa/Networking/Files/KBFileParams.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Mapping/RXResponseMapper.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "Vessa/Networking/Profile/ZVBaseConfigGetReuqest.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

// A GET to the API host whose reply is read as a dictionary: the partner
// session step, the one path the host expects "X-Token" on.
class PartnerSessionGet : public RXDictionayRequest {
    RX_REQUEST_ACTION(PartnerSessionGet, RXDictionayRequest, "/v1/users/vantrelLogin")
};

std::vector<std::string> fieldsOf(const devhost::LogEntry& e) {
    std::vector<std::string> out;
    for (const auto& f : e.body.value("fields", devhost::Json::array())) out.push_back(f);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(HttpE2ETest, NewerGetToTheSameURLCancelsTheOlderOne) {
    // Both replies are held back a little, so the older one is still in
    // flight when the newer one is registered.
    fault("GET", "/api/srvc/v1/loginkeyget", {{"delay_ms", 800}}, -1);
    auto older = alloc<KBLoginkeyRequest>();
    older->zvid = "M000000001";
    auto newer = alloc<KBLoginkeyRequest>();
    newer->zvid = "M000000002";  // the query differs; the URL without it does not
    auto olderOutcome = std::make_shared<Outcome>();
    auto newerOutcome = std::make_shared<Outcome>();
    older->fetch(olderOutcome->completion());
    // The older call has reached the host and its reply is on its way.
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return requestLog("/api/srvc/v1/loginkeyget").size() == 1; }));
    newer->fetch(newerOutcome->completion());

    auto result = await(*newerOutcome);
    ASSERT_TRUE(result);
    auto key = vsa_cast<KBLoginkeyModel>(result->value());
    ASSERT_TRUE(key) << result->description();
    EXPECT_EQ(key->s, "1");
    ASSERT_TRUE(platform::testing::waitFor([&] { return !older->isRunning(); }));
    platform::testing::runUntilIdle();
    EXPECT_EQ(olderOutcome->calls, 0);
    EXPECT_EQ(newerOutcome->calls, 1);
}

TEST_F(HttpE2ETest, DelayedGetTimesOutWithTheConfiguredLimit) {
    RXSessionManager::shared()->setTimeoutInterval(1);
    // Held back well past the limit, and far less than the default 15 s.
    fault("GET", "/api/srvc/v1/loginkeyget", {{"delay_ms", 4000}});
    auto outcome = std::make_shared<Outcome>();
    auto request = alloc<KBLoginkeyRequest>();
    request->zvid = "M000000001";
    request->fetch(outcome->completion());
    auto result = await(*outcome, 8);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->error()) << result->description();
    EXPECT_EQ(result->error()->domain, NSURLErrorDomain);
    EXPECT_EQ(result->error()->code, NSURLErrorTimedOut);
    platform::testing::runUntilIdle();
    EXPECT_EQ(prompter_->titles, std::vector<std::string>{RXTransportAlerts::kTimeoutTitle});
    EXPECT_EQ(tokenFailures_, 0);
    EXPECT_FALSE(RXLogonSingleton::shared()->token());

    // The session stays usable: the next call, not held back, succeeds.
    auto again = std::make_shared<Outcome>();
    alloc<ZVBaseConfigGetReuqest>()->post(nullptr, again->completion());
    auto limits = vsa_cast<ZVBaseConfigGModel>(await(*again)->value());
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->tag_max, "31");
}

// The request body just sent must not keep a stalled reply alive: the
// limit counts from the last byte moved, for POSTs as for GETs.
TEST_F(HttpE2ETest, DelayedPostTimesOutWithTheConfiguredLimit) {
    RXSessionManager::shared()->setTimeoutInterval(1);
    fault("POST", "/api/app/v1/config", {{"delay_ms", 4000}});
    auto outcome = std::make_shared<Outcome>();
    alloc<ZVBaseConfigGetReuqest>()->post(nullptr, outcome->completion());
    auto result = await(*outcome, 8);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->error()) << result->description();
    EXPECT_EQ(result->error()->domain, NSURLErrorDomain);
    EXPECT_EQ(result->error()->code, NSURLErrorTimedOut);
    platform::testing::runUntilIdle();
    EXPECT_EQ(prompter_->titles, std::vector<std::string>{RXTransportAlerts::kTimeoutTitle});
}

TEST_F(HttpE2ETest, BodiesFollowTheEnvelopeRulesOnTheWire) {
    const std::string token = hostSession("10000001");
    RXLogonSingleton::shared()->setToken(token);
    struct Case {
        const char* name;
        std::function<void(RXCompletion)> send;
        const char* path;
        const char* kind;
        std::vector<std::string> fields;
        const char* p;  // "p" of the envelope, when sent
    };
    const Case cases[] = {
        {"post without parameters",
         [](RXCompletion c) { alloc<ZVBaseConfigGetReuqest>()->post(nullptr, std::move(c)); },
         "/api/app/v1/config",
         "wrapped",
         {},
         nullptr},
        {"post wraps parameters in d",
         [](RXCompletion c) {
             alloc<KBAccountGetReuqest>()->post({{"a", "1"}, {"b", 2}}, std::move(c));
         },
         "/api/srvc/v1/accountGet",
         "wrapped",
         {"a", "b"},
         nullptr},
        {"post keeps a body that holds d",
         [](RXCompletion c) {
             alloc<KBAccountGetReuqest>()->post(
                 {{"p", "accountGet"}, {"d", {{"x", "1"}}}, {"r", "rid-7"}}, std::move(c));
         },
         "/api/srvc/v1/accountGet",
         "wrapped",
         {"x"},
         "accountGet"},
        {"postNoD sends the dictionary itself",
         [](RXCompletion c) {
             alloc<KBSortFileRequest>()->postNoD(
                 KBFileParams::stickers({}, "10000001", 1767225600000.0), std::move(c));
         },
         "/api/file/v2/sort",
         "unwrapped",
         {"file_keys", "owner", "r", "type", "v"},
         nullptr},
        {"fetch sends its fields as the query",
         [](RXCompletion c) {
             auto r = alloc<KBLoginkeyRequest>();
             r->zvid = "M000000001";
             r->fetch(std::move(c));
         },
         "/api/srvc/v1/loginkeyget",
         "query",
         {"zvid"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = requestLog(c.path).size();
        auto outcome = std::make_shared<Outcome>();
        c.send(outcome->completion());
        auto result = await(*outcome);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->error()) << result->description();
        auto log = requestLog(c.path);
        ASSERT_EQ(log.size(), before + 1);
        const auto& e = log.back();
        EXPECT_EQ(e.status, 200);
        EXPECT_EQ(e.body.value("kind", ""), c.kind);
        EXPECT_EQ(fieldsOf(e), c.fields);
        if (c.p) {
            EXPECT_EQ(e.body.value("p", ""), c.p);
        }
        EXPECT_EQ(e.random, kRandom);
        EXPECT_EQ(e.authPrefix, token.substr(0, 6) + "…");
        EXPECT_FALSE(e.xToken);
        EXPECT_TRUE(e.contentDisposition.empty());
        if (std::string(c.kind) != "query") {
            EXPECT_EQ(e.contentType, "application/json");
        }
    }
    // The "r" of a body that holds "d" comes back in the reply.
    auto echo = std::make_shared<Outcome>();
    alloc<KBAccountGetReuqest>()->post({{"d", JsonValue::object()}, {"r", "rid-8"}},
                                       echo->completion());
    auto me = vsa_cast<KBAccountGetModel>(await(*echo)->value());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->r, "rid-8");
    EXPECT_TRUE(violations().empty()) << violations().front();
}

TEST_F(HttpE2ETest, OneShotXTokenGoesWithTheNextGetToTheApiHostOnly) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("partner-one-shot", RXAccountTokenDefaultsKey);

    // A POST leaves it alone.
    auto post = std::make_shared<Outcome>();
    alloc<ZVBaseConfigGetReuqest>()->post(nullptr, post->completion());
    ASSERT_TRUE(await(*post));
    EXPECT_EQ(defaults->stringForKey(RXAccountTokenDefaultsKey), "partner-one-shot");

    // A GET to another host (the same server under another name) neither
    // gets it nor uses it up.
    auto foreign = VSAExternSiteRequest::initWithURL(
        "http://localhost:" + std::to_string(server_->port()) + "/v1/users/vantrelLogin",
        JsonValue::object());
    std::atomic<int> foreignCalls{0};
    foreign->fetchApiURL(foreign->siteURL,
                         [&](const Ref<VSAResult>&, const std::string&) { ++foreignCalls; });
    ASSERT_TRUE(platform::testing::waitFor([&] { return foreignCalls > 0; }));
    EXPECT_EQ(defaults->stringForKey(RXAccountTokenDefaultsKey), "partner-one-shot");

    // The next GET to the API host takes it; the one after goes without.
    for (int i = 0; i < 2; ++i) {
        auto get = std::make_shared<Outcome>();
        alloc<PartnerSessionGet>()->fetch(get->completion());
        ASSERT_TRUE(await(*get));
    }
    EXPECT_EQ(defaults->stringForKey(RXAccountTokenDefaultsKey), "");

    auto log = requestLog("/v1/users/vantrelLogin");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[0].xToken);  // the other host name
    EXPECT_TRUE(log[1].xToken);
    EXPECT_FALSE(log[2].xToken);
    auto config = requestLog("/api/app/v1/config");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_FALSE(config[0].xToken);
    for (const auto& v : violations()) EXPECT_EQ(v.find("X-Token"), std::string::npos) << v;
    for (const auto& t : logTexts()) EXPECT_EQ(t.find("partner-one-shot"), std::string::npos) << t;
}

TEST_F(HttpE2ETest, UnmappableRepliesFailWithTheMapperCodeAndTheRawText) {
    struct Case {
        const char* name;
        devhost::Json action;
        int64_t code;
        std::optional<int64_t> underlyingCode;  // of the record mapping, domain RXJSONModel
    };
    const Case cases[] = {
        {"no \"m\"",
         {{"reply", {{"s", "1"}, {"d", {{"tag_max", "5"}}}}}},
         RXJSONResponseMapperCreateFailed,
         RXJSONModelErrorMissingKey},
        {"a field that cannot become text",
         {{"reply", {{"s", "1"}, {"m", "ok"}, {"d", {{"tag_max", {{"x", 1}}}}}}}},
         RXJSONResponseMapperCreateFailed,
         RXJSONModelErrorTypeMismatch},
        {"not JSON",
         {{"raw_body", "<html>busy</html>"}, {"content_type", "text/html"}},
         RXJSONResponseMapperInvalidJSON,
         std::nullopt},
        {"JSON but not an object",
         {{"raw_body", "[1,2,3]"}},
         RXJSONResponseMapperInvalidJSON,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fault("POST", "/api/app/v1/config", c.action);
        auto outcome = std::make_shared<Outcome>();
        alloc<ZVBaseConfigGetReuqest>()->post(nullptr, outcome->completion());
        auto result = await(*outcome);
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->error());
        const NSError& error = *result->error();
        EXPECT_EQ(error.domain, RXJSONResponseMapperDomain);
        EXPECT_EQ(error.code, c.code);
        // What the host sent, byte for byte, is in "raw" and rides along as
        // the value.
        const std::string sent =
            c.action.contains("raw_body") ? c.action["raw_body"].get<std::string>() : std::string();
        ASSERT_TRUE(error.userInfo.contains("raw"));
        const std::string raw = error.userInfo["raw"].get<std::string>();
        if (!sent.empty()) {
            EXPECT_EQ(raw, sent);
        } else {
            EXPECT_EQ(devhost::Json::parse(raw), c.action["reply"]);
        }
        auto* value = vsa_cast<std::string>(result->value());
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, raw);
        // The reply text stays out of the logs; the failure is there by path.
        for (const auto& t : logTexts()) EXPECT_EQ(t.find(raw), std::string::npos) << t;
        if (c.underlyingCode) {
            ASSERT_TRUE(error.underlying);
            EXPECT_EQ(error.underlying->domain, RXJSONModelErrorDomain);
            EXPECT_EQ(error.underlying->code, *c.underlyingCode);
        }
        EXPECT_EQ(tokenFailures_, 0);
    }
}

}  // namespace
}  // namespace e2e
