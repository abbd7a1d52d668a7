// Friends, groups, chat rooms and messages of the host's model: the send
// gate, visibility, storing and pushing messages.
#include "devhost/Fields.h"
#include "devhost/State.h"

#include <climits>

namespace devhost {

namespace {
// The limit itself, 2147483647, is still handed out; storeMessage refuses after it.
constexpr int64_t kMaxMsgId = INT32_MAX;  // the client reads ids as 32-bit signed integers
const std::set<std::string> kFileTypes = {"img", "audio", "video"};
}  // namespace

// An edge runs one way, from owner to friend. A deleted edge stays in the map but counts as absent
// here.
FriendEdge* State::friendEdge(const std::string& owner, const std::string& friendId) {
    auto it = friends.find({owner, friendId});
    return it == friends.end() || it->second.deleted ? nullptr : &it->second;
}

bool State::blocks(const std::string& owner, const std::string& target) const {
    auto it = blockList.find({owner, target});
    return it != blockList.end() && it->second.blocked;
}

// A dismissed group is hidden here although it stays in the map. Code that must still reach its
// history looks in groups directly, as readRefusal and visible do.
Group* State::liveGroup(const std::string& groupId) {
    auto it = groups.find(groupId);
    return it == groups.end() || it->second.dismissed ? nullptr : &it->second;
}

// Null covers an unknown or dismissed group, a user who never joined and one who has left, so
// callers need no separate checks.
Membership* State::member(const std::string& groupId, const std::string& userId) {
    Group* g = liveGroup(groupId);
    if (!g) return nullptr;
    auto it = g->members.find(userId);
    return it == g->members.end() || it->second.left ? nullptr : &it->second;
}

// A private room id is two 8-digit user ids joined with the smaller first. 1000000110000002 splits
// into 10000001 and 10000002; the reverse order fails the strict comparison, as does a user paired
// with himself. This gives each pair exactly one room id.
std::optional<std::pair<std::string, std::string>> State::privatePair(
    const std::string& room) const {
    if (!allDigitsOf(room, 16)) return std::nullopt;
    std::string a = room.substr(0, 8), b = room.substr(8);
    if (!(a < b) || !users.count(a) || !users.count(b)) return std::nullopt;
    return std::make_pair(std::move(a), std::move(b));
}

// Returns the refusal code, or nullopt when the user may send.
std::optional<std::string> State::sendRefusal(const std::string& userId, const std::string& room) {
    if (isGroupId(room)) {
        Membership* m = member(room, userId);
        if (!m) return "noGroupMember";
        // Cannot throw: member() returned a membership, so the group is in the map.
        const Group& g = groups.at(room);
        auto banAll = g.flags.find("is_ban_all");
        bool muted = g.ban_list.count(userId) || (banAll != g.flags.end() && banAll->second == "1");
        // A personal ban and the group-wide one silence only role "3"; the other roles may still
        // send.
        if (muted && m->role == "3") return "isBan";
        return std::nullopt;
    }
    auto pair = privatePair(room);
    if (!pair || (pair->first != userId && pair->second != userId)) return "noFriend";
    const std::string peer = pair->first == userId ? pair->second : pair->first;
    // Blocks are tested before friendship, so a blocked pair that is no longer friends gets the
    // block code. The user's own block is reported ahead of the peer's.
    if (blocks(userId, peer)) return "blacklist";
    if (blocks(peer, userId)) return "blacklisted";
    // Both directed edges must be live; if either side deleted the other, neither can send.
    if (!friendEdge(userId, peer) || !friendEdge(peer, userId)) return "noFriend";
    return std::nullopt;
}

std::optional<std::string> State::readRefusal(const std::string& userId, const std::string& room) {
    if (isGroupId(room)) {
        // A former member keeps reading what he saw while he belonged.
        auto g = groups.find(room);
        // Looks in groups rather than through liveGroup, so a dismissed group stays readable to
        // those it lists.
        if (g == groups.end() || !g->second.members.count(userId)) return "noGroupMember";
        return std::nullopt;
    }
    auto pair = privatePair(room);
    // Blocks and ended friendships do not matter for reading, unlike for sending.
    if (!pair || (pair->first != userId && pair->second != userId)) return "noFriend";
    return std::nullopt;
}

std::vector<std::string> State::roomMembers(const std::string& room) {
    // Both users are returned, whatever their blocks or friendship.
    if (auto pair = privatePair(room)) return {pair->first, pair->second};
    std::vector<std::string> out;
    if (Group* g = liveGroup(room))
        for (const auto& [id, m] : g->members)
            if (!m.left) out.push_back(id);
    return out;
}

Room* State::findRoom(const std::string& id) {
    auto it = rooms.find(id);
    return it == rooms.end() ? nullptr : &it->second;
}

Message* State::findMessage(const std::string& room, int64_t msgId) {
    Room* r = findRoom(room);
    if (!r) return nullptr;
    // Binary search works because storeMessage appends with rising ids. With ids 3, 7 and 9,
    // looking for 8 lands on 9, which the comparison below rejects.
    auto it = std::lower_bound(r->messages.begin(), r->messages.end(), msgId,
                               [](const Message& m, int64_t id) { return m.msg_id < id; });
    return it == r->messages.end() || it->msg_id != msgId ? nullptr : &*it;
}

Marker State::marker(const std::map<UserRoom, Marker>& markers, const std::string& userId,
                     const std::string& room) const {
    auto it = markers.find({userId, room});
    return it == markers.end() ? Marker{} : it->second;
}

bool State::visible(const std::string& userId, const Room& room, const Message& m) {
    // A user's clear marker hides that message and the ones before it from him alone.
    if (m.msg_id <= marker(clearMarkers, userId, room.id).msg_id) return false;
    if (!room.group) return true;
    auto g = groups.find(room.id);
    if (g == groups.end()) return false;
    auto ms = g->second.members.find(userId);
    if (ms == g->second.members.end()) return false;
    // Both ends of a period count, so a message stamped at the very moment of leaving is visible.
    // Someone who left and came back has a gap between periods, and messages from it stay hidden.
    for (const auto& [joined, left] : ms->second.periods)
        if (joined <= m.time && m.time <= left) return true;
    return false;
}

Message* State::sentBefore(const std::string& room, const std::string& sender,
                           const std::string& uuid) {
    if (uuid.empty()) return nullptr;
    // The key holds room and sender too, so the same uuid from another user or in another room is
    // not taken for a repeat.
    auto it = sentUuids.find({room, sender, uuid});
    return it == sentUuids.end() ? nullptr : findMessage(room, it->second);
}

Message* State::storeMessage(const std::string& room, const std::string& sender,
                             const std::string& msgType, const std::string& msg,
                             const std::string& uuid, const Json& atUids, int64_t time) {
    // Checked before rooms[room] below can create the room, so a refused message leaves no empty
    // room behind.
    if (nextMsgId > kMaxMsgId) return nullptr;
    Room& r = rooms[room];
    r.id = room;
    r.group = isGroupId(room);
    Message m;
    m.msg_id = nextMsgId++;
    m.chatroom = room;
    m.sender = sender;
    m.msg_type = msgType;
    m.msg = msg;
    m.uuid = uuid;
    m.time = m.stamp = time;
    if (atUids.is_array())
        for (const Json& id : atUids)
            if (id.is_string()) m.at_uids.push_back(id);
    const User* u = userById(sender);
    m.name = u ? u->user_name : "";
    if (r.group) {
        auto g = groups.find(room);
        if (g != groups.end()) {
            auto ms = g->second.members.find(sender);
            if (ms != g->second.members.end()) {
                m.role = ms->second.role;
                // A non-empty group alias replaces the user name. Name and role are copied into
                // the message, so later changes to the membership do not alter it.
                if (!ms->second.member_alias.empty()) m.name = ms->second.member_alias;
            }
        }
    }
    // A chat file becomes readable in every room a message referring to it goes to.
    if (kFileTypes.count(msgType)) {
        Json body = parseJsonBody(msg).value_or(Json());
        std::string src = textField(body, "src");
        // Only a known file of type "message" gains the room as an owner; other references are
        // stored as plain text without granting anything.
        if (auto f = files.find(src);
            !src.empty() && f != files.end() && f->second.type == "message")
            f->second.owners.insert(room);
    }
    if (!uuid.empty()) sentUuids[{room, sender, uuid}] = m.msg_id;
    ++r.version;
    r.messages.push_back(std::move(m));
    Message& stored = r.messages.back();
    // Sending counts as reading: the sender's own marker moves up to this message.
    Marker& read = readMarkers[{sender, room}];
    read.msg_id = std::max(read.msg_id, stored.msg_id);
    read.stamp = time;
    return &stored;
}

Json State::messageJson(const Message& m) {
    // The id goes out as text, and the time twice, as "time" and "t".
    return Json{{"p", m.p},
                {"msg_id", std::to_string(m.msg_id)},
                {"sender", m.sender},
                {"chatroom", m.chatroom},
                {"msg_type", m.msg_type},
                {"msg", m.msg},
                {"time", m.time},
                {"t", m.time},
                {"uuid", m.uuid},
                {"name", m.name},
                {"role", m.role},
                {"ref_g", ""},
                {"at_uids", m.at_uids},
                {"del", m.del},
                {"del_by", m.del_by}};
}

// Does nothing without a hub. Storing and pushing are separate steps, so loading can store
// messages silently.
void State::pushMessage(const Message& m) {
    if (!hub) return;
    // The replace handler swaps invalid UTF-8 for a replacement character; the default one would
    // throw.
    const std::string frame = messageJson(m).dump(-1, ' ', false, Json::error_handler_t::replace);
    // The sender is among the members, so his own sockets get the frame too.
    for (const std::string& id : roomMembers(m.chatroom)) hub->push(id, frame);
}

}  // namespace devhost
