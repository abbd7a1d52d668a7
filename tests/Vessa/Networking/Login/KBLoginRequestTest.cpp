/*
 * Walks through the two-step login and checks what it leaves behind. The first request fetches a
 * key for the account, the key and password are hashed into the parameters, and the second request
 * posts them. A successful reply stores its token in the shared session, which the test compares
 * for each reply, along with the request bodies and the captured log. A separate test ties the
 * request's class digests to the digest helpers.
 */
#include <gtest/gtest.h>

#include "Kits/Logging/LogCapture.h"
#include "Vessa/Networking/Profile/ApiServerFixture.h"
#include "Vessa/Networking/Login/KBLoginkeyRequest.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"

namespace {

using apitest::ApiServerTest;
using apitest::jsonReply;
using apitest::Outcome;

class KBLoginRequestTest : public ApiServerTest {};

TEST_F(KBLoginRequestTest, KeyStepThenLoginWithTheDigest) {
    const std::string key = "5f2b1c0e9a8d7c6b5a4f3e2d1c0b9a88";
    server.route("/api/srvc/v1/loginkeyget",
                 jsonReply(R"({"s":"1","m":"ok","d":{"key":")" + key + R"("}})"));
    struct Case {
        std::string reply;
        std::optional<std::string> sessionToken;
    };
    // A token is kept when s is "1" and the token is not empty; either condition failing leaves
    // the session without one.
    const Case cases[] = {
        {R"({"s":"1","m":"ok","d":{"token":"tok-NEW-1"}})", "tok-NEW-1"},
        // A refusal that carries a token does not sign in.
        {R"({"s":"0","m":"账号或密码错误","d":{"token":"tok-NOT"}})", std::nullopt},
        {R"({"s":"1","m":"ok","d":{"token":""}})", std::nullopt},
    };
    for (const auto& c : cases) {
        // The session is shared between rows, so the token from the first row would otherwise
        // still be there when the refused logins are checked.
        RXLogonSingleton::shared()->setToken(std::nullopt);
        kits::testing::LogCapture logs;

        auto keyRequest = alloc<KBLoginkeyRequest>();
        keyRequest->zvid = "zv01";
        Outcome keyStep;
        keyRequest->fetch(keyStep.completion());
        ASSERT_TRUE(wait(keyStep));
        auto keyModel = keyStep.record<KBLoginkeyModel>();
        ASSERT_NE(keyModel, nullptr);
        // This check must stop the test on a missing key, because the key is dereferenced below to
        // build the hash.
        ASSERT_EQ(keyModel->key, key);

        auto params = alloc<KBLoginParams>();
        params->zvid = "zv01";
        params->key = keyModel->key;
        params->hash = KBLoginRequest::hashForLoginKey(*keyModel->key, "pa55", "zv01");
        server.route(KBLoginPath, jsonReply(c.reply));
        Outcome login;
        // post() wraps the dictionary in an outer d, as the expected body below shows.
        alloc<KBLoginRequest>()->post(params->toDictionary(), login.completion());
        ASSERT_TRUE(wait(login));
        auto reply = login.record<KBLoginModel>();
        ASSERT_NE(reply, nullptr) << c.reply;
        EXPECT_EQ(RXLogonSingleton::shared()->token(), c.sessionToken) << c.reply;

        auto keySent = seen("/api/srvc/v1/loginkeyget");
        ASSERT_FALSE(keySent.empty());
        EXPECT_EQ(keySent.back().method, "GET");
        EXPECT_EQ(keySent.back().target, "/api/srvc/v1/loginkeyget?zvid=zv01");
        auto sent = seen(KBLoginPath);
        ASSERT_FALSE(sent.empty());
        // md5(md5("ZV01" + "pa55") + key), computed apart from the code.
        const std::string inner = KBLoginDigest::pwdMD5("pa55", "ZV01");
        // pwdMD5 puts its second argument first. The inner call therefore hashes "ZV01pa55", and
        // this one hashes that hex text followed by the key.
        EXPECT_EQ(params->hash, KBLoginDigest::pwdMD5(key, inner));
        EXPECT_EQ(sent.back().body, R"({"d":{"zvid":"zv01","key":")" + key + R"(","hash":")" +
                                        *params->hash + R"("}})");

        // Neither the password, its digest nor a token reaches the log.
        for (const auto& message : logs.messages()) {
            EXPECT_EQ(message.text.find("pa55"), std::string::npos) << message.text;
            EXPECT_EQ(message.text.find(*params->hash), std::string::npos) << message.text;
            // The tokens in all three replies start with "tok-", so a single search covers them,
            // including the refused one.
            EXPECT_EQ(message.text.find("tok-"), std::string::npos) << message.text;
        }
    }
}

TEST_F(KBLoginRequestTest, ClassDigestsMatchTheDigestHelpers) {
    EXPECT_EQ(KBLoginRequest::hashForLoginKey("k", "p", "z"),
              KBLoginDigest::hashForLoginKey("k", "p", "z"));
    EXPECT_EQ(KBLoginRequest::pwdMD5("p", "k"), KBLoginDigest::pwdMD5("p", "k"));
    // The differing case of the account also shows that it is lower-cased before hashing.
    EXPECT_EQ(KBLoginRequest::accAcountPwdMd5("Amy", "p"),
              KBLoginDigest::accAcountPwdMd5("amy", "p"));
    EXPECT_EQ(KBLoginRequest::pwdMD5("", ""), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
