// Signing in, the profile and limits, refusals and token failures, through
// the real request classes and transport against the local service host.
#include "Foundation/URLSession/NSURLError.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "Vessa/Networking/Login/KBLoginTypeRequest.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "Vessa/Networking/Profile/ZVBaseConfigGetReuqest.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "devhost/Util.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

bool anyContains(const std::vector<std::string>& texts, const std::string& needle) {
    for (const auto& t : texts)
        if (t.find(needle) != std::string::npos) return true;
    return false;
}

// The tenant's name for the login screen's mode label, signed out (the path
// is open): the name comes from "d", the status from the envelope.
TEST_F(HttpE2ETest, LoginTypeNamesTheTenantWithoutASession) {
    server_->withState([](devhost::State& st) { st.settings.tenantName = "翎岚乐汇"; });
    ASSERT_FALSE(RXLogonSingleton::shared()->hasLogin());
    auto outcome = std::make_shared<Outcome>();
    alloc<KBLoginTypeRequest>()->post(JsonValue::object(), outcome->completion());
    auto result = await(*outcome);
    ASSERT_TRUE(result);
    auto model = vsa_cast<KBLoginTypeModel>(result->value());
    ASSERT_TRUE(model) << result->description();
    EXPECT_EQ(model->s, "1");
    EXPECT_EQ(model->tenantName, "翎岚乐汇");
    const auto sent = requestLog("/api/srvc/v1/platform/getOpName");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_TRUE(violations().empty());
}

TEST_F(HttpE2ETest, SignInWithDigestThenProfileAndLimitsCarryTheToken) {
    auto login = signIn("M000000001", kPassword);
    ASSERT_TRUE(login);
    ASSERT_FALSE(login->error()) << login->description();
    auto model = vsa_cast<KBLoginModel>(login->value());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->s, "1");
    ASSERT_TRUE(model->token && !model->token->empty());
    const std::string token = *model->token;
    EXPECT_EQ(RXLogonSingleton::shared()->token(), token);
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());

    auto profileOutcome = std::make_shared<Outcome>();
    alloc<KBAccountGetReuqest>()->post(nullptr, profileOutcome->completion());
    auto profile = await(*profileOutcome);
    ASSERT_TRUE(profile);
    auto me = vsa_cast<KBAccountGetModel>(profile->value());
    ASSERT_TRUE(me) << profile->description();
    EXPECT_EQ(me->s, "1");
    EXPECT_EQ(me->user_id, "10000001");
    EXPECT_EQ(me->zv_id, "M000000001");
    EXPECT_EQ(me->user_name, "Alice");
    EXPECT_EQ(me->user_area, "广东/深圳");
    EXPECT_EQ(me->user_sex, "2");
    ASSERT_TRUE(profile->responseUrl());
    EXPECT_EQ(profile->responseUrl()->statusCode, 200);

    auto limitsOutcome = std::make_shared<Outcome>();
    alloc<ZVBaseConfigGetReuqest>()->post(JsonValue::object(), limitsOutcome->completion());
    auto limits = vsa_cast<ZVBaseConfigGModel>(await(*limitsOutcome)->value());
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->tag_max, "31");                                        // the seed's
    EXPECT_EQ(limits->friend_max, "2999");                                   // the seed's
    EXPECT_GT(ZVBaseConfigGModel::limitValue(limits->group_member_max), 0);  // the host default

    // The host saw the session's token and the client's "random" value on
    // the profile call, and the login key step before the login.
    auto account = requestLog("/api/srvc/v1/accountGet");
    ASSERT_EQ(account.size(), 1u);
    EXPECT_EQ(account[0].authPrefix, token.substr(0, 6) + "…");
    EXPECT_EQ(account[0].random, kRandom);
    EXPECT_EQ(account[0].userId, "10000001");
    EXPECT_EQ(account[0].status, 200);
    auto keyStep = requestLog("/api/srvc/v1/loginkeyget");
    ASSERT_EQ(keyStep.size(), 1u);
    EXPECT_EQ(keyStep[0].method, "GET");
    EXPECT_TRUE(violations().empty()) << violations().front();

    // Neither the token nor the password reaches any log.
    auto texts = logTexts();
    EXPECT_FALSE(anyContains(texts, token));
    EXPECT_FALSE(anyContains(texts, kPassword));
    EXPECT_FALSE(anyContains(texts, lastLoginHash_));
    EXPECT_FALSE(anyContains(texts, devhost::md5hex(std::string("M000000001") + kPassword)));
}

