#include "Security/NSURLCredential.h"

Ref<NSURLCredential> NSURLCredential::credentialWithIdentity(
    const SecIdentityRef& identity, std::vector<SecCertificateRef> certificates,
    NSURLCredentialPersistence persistence) {
    if (!identity) return nullptr;
    auto credential = alloc<NSURLCredential>();
    credential->identity_ = identity;
    credential->certificates_ = std::move(certificates);
    credential->persistence_ = persistence;
    return credential;
}
