/*
 * Builds two unrelated certificate authorities in memory, signs a server and a client certificate
 * with the first and another client certificate with the second, then writes the results as PEM
 * files. makeThrowawayCerts drives the order: keys, then authorities, then the certificates they
 * sign, and files only once everything exists. OpenSSL objects are held by smart pointers, so an
 * early return frees them.
 */
#include "devhost/TestCerts.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace devhost {

namespace {
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr newKey() {
    return KeyPtr(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

// Parses value as OpenSSL's configuration text for the extension nid. There is no configuration
// database behind it, so value must be complete in itself.
bool addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not the call succeeded.
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for key, signed by issuerKey (self-signed when issuer is null).
CertPtr makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                 const char* san, const char* eku) {
    CertPtr cert(X509_new(), X509_free);
    if (!cert) return cert;
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the serial needs no leading zero byte in DER, so it fits in 16 bytes:
    // a first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    ok = ok && X509_set_version(cert.get(), 2) == 1;
    // Offsets in seconds from now: valid from five minutes ago, which tolerates a slightly slow
    // clock, until one day ahead.
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -300) &&
         X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    ok = ok && X509_set_pubkey(cert.get(), key) == 1;
    X509_NAME* name = X509_get_subject_name(cert.get());
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // The subject must be filled in by now: a self-signed certificate copies its own subject as
    // the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    ok = ok && X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1;
    if (ca) {
        ok = ok && addExt(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExt(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    if (san) ok = ok && addExt(cert.get(), signer, NID_subject_alt_name, san);
    if (eku) ok = ok && addExt(cert.get(), signer, NID_ext_key_usage, eku);
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's length, hence the test for > 0.
    ok = ok && X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) cert.reset();
    return cert;
}

bool writeCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = PEM_write_X509(f, cert) == 1;
    // fclose stands first so that it runs even after a failed write; its result counts because
    // buffered data may fail only at this point.
    return std::fclose(f) == 0 && ok;
}

bool writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    ::chmod(path.c_str(), 0600);
    // No cipher and no passphrase: the key is stored unencrypted, so a program can load it without
    // a prompt.
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok;
}
}  // namespace

std::optional<CertFiles> makeThrowawayCerts(const std::string& dir) {
    // The paths follow the member order of CertFiles. dir must already exist, since fopen creates
    // no directories.
    CertFiles out{dir + "/ca.crt",          dir + "/server.crt", dir + "/server.key",
                  dir + "/client.crt",      dir + "/client.key", dir + "/other-client.crt",
                  dir + "/other-client.key"};
    KeyPtr caKey = newKey(), serverKey = newKey(), clientKey = newKey(), otherCaKey = newKey(),
           otherKey = newKey();
    if (!caKey || !serverKey || !clientKey || !otherCaKey || !otherKey) return std::nullopt;
    CertPtr ca = makeCert(caKey.get(), "devhost test CA", nullptr, nullptr, true, nullptr, nullptr);
    // Neither this authority nor any authority's key is written out; only ca.crt is.
    CertPtr otherCa =
        makeCert(otherCaKey.get(), "devhost other CA", nullptr, nullptr, true, nullptr, nullptr);
    // Checked before the next step because makeCert takes a null issuer as a request to use the
    // certificate's own name as issuer.
    if (!ca || !otherCa) return std::nullopt;
    // Clients match the host they dialled against these alternative names, so each local form is
    // listed; "IP:::1" is the prefix "IP:" followed by ::1.
    CertPtr server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), false,
                              "DNS:localhost,IP:127.0.0.1,IP:::1", "serverAuth");
    CertPtr client = makeCert(clientKey.get(), "devhost-test-client", ca.get(), caKey.get(), false,
                              nullptr, "clientAuth");
    CertPtr other = makeCert(otherKey.get(), "devhost-other-client", otherCa.get(),
                             otherCaKey.get(), false, nullptr, "clientAuth");
    if (!server || !client || !other) return std::nullopt;
    // The chain stops at the first failure, and files written before it stay in dir.
    bool ok = writeCert(out.caCert, ca.get()) && writeCert(out.serverCert, server.get()) &&
              writeKey(out.serverKey, serverKey.get()) && writeCert(out.clientCert, client.get()) &&
              writeKey(out.clientKey, clientKey.get()) &&
              writeCert(out.otherClientCert, other.get()) &&
              writeKey(out.otherClientKey, otherKey.get());
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace devhost