TEST_F(HttpE2ETest, RefusedSignInShowsTheServersMessageAndKeepsTheSession) {
    struct Case {
        const char* zvid;
        const char* password;
        const char* message;
    };
    const Case cases[] = {
        {"M000000001", "wrong-password", "账号或密码错误"},
        {"M000000009", kPassword, "账号或密码错误"},   // no such account
        {"M000000004", "e2e-pass-4", "该账号被冻结"},  // frozen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zvid);
        // A token from an earlier session must survive a refused login.
        const std::string earlier = hostSession("10000002");
        RXLogonSingleton::shared()->setToken(earlier);
        auto reply = signIn(c.zvid, c.password);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->error()) << reply->description();
        auto model = vsa_cast<KBLoginModel>(reply->value());
        ASSERT_TRUE(model);
        EXPECT_NE(model->s, "1");
        EXPECT_EQ(model->m, c.message);
        EXPECT_EQ(RXLogonSingleton::shared()->token(), earlier);
    }
    EXPECT_EQ(tokenFailures_, 0);
}

TEST_F(HttpE2ETest, TokenFailurePostsTheNoticeOnceAndClearsTheToken) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        devhost::Json action;  // null: the token is revoked on the host instead
        bool failure;          // a token failure is expected
    };
    const Case cases[] = {
        {"GET with 500", "GET", "/api/srvc/v1/loginkeyget", {{"status", 500}}, true},
        {"POST with 401", "POST", "/api/srvc/v1/accountGet", {{"status", 401}}, true},
        {"POST with a revoked token", "POST", "/api/srvc/v1/accountGet", nullptr, true},
        // A JSON POST whose refusal text begins with "404" is not a token failure.
        {"POST with a 404 text",
         "POST",
         "/api/srvc/v1/accountGet",
         {{"status", 404}, {"body", "404 page not found"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tokenFailures_ = 0;
        // A persisted session, as after a sign-in at an earlier launch.
        const std::string token = hostSession("10000001");
        auto persisted = alloc<KBLoginModel>();
        persisted->token = token;
        RXLogonSingleton::shared()->updataByModel(persisted);
        if (c.action.is_null()) {
            server_->withState([&](devhost::State& st) { st.sessions.at(token).revoked = true; });
        } else {
            fault(c.method, c.path, c.action);
        }
        auto outcome = std::make_shared<Outcome>();
        if (std::string(c.method) == "GET") {
            auto request = alloc<KBLoginkeyRequest>();
            request->zvid = "M000000001";
            request->fetch(outcome->completion());
        } else {
            alloc<KBAccountGetReuqest>()->post(nullptr, outcome->completion());
        }
        auto result = await(*outcome);
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->error());
        EXPECT_EQ(result->error()->domain, NSURLErrorDomain);
        EXPECT_EQ(result->error()->code, NSURLErrorBadServerResponse);
        platform::testing::runUntilIdle();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(tokenFailures_, c.failure ? 1 : 0);
        if (c.failure) {
            EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
            EXPECT_EQ(RXLogonSingleton::shared()->token().value_or(""), "");
            // The dead token is not brought back at the next launch either.
            RXLogonSingleton::shared()->checkOldData();
            EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
        } else {
            EXPECT_EQ(RXLogonSingleton::shared()->token(), token);
        }
    }
    EXPECT_FALSE(anyContains(logTexts(), "404 page not found"));
}

}  // namespace
}  // namespace e2e
