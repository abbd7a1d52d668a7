// Throwaway certificates for TLS tests, made with OpenSSL at test time: a CA,
// a server certificate for 127.0.0.1/localhost and client certificates (one
// from the CA, one from an unrelated CA). Nothing is ever committed.
#pragma once

#include <optional>
#include <string>

namespace devhost {

struct CertFiles {
    std::string caCert;
    std::string serverCert, serverKey;
    std::string clientCert, clientKey;            // signed by caCert
    std::string otherClientCert, otherClientKey;  // signed by an unrelated CA
};

// Writes the set into dir (keys with mode 0600); nullopt on any failure.
[[nodiscard]] std::optional<CertFiles> makeThrowawayCerts(const std::string& dir);

}  // namespace devhost
