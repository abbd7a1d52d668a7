#include "Security/SecImportExport.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Security/NSURLCredential.h"
#include "TestFolders.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::ScopedEnv;
using platform::testing::TempDir;

constexpr const char* kPassEnv = "PC_TEST_P12_PASSPHRASE";
constexpr const char* kPass = "correct horse 7!";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

NSData dataOf(const std::string& bytes) {
    return NSData(bytes.data(), bytes.size());
}

// Keys and certificates are made with the openssl command line when the
// suite starts, inside a temporary folder that is removed afterwards.
class SecImportExportTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        ::setenv(kPassEnv, kPass, 1);
        const std::string d = dir_->path();
        if (d.empty()) {
            setupFailure_ = "no temporary folder";
            return;
        }
        const std::string q = " >/dev/null 2>&1";
        const char* steps[] = {
            // A self-signed client identity.
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=phoneclient-self"
            " -keyout self.key -out self.pem",
            "openssl pkcs12 -export -inkey self.key -in self.pem -out self.p12"
            " -passout env:PC_TEST_P12_PASSPHRASE",
            "openssl pkcs12 -export -inkey self.key -in self.pem -out nopass.p12 -passout pass:",
            "openssl pkcs12 -export -legacy -inkey self.key -in self.pem -out legacy.p12"
            " -passout env:PC_TEST_P12_PASSPHRASE",
            // A client certificate issued by a test CA, shipped with the CA.
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=phoneclient-test-ca"
            " -keyout ca.key -out ca.pem",
            "openssl req -newkey rsa:2048 -nodes -subj /CN=phoneclient-client"
            " -keyout leaf.key -out leaf.csr",
            "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
            " -out leaf.pem",
            "openssl pkcs12 -export -inkey leaf.key -in leaf.pem -certfile ca.pem -out chain.p12"
            " -passout env:PC_TEST_P12_PASSPHRASE",
        };
        for (const char* step : steps) {
            const std::string cmd = "cd '" + d + "' && " + step + q;
            if (std::system(cmd.c_str()) != 0) {
                setupFailure_ = std::string("openssl step failed: ") + step;
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        ::unsetenv(kPassEnv);
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(setupFailure_.empty()) << setupFailure_; }

    static std::string file(const std::string& name) { return readFile(dir_->path() + "/" + name); }
    static std::string path(const std::string& name) { return dir_->path() + "/" + name; }

    static SecImportItem importOk(const std::string& name) {
        std::vector<SecImportItem> items;
        EXPECT_EQ(SecPKCS12Import(dataOf(file(name)), {{kSecImportExportPassphrase, kPass}}, items),
                  errSecSuccess);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? SecImportItem{} : items.front();
    }

    platform::testing::Harness harness_;
    static inline TempDir* dir_ = nullptr;
    static inline std::string setupFailure_;
};

TEST_F(SecImportExportTest, ImportResults) {
    const std::string self = file("self.p12");
    struct Case {
        const char* name;
        std::string bytes;
        JsonValue options;
        OSStatus status;
        size_t chainLength;
    } cases[] = {
        {"right passphrase", self, {{kSecImportExportPassphrase, kPass}}, errSecSuccess, 1},
        {"wrong passphrase", self, {{kSecImportExportPassphrase, "wrong"}}, errSecAuthFailed, 0},
        {"passphrase differs in case",
         self,
         {{kSecImportExportPassphrase, "CORRECT HORSE 7!"}},
         errSecAuthFailed,
         0},
        {"no passphrase given", self, JsonValue::object(), errSecAuthFailed, 0},
        {"chain with its CA",
         file("chain.p12"),
         {{kSecImportExportPassphrase, kPass}},
         errSecSuccess,
         2},
        {"older ciphers",
         file("legacy.p12"),
         {{kSecImportExportPassphrase, kPass}},
         errSecSuccess,
         1},
        {"empty passphrase, none given", file("nopass.p12"), JsonValue::object(), errSecSuccess, 1},
        {"empty passphrase, empty given",
         file("nopass.p12"),
         {{kSecImportExportPassphrase, ""}},
         errSecSuccess,
         1},
        {"garbage",
         "this is not a PKCS#12 file at all",
         {{kSecImportExportPassphrase, kPass}},
         errSecDecode,
         0},
        {"empty data", "", {{kSecImportExportPassphrase, kPass}}, errSecDecode, 0},
        {"a PEM certificate",
         file("self.pem"),
         {{kSecImportExportPassphrase, kPass}},
         errSecDecode,
         0},
        {"truncated",
         self.substr(0, self.size() / 2),
         {{kSecImportExportPassphrase, kPass}},
         errSecDecode,
         0},
        {"passphrase not a string", self, {{kSecImportExportPassphrase, 42}}, errSecParam, 0},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SecImportItem> items(1);  // stale content is replaced
        EXPECT_EQ(SecPKCS12Import(dataOf(c.bytes), c.options, items), c.status);
        if (c.status != errSecSuccess) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        ASSERT_TRUE(items[0].identity);
        ASSERT_TRUE(items[0].trust);
        EXPECT_EQ(items[0].chain.size(), c.chainLength);
        EXPECT_EQ(items[0].trust->certificates().size(), c.chainLength);
        EXPECT_EQ(items[0].chain.front(), items[0].identity->certificate());
    }
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find(kPass), std::string::npos) << "the passphrase reached stderr";
}

