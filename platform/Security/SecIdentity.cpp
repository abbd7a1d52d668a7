#include "Security/SecIdentity.h"

#include <openssl/crypto.h>

SecIdentity::SecIdentity(SecCertificateRef certificate, std::string privateKeyPEM)
    : certificate_(std::move(certificate)),
      certificatePEM_(certificate_ ? certificate_->pem() : std::string()),
      privateKeyPEM_(std::move(privateKeyPEM)) {}

SecIdentity::~SecIdentity() {
    if (!privateKeyPEM_.empty()) OPENSSL_cleanse(privateKeyPEM_.data(), privateKeyPEM_.size());
}

OSStatus SecIdentityCopyCertificate(const SecIdentityRef& identity,
                                    SecCertificateRef* certificateOut) {
    if (!identity || !certificateOut) return errSecParam;
    *certificateOut = identity->certificate();
    return errSecSuccess;
}
