#pragma once
// Importing a client identity from PKCS#12 bytes (a ".p12" file).
#include <vector>

#include "Core/Json.h"
#include "Foundation/NSData.h"
#include "Security/SecBase.h"
#include "Security/SecCertificate.h"
#include "Security/SecIdentity.h"
#include "Security/SecTrust.h"

// The options key holding the passphrase (a string).
inline constexpr const char* kSecImportExportPassphrase = "passphrase";

struct SecImportItem {
    SecIdentityRef identity;
    SecTrustRef trust;
    // The identity's certificate first, then the other certificates of the file.
    std::vector<SecCertificateRef> chain;
};

// Parses `data` with the passphrase in options[kSecImportExportPassphrase]
// (absent means empty) and replaces `items` with the identity found.
// errSecSuccess; errSecAuthFailed for a wrong passphrase; errSecDecode when
// the bytes are not a PKCS#12 holding a certificate with its matching
// private key; errSecParam for a non-string passphrase. `items` is left empty
// on failure. The passphrase is used only for the call: never kept or logged.
// Files protected with the older PKCS#12 ciphers (RC2, 3DES) are read too.
[[nodiscard]] OSStatus SecPKCS12Import(const NSData& data, const JsonValue& options,
                                       std::vector<SecImportItem>& items);
