#pragma once
// Trust in a certificate chain, evaluated the default way: the chain must
// lead to a certificate authority in OpenSSL's default store, or in the
// extra PEM file named by $PHONECLIENT_CA_FILE (read at each evaluation; the
// local service host's test CA travels this way). No host name is checked.
#include <memory>
#include <vector>

#include "Foundation/NSError.h"
#include "Security/SecBase.h"
#include "Security/SecCertificate.h"

class SecTrust {
  public:
    // Leaf first, then the intermediates that came with it.
    explicit SecTrust(std::vector<SecCertificateRef> certificates)
        : certificates_(std::move(certificates)) {}

    const std::vector<SecCertificateRef>& certificates() const { return certificates_; }

  private:
    std::vector<SecCertificateRef> certificates_;
};

using SecTrustRef = std::shared_ptr<const SecTrust>;

// errSecParam when the list is empty or holds a null certificate, or when
// `trustOut` is null.
[[nodiscard]] OSStatus SecTrustCreateWithCertificates(
    const std::vector<SecCertificateRef>& certificates, SecTrustRef* trustOut);

// True when the chain verifies. Otherwise false, and `error` (when given)
// holds NSOSStatusErrorDomain / errSecNotTrusted with OpenSSL's reason.
[[nodiscard]] bool SecTrustEvaluateWithError(const SecTrustRef& trust, NSError* error = nullptr);
