/*
 * Builds trust objects from certificate lists and verifies them with OpenSSL. Creation just checks
 * the list; the real work happens at each evaluation, which sets up a fresh store of authorities,
 * decodes the first certificate as the one to verify and offers the rest as helpers for building
 * the path. Failing steps go through fail, which fills the caller's error and supplies the false
 * to return.
 */
#include "Security/SecTrust.h"

#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <string>

#include "Security/SecOpenSSL.h"

namespace {
using namespace platform::detail;

struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// d2i_X509 advances the pointer it is given, so it gets a local one. Bytes that do not parse give
// a null handle, which callers must check.
X509Ptr toX509(const SecCertificateRef& cert) {
    const unsigned char* p = cert->der().bytes();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(cert->der().length())));
}

bool fail(NSError* error, std::string reason) {
    setError(error, NSError::make(NSOSStatusErrorDomain, errSecNotTrusted,
                                  "The certificate chain is not trusted: " + reason));
    return false;
}
}  // namespace

OSStatus SecTrustCreateWithCertificates(const std::vector<SecCertificateRef>& certificates,
                                        SecTrustRef* trustOut) {
    if (!trustOut || certificates.empty()) return errSecParam;
    for (const auto& cert : certificates) {
        if (!cert) return errSecParam;
    }
    *trustOut = std::make_shared<const SecTrust>(certificates);
    return errSecSuccess;
}

bool SecTrustEvaluateWithError(const SecTrustRef& trust, NSError* error) {
    if (!trust || trust->certificates().empty()) return fail(error, "no certificates");

    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
        return fail(error, "the default CA store cannot be loaded");
    }
    if (const char* extra = std::getenv("PHONECLIENT_CA_FILE"); extra && *extra) {
        if (X509_STORE_load_file(store.get(), extra) != 1) {
            return fail(error, "the extra CA file cannot be read");
        }
    }

    X509Ptr leaf = toX509(trust->certificates().front());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    if (!leaf || !untrusted) return fail(error, "a certificate cannot be read");
    // These certificates can link the leaf to an authority but are not anchors themselves; those
    // come from the store.
    for (size_t i = 1; i < trust->certificates().size(); ++i) {
        X509Ptr cert = toX509(trust->certificates()[i]);
        // sk_X509_push keeps the pointer without adding a reference. On failure it returns 0 and
        // cert still frees the certificate; on success StackFree will, so cert must let go or it
        // would be freed twice.
        if (!cert || sk_X509_push(untrusted.get(), cert.get()) == 0) {
            return fail(error, "a certificate cannot be read");
        }
        cert.release();  // owned by the stack now
    }

    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1) {
        return fail(error, "verification cannot start");
    }
    if (X509_verify_cert(ctx.get()) == 1) return true;
    return fail(error, X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
}
