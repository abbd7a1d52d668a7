// Images from an HTTPS server that requires a client certificate: the
// downloader's challenge handler answers with the client identity, as the
// HTTP layer's does; without one no certificate is sent and the load fails.
#include <atomic>
#include <cstdlib>

#include "Security/SecImportExport.h"
#include "RemoteImageTestSupport.h"

namespace remoteimage_test {
namespace {

using platform::testing::waitFor;

// Stands on its own harness instead of RemoteImageTest, whose constructor already starts a server
// without TLS settings.
class RemoteImageTlsTest : public ::testing::Test {
  protected:
    // Certificates come first because the fixture is built from their PEM texts. Both steps use
    // ASSERT, so a failure ends SetUp with its reason and the test body does not run. The
    // environment variable set at the end is process-wide, so TearDown has to unset it again.
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(platform::testing::makeTestCertificates(harness.home() + "/certs", kPassphrase,
                                                            &certs, &why))
            << why;
        // The server presents its own certificate followed by the CA's, and gets the CA a second
        // time, on its own, as the last field.
        fixture = std::make_unique<HttpFixture>(platform::testing::HttpFixtureTls{
            certs.serverCertificatePEM + certs.caPEM, certs.serverKeyPEM, certs.caPEM});
        ASSERT_TRUE(fixture->start(&why)) << why;
        HttpReply png;
        png.body = pngOf(solidFrame(4, 4, 0xFF00FF00u));
        fixture->route("/secure.png", png);
        ::setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PHONECLIENT_CA_FILE");
        // TearDown runs even when SetUp stopped at the certificates, and then there is no fixture
        // yet.
        if (fixture) fixture->stop();
    }

    // The returned handler captures this fixture, so it must not be called once the test object is
    // gone.
    RemoteImageDownloader::ChallengeHandler identityHandler() {
        return [this](const NSURLAuthenticationChallenge& challenge,
                      Ref<NSURLCredential>& credential) {
            // Counts every challenge, also those passed on to default handling below.
            ++challenges;
            if (challenge.authenticationMethod != NSURLAuthenticationMethodClientCertificate)
                return NSURLSessionAuthChallengeDisposition::PerformDefaultHandling;
            std::vector<SecImportItem> items;
            JsonValue options = JsonValue::object();
            options[kSecImportExportPassphrase] = std::string(kPassphrase);
            // An import that succeeds but yields no item is treated like a failed one, since
            // items[0] is read next.
            if (SecPKCS12Import(NSData(certs.clientPKCS12), options, items) != errSecSuccess ||
                items.empty())
                return NSURLSessionAuthChallengeDisposition::CancelAuthenticationChallenge;
            std::vector<SecCertificateRef> chain;
            // Passes on just the first certificate of the imported chain, or an empty list if the
            // chain is empty.
            if (!items[0].chain.empty()) chain.push_back(items[0].chain.front());
            credential = NSURLCredential::credentialWithIdentity(
                items[0].identity, chain, NSURLCredentialPersistence::Permanent);
            return NSURLSessionAuthChallengeDisposition::UseCredential;
        };
    }

    static constexpr const char* kPassphrase = "throwaway-image-pass";
    platform::testing::Harness harness;
    platform::testing::TestCertificates certs;
    std::unique_ptr<HttpFixture> fixture;
    std::atomic<int> challenges{0};
};

TEST_F(RemoteImageTlsTest, TheChallengeHandlerSendsTheClientIdentity) {
    struct Case {
        const char* what;
        bool handler;
        bool loads;
        const char* cacheName;  // each its own cache: nothing comes from disk
    };
    for (const Case& c : {Case{"with the identity", true, true, "TlsWith"},
                          Case{"without a handler", false, false, "TlsWithout"}}) {
        SCOPED_TRACE(c.what);
        // A new manager and downloader for each case keep the handler of the first case out of the
        // second.
        auto manager = alloc<RemoteImageManager>(alloc<ImageCache>(c.cacheName),
                                                 alloc<RemoteImageDownloader>());
        if (c.handler) manager->imageDownloader()->setChallengeHandler(identityHandler());
        challenges = 0;
        Reports reports;
        manager->loadImageWithURL(NSURL::URLWithString(fixture->url("/secure.png")), 0, {},
                                  reports.completion());
        ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
        auto list = reports.list();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].image != nullptr, c.loads);
        EXPECT_EQ(list[0].error.has_value(), !c.loads);
        // Without a handler nothing increments the counter, so it must still be 0 after the failed
        // load.
        EXPECT_EQ(challenges.load() > 0, c.handler);
    }
    // Counted over both cases: the load with the identity makes the one request, and the one
    // without a certificate fails before the server records any.
    EXPECT_EQ(fixture->requests().size(), 1u);
}

}  // namespace
}  // namespace remoteimage_test
