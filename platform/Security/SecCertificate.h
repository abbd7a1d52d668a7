#pragma once
// An X.509 certificate, held as its DER bytes. Immutable and shared.
#include <memory>
#include <string>

#include "Foundation/NSData.h"

class SecCertificate {
  public:
    // The DER bytes must already be a parsed, valid certificate; use
    // SecCertificateCreateWithData to check them.
    explicit SecCertificate(NSData der) : der_(std::move(der)) {}

    const NSData& der() const { return der_; }
    // The certificate as PEM text ("-----BEGIN CERTIFICATE-----").
    std::string pem() const;
    // A short name for people: the subject's common name, else the whole
    // subject on one line.
    std::string subjectSummary() const;

  private:
    NSData der_;
};

using SecCertificateRef = std::shared_ptr<const SecCertificate>;

// nullptr when `der` is not a DER certificate.
SecCertificateRef SecCertificateCreateWithData(const NSData& der);
// The DER bytes; empty for nullptr.
NSData SecCertificateCopyData(const SecCertificateRef& certificate);
// See SecCertificate::subjectSummary; empty for nullptr.
std::string SecCertificateCopySubjectSummary(const SecCertificateRef& certificate);