// The PEM blobs are what the HTTP transport hands to libcurl: they must parse
// with OpenSSL's PEM readers, be the certificate that was packed, and the key
// must belong to it.
TEST_F(SecImportExportTest, IdentityPEMsParseBackAndMatch) {
    struct Case {
        const char* p12;
        const char* certPem;
        const char* commonName;
    } cases[] = {
        {"self.p12", "self.pem", "phoneclient-self"},
        {"chain.p12", "leaf.pem", "phoneclient-client"},
        {"legacy.p12", "self.pem", "phoneclient-self"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p12);
        SecImportItem item = importOk(c.p12);
        ASSERT_TRUE(item.identity);
        const SecIdentity& id = *item.identity;

        const std::string certText = id.certificatePEM();
        const std::string keyText = id.privateKeyPEM();
        EXPECT_EQ(certText.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
        EXPECT_EQ(keyText.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
        BIO* certBio = BIO_new_mem_buf(certText.data(), static_cast<int>(certText.size()));
        BIO* keyBio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        ASSERT_NE(cert, nullptr);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(X509_check_private_key(cert, key), 1);

        // The same certificate as the PEM file openssl wrote.
        const std::string original = file(c.certPem);
        BIO* origBio = BIO_new_mem_buf(original.data(), static_cast<int>(original.size()));
        X509* orig = PEM_read_bio_X509(origBio, nullptr, nullptr, nullptr);
        ASSERT_NE(orig, nullptr);
        EXPECT_EQ(X509_cmp(cert, orig), 0);
        unsigned char* der = nullptr;
        const int derLen = i2d_X509(orig, &der);
        SecCertificateRef copied;
        ASSERT_EQ(SecIdentityCopyCertificate(item.identity, &copied), errSecSuccess);
        EXPECT_EQ(SecCertificateCopyData(copied), NSData(der, static_cast<size_t>(derLen)));
        EXPECT_EQ(SecCertificateCopySubjectSummary(copied), c.commonName);
        EXPECT_EQ(copied->pem(), certText);
        OPENSSL_free(der);

        X509_free(orig);
        X509_free(cert);
        EVP_PKEY_free(key);
        BIO_free(origBio);
        BIO_free(certBio);
        BIO_free(keyBio);
    }
    SecCertificateRef untouched;
    EXPECT_EQ(SecIdentityCopyCertificate(nullptr, &untouched), errSecParam);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(SecCertificateCreateWithData(NSData::fromString("not DER")), nullptr);
}

TEST_F(SecImportExportTest, TrustUsesDefaultStorePlusExtraCAFile) {
    const SecImportItem chain = importOk("chain.p12");
    const SecImportItem self = importOk("self.p12");
    SecTrustRef leafOnly;
    ASSERT_EQ(SecTrustCreateWithCertificates({chain.chain.front()}, &leafOnly), errSecSuccess);
    struct Case {
        const char* name;
        SecTrustRef trust;
        const char* caFile;  // nullptr: no extra file
        bool trusted;
    } cases[] = {
        {"issued chain, no extra CA", chain.trust, nullptr, false},
        {"issued chain, test CA", chain.trust, "ca.pem", true},
        {"leaf alone, test CA", leafOnly, "ca.pem", true},
        {"self-signed, unrelated CA", self.trust, "ca.pem", false},
        {"self-signed, itself as CA", self.trust, "self.pem", true},
        {"extra CA file missing", chain.trust, "no-such-file.pem", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ca = c.caFile ? path(c.caFile) : std::string();
        ScopedEnv env("PHONECLIENT_CA_FILE", c.caFile ? ca.c_str() : nullptr);
        NSError error;
        EXPECT_EQ(SecTrustEvaluateWithError(c.trust, &error), c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(error.domain, NSOSStatusErrorDomain);
            EXPECT_EQ(error.code, errSecNotTrusted);
        }
    }
    EXPECT_FALSE(SecTrustEvaluateWithError(nullptr));
    SecTrustRef none;
    EXPECT_EQ(SecTrustCreateWithCertificates({}, &none), errSecParam);
    EXPECT_EQ(SecTrustCreateWithCertificates({nullptr}, &none), errSecParam);
}

TEST_F(SecImportExportTest, CredentialCarriesIdentityAndCertificates) {
    const SecImportItem item = importOk("chain.p12");
    auto credential = NSURLCredential::credentialWithIdentity(
        item.identity, {item.chain.begin() + 1, item.chain.end()},
        NSURLCredentialPersistence::ForSession);
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->identity(), item.identity);
    ASSERT_EQ(credential->certificates().size(), 1u);
    EXPECT_EQ(credential->certificates()[0]->subjectSummary(), "phoneclient-test-ca");
    EXPECT_EQ(credential->persistence(), NSURLCredentialPersistence::ForSession);
    EXPECT_EQ(NSStringFromClass(credential->objcClass()), "NSURLCredential");
    // Found by name through the library's class table, with no call of ours.
    EXPECT_EQ(NSClassFromString("NSURLCredential"), &NSURLCredential::classInfo());
    EXPECT_EQ(
        NSURLCredential::credentialWithIdentity(nullptr, {}, NSURLCredentialPersistence::None),
        nullptr);
}

}  // namespace
