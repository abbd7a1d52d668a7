#include "Security/SecImportExport.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <climits>
#include <mutex>
#include <string>

#include "Security/SecOpenSSL.h"

namespace {
using namespace platform::detail;

struct P12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// Client identities exported by older tools are protected with RC2 or 3DES,
// which OpenSSL 3 keeps in its "legacy" provider. Loading any provider
// explicitly switches off the implicit default one, so load both. When the
// legacy module is missing, modern files still import.
void loadProviders() {
    // Loaded for the life of the process; the handles stay reachable here.
    static std::once_flag once;
    [[maybe_unused]] static OSSL_PROVIDER* defaultProvider = nullptr;
    [[maybe_unused]] static OSSL_PROVIDER* legacyProvider = nullptr;
    std::call_once(once, [] {
        defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
        legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
        ERR_clear_error();
    });
}

// Wipes the passphrase copy when the import returns, however it returns.
struct SecretString {
    std::string value;
    ~SecretString() {
        if (!value.empty()) OPENSSL_cleanse(value.data(), value.size());
    }
};

SecCertificateRef toCertificate(X509* x509) {
    const int len = i2d_X509(x509, nullptr);
    if (len <= 0) return nullptr;
    NSData der;
    der.vector().resize(static_cast<size_t>(len));
    unsigned char* p = der.mutableBytes();
    if (i2d_X509(x509, &p) != len) return nullptr;
    return SecCertificateCreateWithData(der);
}

// OpenSSL tells an empty passphrase apart from no passphrase; files in the
// wild use either for "no passphrase", so an empty one tries both.
bool macMatches(PKCS12* p12, const std::string& pass, const char** passUsed) {
    if (!PKCS12_mac_present(p12)) {
        *passUsed = pass.c_str();
        return true;
    }
    if (PKCS12_verify_mac(p12, pass.c_str(), static_cast<int>(pass.size())) == 1) {
        *passUsed = pass.c_str();
        return true;
    }
    if (pass.empty() && PKCS12_verify_mac(p12, nullptr, 0) == 1) {
        *passUsed = nullptr;
        return true;
    }
    return false;
}
}  // namespace

OSStatus SecPKCS12Import(const NSData& data, const JsonValue& options,
                         std::vector<SecImportItem>& items) {
    items.clear();
    SecretString pass;
    if (options.is_object() && options.contains(kSecImportExportPassphrase)) {
        const JsonValue& value = options[kSecImportExportPassphrase];
        if (!value.is_string()) return errSecParam;
        pass.value = value.get<std::string>();
    }
    if (data.empty() || data.length() > INT_MAX) return errSecDecode;
    loadProviders();

    const unsigned char* p = data.bytes();
    std::unique_ptr<PKCS12, P12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.length())));
    if (!p12) return errSecDecode;

    const char* passUsed = nullptr;
    if (!macMatches(p12.get(), pass.value, &passUsed)) return errSecAuthFailed;

    EVP_PKEY* rawKey = nullptr;
    X509* rawCert = nullptr;
    STACK_OF(X509)* rawCa = nullptr;
    const int parsed = PKCS12_parse(p12.get(), passUsed, &rawKey, &rawCert, &rawCa);
    PKeyPtr key(rawKey);
    X509Ptr cert(rawCert);
    std::unique_ptr<STACK_OF(X509), StackFree> ca(rawCa);
    ERR_clear_error();
    if (parsed != 1 || !key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        return errSecDecode;
    }

    BioPtr keyBio(BIO_new(BIO_s_mem()));
    if (!keyBio || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1) {
        return errSecDecode;
    }
    SecretString keyPem{bioContents(keyBio.get())};
    // The memory BIO still holds the key text; wipe it before freeing.
    {
        char* buf = nullptr;
        const long len = BIO_get_mem_data(keyBio.get(), &buf);
        if (buf && len > 0) OPENSSL_cleanse(buf, static_cast<size_t>(len));
    }

    SecImportItem item;
    SecCertificateRef leaf = toCertificate(cert.get());
    if (!leaf) return errSecDecode;
    item.chain.push_back(leaf);
    for (int i = 0; ca && i < sk_X509_num(ca.get()); ++i) {
        SecCertificateRef extra = toCertificate(sk_X509_value(ca.get(), i));
        if (!extra) return errSecDecode;
        item.chain.push_back(std::move(extra));
    }
    item.identity = std::make_shared<const SecIdentity>(leaf, keyPem.value);
    if (SecTrustCreateWithCertificates(item.chain, &item.trust) != errSecSuccess) {
        return errSecDecode;
    }
    items.push_back(std::move(item));
    return errSecSuccess;
}
