// HTTPS against a host that requires a client certificate: the client's
// identity ("client.p12" of the bundle, opened with the configured
// passphrase) is accepted; without a usable identity the call fails with
// the identity's own error instead of hanging or posing as a cancel.
#include "Foundation/URLSession/NSURLError.h"
#include "Security/SecBase.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "Vessa/Networking/Profile/ZVBaseConfigGetReuqest.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Transport/RXClientIdentity.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

// Replaces the base SetUp, so the plain host is not started first and the certificates exist
// before a test body runs.
class HttpsE2ETest : public HttpE2ETest {
  protected:
    void SetUp() override { startHost(Tls::RequireClientCert); }

    Ref<VSAResult> fetchLimits() {
        auto outcome = std::make_shared<Outcome>();
        alloc<ZVBaseConfigGetReuqest>()->post(nullptr, outcome->completion());
        return await(*outcome);
    }
};

TEST_F(HttpsE2ETest, ClientIdentityIsAcceptedForTheWholeSignIn) {
    // Guards the rest of the test, which would prove nothing about the identity over plain http.
    ASSERT_EQ(apiHost().rfind("https://", 0), 0u);
    auto login = signIn("M000000001", kPassword);
    ASSERT_TRUE(login);
    auto model = vsa_cast<KBLoginModel>(login->value());
    ASSERT_TRUE(model) << login->description();
    EXPECT_EQ(model->s, "1");
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());

    auto profileOutcome = std::make_shared<Outcome>();
    alloc<KBAccountGetReuqest>()->post(nullptr, profileOutcome->completion());
    auto me = vsa_cast<KBAccountGetModel>(await(*profileOutcome)->value());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->user_name, "Alice");

    auto limits = vsa_cast<ZVBaseConfigGModel>(fetchLimits()->value());
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->tag_max, "31");
    // The exact count also shows that no call was repeated or added along the way.
    EXPECT_EQ(requestLog().size(), 4u);  // key, login, profile, limits
    for (const auto& t : logTexts()) EXPECT_EQ(t.find(kP12Passphrase), std::string::npos) << t;
}

TEST_F(HttpsE2ETest, WithoutAUsableIdentityTheCallFailsWithTheIdentityError) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::optional<int64_t> code;  // the import status, when fixed
    };
    // Declared outside the lambda so that the wrong value stays set during the call that follows.
    // It is destroyed before the fixture's members, so the overrides of this variable are undone
    // in reverse order.
    std::optional<ScopedEnv> wrongPassphrase;
    // The order matters: the first case deletes client.p12, and the second writes it back so that
    // only the passphrase is wrong.
    const Case cases[] = {
        {"no identity in the bundle", [&] { std::filesystem::remove(resources() + "/client.p12"); },
         errSecIO},
        {"wrong passphrase",
         [&] {
             // The temporary stream is flushed and closed at the end of this statement, so the
             // file is complete before the request reads it.
             std::ofstream(resources() + "/client.p12", std::ios::binary)
                 .write(reinterpret_cast<const char*>(certs_->clientPKCS12.data()),
                        static_cast<std::streamsize>(certs_->clientPKCS12.size()));
             wrongPassphrase.emplace(RXTransportSettings::kPassphraseEnv, "not-the-passphrase");
         },
         std::nullopt},
    };
    // The second case dereferences certs_, so this is checked before any case runs.
    ASSERT_TRUE(certs_ && !certs_->clientPKCS12.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        auto result = fetchLimits();
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->error()) << result->description();
        EXPECT_EQ(result->error()->domain, RXClientIdentityErrorDomain);
        if (c.code) {
            EXPECT_EQ(result->error()->code, *c.code);
        } else {
            EXPECT_NE(result->error()->code, errSecSuccess);
        }
    }
    // No call got through to the service.
    EXPECT_TRUE(requestLog("/api/app/v1/config").empty());
    // A failure of the identity must not be taken for a token failure, which would post the
    // notice.
    EXPECT_EQ(tokenFailures_, 0);
}

TEST_F(HttpsE2ETest, ServerOutsideTheTrustedCAsIsRefused) {
    // Dropping the override puts back the value from before the test. The client's identity stays
    // in place, so the refusal comes from the check of the server's certificate.
    caEnv_.reset();  // our throwaway CA is no longer trusted
    auto result = fetchLimits();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->error()) << result->description();
    EXPECT_EQ(result->error()->domain, NSURLErrorDomain);
    EXPECT_NE(result->error()->code, NSURLErrorCancelled);
    // The whole log is empty, not just one path: the connection ended before any request was sent.
    EXPECT_TRUE(requestLog().empty());
}

}  // namespace
}  // namespace e2e
