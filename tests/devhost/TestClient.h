// A small blocking HTTP(S) client for devhost's own tests: one connection per
// call, a receive time-out, optional TLS with a CA and a client certificate.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace devhost::testing {

struct HttpResult {
    bool ok = false;    // a complete reply was read
    std::string error;  // why not, otherwise
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct ClientTls {
    std::string caFile;
    std::string certFile, keyFile;  // empty: no client certificate
};

class TestClient {
  public:
    explicit TestClient(uint16_t port, std::optional<ClientTls> tls = std::nullopt)
        : port_(port), tls_(std::move(tls)) {}
    HttpResult send(const std::string& method, const std::string& target,
                    const std::string& body = "",
                    const std::map<std::string, std::string>& headers = {},
                    int timeoutMs = 10000) const;

  private:
    uint16_t port_;
    std::optional<ClientTls> tls_;
};

}  // namespace devhost::testing
