#include "Security/SecCertificate.h"

#include <openssl/pem.h>

#include "Security/SecOpenSSL.h"

namespace {
using namespace platform::detail;

X509Ptr parseDer(const NSData& der) {
    const unsigned char* p = der.bytes();
    const unsigned char* end = p + der.length();
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.length())));
    // Trailing bytes after the certificate mean this is not one certificate.
    if (cert && p != end) cert.reset();
    return cert;
}
}  // namespace

std::string SecCertificate::pem() const {
    X509Ptr cert = parseDer(der_);
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!cert || !bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) return {};
    return bioContents(bio.get());
}

std::string SecCertificate::subjectSummary() const {
    X509Ptr cert = parseDer(der_);
    if (!cert) return {};
    X509_NAME* subject = X509_get_subject_name(cert.get());
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index >= 0) {
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        unsigned char* utf8 = nullptr;
        const int len = ASN1_STRING_to_UTF8(&utf8, value);
        if (len >= 0) {
            std::string cn(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
            OPENSSL_free(utf8);
            return cn;
        }
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    X509_NAME_print_ex(bio.get(), subject, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    return bioContents(bio.get());
}

SecCertificateRef SecCertificateCreateWithData(const NSData& der) {
    if (der.empty() || !parseDer(der)) return nullptr;
    return std::make_shared<const SecCertificate>(der);
}

NSData SecCertificateCopyData(const SecCertificateRef& certificate) {
    return certificate ? certificate->der() : NSData();
}

std::string SecCertificateCopySubjectSummary(const SecCertificateRef& certificate) {
    return certificate ? certificate->subjectSummary() : std::string();
}
