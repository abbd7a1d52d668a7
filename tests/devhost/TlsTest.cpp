// HTTPS with throwaway certificates, with and without a client certificate,
// and plain HTTP on the same port.
#include "devhost/DevhostFixture.h"
#include "devhost/TestCerts.h"

#include <filesystem>
#include <sys/stat.h>

namespace devhost::testing {
namespace {

// One set of certificates serves the whole suite, while each test starts its own server with the
// client check it needs.
class TlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/devhost-tls-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        certs_ = makeThrowawayCerts(dir_);
        ASSERT_TRUE(certs_);
    }
    static void TearDownTestSuite() {
        // With an error code, remove_all reports a failure there instead of throwing, so a
        // leftover directory does not fail the suite.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // clientCa alone makes a client certificate optional; required also demands one. A failed
    // start is recorded here but still returns null, so callers assert on the pointer before using
    // it.
    std::unique_ptr<Server> start(bool clientCa, bool required) {
        ServerOptions o;
        o.seed = smallSeed();
        o.tlsCertFile = certs_->serverCert;
        o.tlsKeyFile = certs_->serverKey;
        if (clientCa) o.clientCaFile = certs_->caCert;
        o.requireClientCert = required;
        std::string error;
        auto s = Server::start(o, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }

    // Static because the suite's set-up runs before any test object exists.
    static inline std::string dir_;
    static inline std::optional<CertFiles> certs_;
};

// Starts a fresh server for each row and sends the same request with the row's identity. A row
// that is not served must end without a complete reply, not with an HTTP error status.
TEST_F(TlsTest, ClientCertificateModes) {
    enum class Identity { None, Good, OtherCa };
    struct Case {
        const char* name;
        bool clientCa, required;
        Identity identity;
        bool served;
    };
    // Optional means a certificate may be absent, not that a wrong one passes: the third row has
    // clientCa true and required false, yet an identity from another CA gives served = false.
    const Case cases[] = {
        {"no client check, no identity", false, false, Identity::None, true},
        {"optional, no identity", true, false, Identity::None, true},
        {"optional, identity of another CA", true, false, Identity::OtherCa, false},
        {"required, identity", true, true, Identity::Good, true},
        {"required, no identity", true, true, Identity::None, false},
        {"required, identity of another CA", true, true, Identity::OtherCa, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = start(c.clientCa, c.required);
        ASSERT_TRUE(server);
        EXPECT_TRUE(server->tls());
        // Only caFile is filled, so with Identity::None certFile stays empty and the client
        // presents no certificate.
        ClientTls tls{certs_->caCert};
        if (c.identity == Identity::Good)
            tls.certFile = certs_->clientCert, tls.keyFile = certs_->clientKey;
        if (c.identity == Identity::OtherCa)
            tls.certFile = certs_->otherClientCert, tls.keyFile = certs_->otherClientKey;
        auto r = TestClient(server->port(), tls)
                     .send("POST", "/api/app/v1/config", R"({"d":{}})",
                           {{"Content-Type", "application/json"}, {"random", kRandom}});
        // Checks ok rather than a particular error text: under TLS 1.3 the client's handshake can
        // finish before the server rejects its certificate, so the refusal may surface as a
        // handshake, write or read error.
        EXPECT_EQ(r.ok, c.served) << r.error;
        if (c.served) {
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(Json::parse(r.body)["s"], "1");
        }
    }
}

// Uses the strictest setting, a required client certificate, to show that plain HTTP on that port
// is still answered. The ticket fetched over TLS must then name https and the same port in its
// upload endpoint.
TEST_F(TlsTest, PlainHttpSharesTheTlsPortAndTicketsNameTheScheme) {
    auto server = start(true, true);
    ASSERT_TRUE(server);
    auto plain = TestClient(server->port())
                     .send("POST", "/api/app/v1/config", R"({"d":{}})",
                           {{"Content-Type", "application/json"}, {"random", kRandom}});
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(plain.status, 200);

    std::string token;
    // Creates the session directly in the host's state, so the test needs no login request to get
    // a token.
    server->withState([&](State& st) { token = st.createSession("10000001", std::nullopt).token; });
    TestClient secure(server->port(),
                      ClientTls{certs_->caCert, certs_->clientCert, certs_->clientKey});
    auto sts = secure.send(
        "POST", "/api/srvc/v1/fileStsGet",
        R"({"p":"fileStsGet","d":{"chatroom":"2000000001","hashed":"ab"},"r":"1"})",
        {{"Content-Type", "application/json"}, {"random", kRandom}, {"pAuthorization", token}});
    ASSERT_TRUE(sts.ok) << sts.error;
    EXPECT_EQ(Json::parse(sts.body)["d"]["ossinfo"]["endpoint"],
              "https://127.0.0.1:" + std::to_string(server->port()) + "/__vod");
}

TEST_F(TlsTest, KeysAreWrittenForTheOwnerOnly) {
    for (const std::string& key : {certs_->serverKey, certs_->clientKey, certs_->otherClientKey}) {
        struct stat info {};
        ASSERT_EQ(::stat(key.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also carries, leaving the permissions to
        // compare with 0600.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << key;
    }
}

// Start must return null and name the certificate in its error text when the files do not exist.
TEST(DevhostTlsOptions, UnusableCertificatesAreReported) {
    ServerOptions o;
    o.seed = smallSeed();
    o.tlsCertFile = "/nonexistent/server.crt";
    o.tlsKeyFile = "/nonexistent/server.key";
    std::string error;
    EXPECT_FALSE(Server::start(o, &error));
    EXPECT_NE(error.find("certificate"), std::string::npos);
}

}  // namespace
}  // namespace devhost::testing
