#pragma once
// A client identity: a certificate and its private key, kept as PEM text so
// the HTTP transport can hand them to libcurl as in-memory blobs. The key is
// a secret: nothing here logs or prints it, and its memory is wiped when the
// identity dies. Immutable and shared.
#include <memory>
#include <string>

#include "Security/SecBase.h"
#include "Security/SecCertificate.h"

class SecIdentity {
  public:
    SecIdentity(SecCertificateRef certificate, std::string privateKeyPEM);
    ~SecIdentity();
    SecIdentity(const SecIdentity&) = delete;
    SecIdentity& operator=(const SecIdentity&) = delete;

    const SecCertificateRef& certificate() const { return certificate_; }
    // "-----BEGIN CERTIFICATE-----" text of the certificate.
    const std::string& certificatePEM() const { return certificatePEM_; }
    // Unencrypted PKCS#8 "-----BEGIN PRIVATE KEY-----" text of the key.
    const std::string& privateKeyPEM() const { return privateKeyPEM_; }

  private:
    SecCertificateRef certificate_;
    std::string certificatePEM_;
    std::string privateKeyPEM_;
};

using SecIdentityRef = std::shared_ptr<const SecIdentity>;

// The identity's certificate. errSecParam (and nothing written) when either
// argument is null.
[[nodiscard]] OSStatus SecIdentityCopyCertificate(const SecIdentityRef& identity,
                                                  SecCertificateRef* certificateOut);
