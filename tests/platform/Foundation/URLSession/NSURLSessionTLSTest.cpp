/*
 * Checks client certificate handling over HTTPS on the loopback address. SetUp() makes
 * certificates, starts a server that asks for one, and imports the client identity as a
 * credential. run() then sends one request whose delegate answers the challenge in a chosen way,
 * and the tests compare the error, the challenge and the number of requests that got through. The
 * CA file named in the environment decides whether the server is accepted, so it must be set
 * before run().
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Foundation/URLSession/NSURLSession.h"
#include "Security/SecImportExport.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "platform/Foundation/URLSession/RecordingDelegate.h"

namespace {

using nettest::RecordingDelegate;
using platform::testing::HttpFixture;
using platform::testing::HttpReply;
using platform::testing::waitFor;

// HTTPS against a server that requires a client certificate from the test CA.
class NSURLSessionTLSTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(platform::testing::makeTestCertificates(harness.home() + "/certs", kPassphrase,
                                                            &certs, &why))
            << why;
        // The server presents its own certificate followed by the CA's. The CA is passed once
        // more, apart from that chain, for the client certificates.
        fixture = std::make_unique<HttpFixture>(platform::testing::HttpFixtureTls{
            certs.serverCertificatePEM + certs.caPEM, certs.serverKeyPEM, certs.caPEM});
        ASSERT_TRUE(fixture->start(&why)) << why;
        fixture->route("/secure", HttpReply{200, {}, "secret reply"});
        ::setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1);

        // The identity goes through the PKCS#12 import, so the passphrase here must match the one
        // the certificates were made with.
        std::vector<SecImportItem> items;
        JsonValue options = JsonValue::object();
        options[kSecImportExportPassphrase] = kPassphrase;
        ASSERT_EQ(SecPKCS12Import(NSData(certs.clientPKCS12), options, items), errSecSuccess);
        ASSERT_EQ(items.size(), 1u);
        credential = NSURLCredential::credentialWithIdentity(
            items[0].identity, {}, NSURLCredentialPersistence::ForSession);
    }
    // The environment belongs to the whole process, so the setting would otherwise leak into later
    // tests.
    void TearDown() override { ::unsetenv("PHONECLIENT_CA_FILE"); }

    // Runs GET /secure with the delegate answering the challenge as told.
    Ref<RecordingDelegate> run(NSURLSessionAuthChallengeDisposition answer, bool withCredential) {
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->respondsToChallenge = true;
        delegate->challengeAnswer = answer;
        // Without this the delegate can still answer UseCredential, but with no credential to use.
        if (withCredential) delegate->credential = credential;
        auto session = NSURLSession::sessionWithConfiguration(
            NSURLSessionConfiguration::defaultSessionConfiguration(), delegate, nullptr);
        auto task = session->dataTaskWithRequest(
            NSURLRequest::requestWithURL(*NSURL::URLWithString(fixture->url("/secure"))));
        task->resume();
        // A timeout is reported as a failure, yet the delegate is still returned for the caller to
        // inspect.
        EXPECT_TRUE(waitFor([&] { return delegate->isCompleted(); }));
        return delegate;
    }

    static constexpr const char* kPassphrase = "throwaway-test-pass";
    platform::testing::Harness harness;
    platform::testing::TestCertificates certs;
    std::unique_ptr<HttpFixture> fixture;
    Ref<NSURLCredential> credential;
};

TEST_F(NSURLSessionTLSTest, ClientCertificateChallengeAnswers) {
    using D = NSURLSessionAuthChallengeDisposition;
    struct Case {
        const char* name;
        D answer;
        bool withCredential;
        std::optional<int64_t> code;  // empty: success
        size_t requestsSeen;
    } cases[] = {
        {"identity", D::UseCredential, true, std::nullopt, 1},
        {"no identity", D::PerformDefaultHandling, false, NSURLErrorSecureConnectionFailed, 0},
        {"use without credential", D::UseCredential, false, NSURLErrorSecureConnectionFailed, 0},
        {"cancelled challenge", D::CancelAuthenticationChallenge, true, NSURLErrorCancelled, 0},
    };
    // The server's request list grows across the cases, so the expected count is a running sum: 1
    // after the first case, and still 1 after the three that fail before a request is received.
    size_t seen = 0;
    for (const auto& c : cases) {
        auto d = run(c.answer, c.withCredential);
        EXPECT_EQ(d->error ? std::optional<int64_t>(d->error->code) : std::nullopt, c.code)
            << c.name;
        // No expected code means success, and just then is there a body to compare.
        if (!c.code) {
            EXPECT_EQ(d->body(), "secret reply");
        }
        ASSERT_EQ(d->challenges.size(), 1u) << c.name;
        EXPECT_EQ(d->challenges[0].authenticationMethod,
                  NSURLAuthenticationMethodClientCertificate);
        EXPECT_EQ(d->challenges[0].host, "127.0.0.1");
        seen += c.requestsSeen;
        EXPECT_EQ(fixture->requests().size(), seen) << c.name;
    }
}

TEST_F(NSURLSessionTLSTest, AnUntrustedServerIsRefused) {
    ::unsetenv("PHONECLIENT_CA_FILE");
    auto d = run(NSURLSessionAuthChallengeDisposition::UseCredential, true);
    ASSERT_TRUE(d->error);
    EXPECT_EQ(d->error->code, NSURLErrorServerCertificateUntrusted);
    // The refusal must come before the request is sent, not after a reply was read.
    EXPECT_TRUE(fixture->requests().empty());
}

}  // namespace
