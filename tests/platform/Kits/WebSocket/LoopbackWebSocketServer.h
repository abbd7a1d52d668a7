#pragma once
// A small WebSocket server on 127.0.0.1 (port chosen by the OS) for the
// client's tests. It runs on its own thread; the test drives the latest
// connection (send, fragment, close, drop) and reads what it recorded.
// Pings are answered with pongs by the server stream itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wstest {

class LoopbackWebSocketServer {
  public:
    enum class Mode {
        Accept,     // upgrade every request
        Refuse401,  // answer the upgrade request with HTTP 401
        Refuse503,  // answer the upgrade request with HTTP 503
        Stall,      // accept TCP, never answer
    };

    explicit LoopbackWebSocketServer(Mode mode = Mode::Accept);
    ~LoopbackWebSocketServer();
    LoopbackWebSocketServer(const LoopbackWebSocketServer&) = delete;
    LoopbackWebSocketServer& operator=(const LoopbackWebSocketServer&) = delete;

    unsigned short port() const;
    std::string url(const std::string& pathAndQuery = "/ws") const;

    // Act on the latest upgraded connection.
    void sendText(const std::string& text);
    // One message in several frames: the first text, the rest continuation.
    void sendFragments(const std::vector<std::string>& fragments);
    void closeWith(uint16_t code, const std::string& reason);
    // Ends the TCP connection without a close frame.
    void drop();

    // What the server saw (thread-safe copies).
    int connections() const;
    std::string lastTarget() const;
    std::vector<std::string> textFrames() const;
    std::vector<std::string> pings() const;
    // The close frame the client sent, if any.
    std::optional<std::pair<uint16_t, std::string>> clientClose() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace wstest
