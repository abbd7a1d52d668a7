#pragma once
// A WebSocket client (RFC 6455) for ws: and wss: URLs. All network work runs
// on one socket thread; every event reaches the delegate on the delegate
// queue (the main queue unless set), in the order it happened. Call the
// client from that queue. A client opens once: after it closes or fails,
// make a new one.
//
//   auto socket = std::make_shared<kits::WebSocketClient>("ws://127.0.0.1:8080/ws");
//   socket->setDelegate(self);
//   socket->open();
#include <cstdint>
#include <memory>
#include <string>

#include "Dispatch/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"

namespace kits {

inline constexpr const char* WebSocketErrorDomain = "kits.WebSocketErrorDomain";

// Codes of WebSocketErrorDomain.
enum WebSocketErrorCode : int64_t {
    WebSocketErrorInvalidURL = 1,         // not a ws: or wss: URL with a host
    WebSocketErrorConnectFailed = 2,      // name lookup or TCP connect failed
    WebSocketErrorTLSFailed = 3,          // TLS handshake or certificate check failed
    WebSocketErrorHandshakeTimedOut = 4,  // not open within the handshake time limit
    WebSocketErrorUpgradeRefused = 5,     // HTTP answer other than 101; see the status key
    WebSocketErrorProtocol = 6,           // malformed upgrade answer or frames
    WebSocketErrorConnectionLost = 7,     // the connection ended without a close frame
};

// userInfo key of WebSocketErrorUpgradeRefused: the HTTP status (e.g. 401).
inline constexpr const char* WebSocketHTTPStatusCodeKey = "WebSocketHTTPStatusCode";

// Close codes the client itself uses.
inline constexpr int64_t WebSocketCloseNormal = 1000;
inline constexpr int64_t WebSocketCloseGoingAway = 1001;
// Reported when no close frame was exchanged (never sent on the wire).
inline constexpr int64_t WebSocketCloseAbnormal = 1006;

enum class WebSocketReadyState : int { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

// Event receiver; every method has an empty default body.
class WebSocketDelegate {
  public:
    virtual ~WebSocketDelegate() = default;
    virtual void webSocketDidOpen() {}
    // The connection could not be opened or was lost; no other event follows.
    virtual void didFailWithError(const NSError& error) {}
    // The connection closed; wasClean tells whether close frames were exchanged.
    virtual void didCloseWithCode(int64_t code, const std::string& reason, bool wasClean) {}
    // One whole message (fragments joined); a binary one comes as its bytes.
    virtual void didReceiveMessage(const std::string& message) {}
    virtual void didReceivePong(const NSData& data) {}
};

class WebSocketClient {
  public:
    explicit WebSocketClient(std::string url);
    // Ends the connection without telling the delegate: an open connection
    // is closed with 1001 in the background, a connecting one is cancelled.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    const std::string& url() const { return url_; }

    std::shared_ptr<WebSocketDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<WebSocketDelegate>& delegate);
    dispatch_queue_t delegateQueue() const;
    // nullptr restores the main queue.
    void setDelegateQueue(dispatch_queue_t queue);

    // Starts connecting. Only the first call does anything.
    void open();
    // Closes with 1000 and no reason.
    void close();
    // Sends a close frame and reports didCloseWithCode once the server
    // answered (or the connection ended). Closing while still connecting
    // cancels the attempt and reports WebSocketCloseAbnormal, not clean.
    // A code outside what a client may send (1000, 1001–1014 minus the
    // reserved 1004–1006 and 1015, 3000–4999) is sent as 1000; the reason
    // is cut to the 123 bytes a close frame can carry.
    void closeWithCode(int64_t code, const std::string& reason);

    // Queue one text frame / one ping. False (nothing sent) unless the
    // socket is open; sendPing also refuses payloads over 125 bytes.
    [[nodiscard]] bool sendString(const std::string& text);
    [[nodiscard]] bool sendPing(const NSData& data);

    // Changes only on the owner's side: to Closing inside close(), to Open
    // and Closed on the delegate queue just before the event that reports
    // it. Read on that queue (the owner's), it is what the owner last did
    // or was last told, so right after close() it is Closing until the
    // close (or failure) event arrives.
    WebSocketReadyState readyState() const;

    struct Impl;

  private:
    std::string url_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace kits

namespace platform::testing {
// The limit for reaching the open state (resolve, connect, TLS, upgrade),
// 15 s unless a test lowers it, for the current runtime. Applies to
// clients opened afterwards.
void setWebSocketHandshakeTimeout(double seconds);
}  // namespace platform::testing
