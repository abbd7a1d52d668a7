// A small blocking WebSocket client for devhost's push socket tests: opens
// "/ws/v3?token=…" over plain TCP or TLS, sends pings and text, and reports
// what arrives — frames, pongs, a close — one event at a time.
#pragma once

#include "devhost/TestClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace devhost::testing {

struct WsEvent {
    enum class Kind { Frame, Pong, Closed, Failed, Timeout };
    Kind kind = Kind::Timeout;
    std::string text;   // the frame, the pong's payload or the failure
    int closeCode = 0;  // with Closed
    std::string closeReason;
};

class WsClient {
  public:
    // Connects and upgrades; status() is 101 when the socket is open, else the
    // HTTP status of the refusal (0 when no reply came).
    WsClient(uint16_t port, const std::string& target, std::optional<ClientTls> tls = std::nullopt);
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    int status() const;
    bool ping(const std::string& payload);
    bool sendText(const std::string& text);
    // The next event, or Timeout when nothing arrives within the limit.
    WsEvent next(int timeoutMs = 5000);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace devhost::testing
