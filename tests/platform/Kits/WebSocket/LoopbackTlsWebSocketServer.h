#pragma once
// A TLS WebSocket server on 127.0.0.1 for the wss: tests, with test
// certificates made by the openssl command line into a temporary folder.
// Each connection gets one greeting text frame, then the server waits for
// the client's close.
#include <memory>
#include <string>

namespace wstest {

struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// A CA and a server certificate it signs, valid for `subjectAltName`
// (e.g. "IP:127.0.0.1"), written under `folder`. Empty files on failure.
TestCertificates makeTestCertificates(const std::string& folder, const std::string& subjectAltName);

class LoopbackTlsWebSocketServer {
  public:
    LoopbackTlsWebSocketServer(const TestCertificates& certs, std::string greeting);
    ~LoopbackTlsWebSocketServer();
    LoopbackTlsWebSocketServer(const LoopbackTlsWebSocketServer&) = delete;
    LoopbackTlsWebSocketServer& operator=(const LoopbackTlsWebSocketServer&) = delete;

    unsigned short port() const;
    // Connections whose TLS handshake failed.
    int failedHandshakes() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace wstest
