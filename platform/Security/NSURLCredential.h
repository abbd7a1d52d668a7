#pragma once
// A credential the URL loading system answers a challenge with. Only the
// client-certificate form exists: an identity plus the intermediate
// certificates to send with it.
#include <vector>

#include "Core/NSObject.h"
#include "Security/SecCertificate.h"
#include "Security/SecIdentity.h"

enum class NSURLCredentialPersistence {
    None = 0,
    ForSession = 1,
    Permanent = 2,
    Synchronizable = 3,
};

class NSURLCredential : public NSObject {
    PF_CLASS(NSURLCredential, NSObject)

  public:
    NSURLCredential() = default;

    // nullptr when `identity` is null.
    static Ref<NSURLCredential> credentialWithIdentity(const SecIdentityRef& identity,
                                                       std::vector<SecCertificateRef> certificates,
                                                       NSURLCredentialPersistence persistence);

    const SecIdentityRef& identity() const { return identity_; }
    const std::vector<SecCertificateRef>& certificates() const { return certificates_; }
    NSURLCredentialPersistence persistence() const { return persistence_; }

  private:
    SecIdentityRef identity_;
    std::vector<SecCertificateRef> certificates_;
    NSURLCredentialPersistence persistence_ = NSURLCredentialPersistence::None;
};
