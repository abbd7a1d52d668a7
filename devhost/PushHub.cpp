/*
 * Keeps a list of connected sockets it does not own and acts on them by user id or by token.
 * Sending, closing and aborting go through one filter that hands back a copy of the matching
 * pointers, and the returned counts are taken from that copy. Armed upgrade refusals are a
 * separate countdown that has no effect on sockets already listed.
 */
#include "devhost/PushHub.h"

#include <algorithm>

namespace devhost {

void PushHub::add(PushSocket* socket) {
    // Ids come from a rising counter, so a reconnect gets a new one.
    socket->info.id = nextId_++;
    sockets_.push_back(socket);
}

void PushHub::remove(PushSocket* socket) {
    // Drops the pointer without deleting the socket; an unlisted pointer changes nothing.
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
}

std::vector<PushSocket*> PushHub::matching(const std::string& userId) const {
    std::vector<PushSocket*> out;
    for (PushSocket* s : sockets_)
        if (userId.empty() || s->info.user_id == userId) out.push_back(s);
    return out;
}

size_t PushHub::push(const std::string& userId, const std::string& text) {
    size_t n = 0;
    for (PushSocket* s : matching(userId)) {
        // Skipped sockets are not counted: two sockets with one black-holed give 1.
        if (s->info.blackhole) continue;
        s->send(text);
        ++n;
    }
    return n;
}

size_t PushHub::closeUser(const std::string& userId, uint16_t code, const std::string& reason) {
    auto list = matching(userId);
    for (PushSocket* s : list) s->close(code, reason);
    return list.size();
}

size_t PushHub::closeToken(const std::string& token, uint16_t code, const std::string& reason) {
    size_t n = 0;
    for (PushSocket* s : matching("")) {
        if (s->info.token != token) continue;
        s->close(code, reason);
        ++n;
    }
    return n;
}

size_t PushHub::abort(const std::string& userId) {
    auto list = matching(userId);
    for (PushSocket* s : list) s->abort();
    return list.size();
}

size_t PushHub::setBlackhole(const std::string& userId, bool on) {
    size_t n = 0;
    for (PushSocket* s : matching(userId)) {
        // Sockets already in the wanted state are not counted, so repeating a call returns 0.
        if (s->info.blackhole == on) continue;
        if (on) {
            s->info.blackhole = true;
            s->blackhole();
        } else {
            s->abort();
        }
        ++n;
    }
    return n;
}

void PushHub::refuseNext(int count, int status) {
    // A new call replaces what was armed; zero or a negative count disarms it.
    refuseCount_ = std::max(count, 0);
    refuseStatus_ = status;
}

std::optional<int> PushHub::takeRefusal() {
    // After refuseNext(2, 503), two calls give 503 and the third gives nullopt.
    if (refuseCount_ <= 0) return std::nullopt;
    --refuseCount_;
    return refuseStatus_;
}

Json PushHub::sessions() const {
    Json out = Json::array();
    for (const PushSocket* s : sockets_) {
        const SocketInfo& i = s->info;
        out.push_back(Json{{"id", i.id},
                           {"user_id", i.user_id},
                           {"connected_at", i.connected_at},
                           {"pings", i.pings},
                           {"last_ping_payload", i.last_ping_payload},
                           {"last_ping_at", i.last_ping_at},
                           {"frames_sent", i.frames_sent},
                           {"blackhole", i.blackhole}});
    }
    return out;
}

}  // namespace devhost
