// The push sockets of signed-in users: who is connected, fan-out of frames,
// closing by token or user, and the socket test controls.
#pragma once

#include "devhost/Bodies.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devhost {

// What the hub and the controls know of one open socket.
struct SocketInfo {
    uint64_t id = 0;
    std::string user_id, token;
    int64_t connected_at = 0;
    uint64_t pings = 0;
    std::string last_ping_payload;
    int64_t last_ping_at = 0;
    uint64_t frames_sent = 0;
    bool blackhole = false;
};

// One open socket as the hub drives it; the connection that owns it
// registers it while open. Everything runs on the server's one I/O thread.
class PushSocket {
  public:
    virtual ~PushSocket() = default;
    // Queues a text frame; frames leave in the order given.
    virtual void send(std::string text) = 0;
    // Queues a close frame after the frames already queued.
    virtual void close(uint16_t code, std::string reason) = 0;
    // Drops the connection without a close frame.
    virtual void abort() = 0;
    // Stops reading and writing without closing (no pongs, no frames).
    virtual void blackhole() = 0;
    SocketInfo info;
};

class PushHub {
  public:
    void add(PushSocket* socket);
    void remove(PushSocket* socket);

    // Each returns how many sockets it reached. An empty user id means all.
    size_t push(const std::string& userId, const std::string& text);
    size_t closeUser(const std::string& userId, uint16_t code, const std::string& reason);
    size_t closeToken(const std::string& token, uint16_t code, const std::string& reason);
    size_t abort(const std::string& userId);
    // Turning a black hole off drops those sockets: a socket that stopped
    // reading cannot resume its frame stream.
    size_t setBlackhole(const std::string& userId, bool on);

    // The next `count` upgrades are refused with `status`.
    void refuseNext(int count, int status);
    // The status to refuse this upgrade with, if one is armed; consumes it.
    std::optional<int> takeRefusal();

    Json sessions() const;
    size_t size() const { return sockets_.size(); }

  private:
    // Sockets matching the user (all for an empty id), copied so a socket may
    // leave the hub while the caller walks the list.
    std::vector<PushSocket*> matching(const std::string& userId) const;
    std::vector<PushSocket*> sockets_;
    uint64_t nextId_ = 1;
    int refuseCount_ = 0;
    int refuseStatus_ = 503;
};

}  // namespace devhost
