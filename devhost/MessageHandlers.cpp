// The messaging calls: the send gate, sending, the unread list, history,
// read and clear markers, and recalls. Every change pushes its frame to the
// room's members after the handler has built its reply.
#include "devhost/Fields.h"
#include "devhost/Service.h"

namespace devhost {

namespace {
// The kinds a client may send itself; money, notices and plans are made by
// the host only.
const std::set<std::string> kClientTypes = {"msg",   "msgs",       "img",       "audio",
                                            "video", "friendCard", "groupCard", "share"};

// The limit is read as text from the settings; when it is missing, not a string or not a readable
// number, 2000 applies.
int64_t contentLimit(const State& st) {
    auto l = st.settings.limits.find("msg_content_max");
    if (l != st.settings.limits.end() && l->is_string())
        if (auto v = parseId(l->get<std::string>())) return *v;
    return 2000;
}

// A parameter that should be text but may arrive as an object (a body sent
// as JSON instead of JSON text): its JSON text then.
std::string textOrJson(const Call& c, const char* key) {
    auto it = c.params.find(key);
    // Dumping with "replace" swaps invalid UTF-8 for a replacement character, where the default
    // handler would throw.
    if (it != c.params.end() && (it->is_object() || it->is_array()))
        return it->dump(-1, ' ', false, Json::error_handler_t::replace);
    return c.param(key);
}

// Asks the same gate as msgSend but stores nothing, so an OK holds only for this moment and
// msgSend asks again.
Reply allowSend(Call& c) {
    if (auto refusal = c.st.sendRefusal(c.user->user_id, c.param("chatroom")))
        return c.refuse(*refusal);
    return c.ok(Json::object());
}

// The money switches of the room's people: the viewer's, and in a
// one-to-one room the peer's, who must also pass the send gate.
Reply allowTrans(Call& c) {
    const std::string viewer = c.user->user_id, room = c.param("chatroom");
    // "at" throws when a switch is absent, so both users must hold both switches in their privacy
    // map.
    auto flags = [&](const User& u) {
        auto on = [&](const char* flag) { return u.privacy.at(flag) == "1" ? 1 : 0; };
        return Json{{"is_allow_red", on("is_allow_red")},
                    {"is_allow_transfer", on("is_allow_transfer")}};
    };
    // A group needs membership only: the send gate is not asked here, and no "target" is returned.
    if (isGroupId(room)) {
        if (!c.st.member(room, viewer)) return c.refuse("noGroupMember");
        return c.ok(Json{{"self", flags(*c.user)}});
    }
    if (auto refusal = c.st.sendRefusal(viewer, room)) return c.refuse(*refusal);
    // The pair and the peer are dereferenced unchecked, so this must stay below the gate, which
    // has to refuse a room that is not a pair of known users.
    auto pair = c.st.privatePair(room);
    const User& peer = *c.st.userById(pair->first == viewer ? pair->second : pair->first);
    return c.ok(Json{{"self", flags(*c.user)}, {"target", flags(peer)}});
}

Reply msgSend(Call& c) {
    const std::string viewer = c.user->user_id, room = c.param("chatroom");
    // The gate comes before the resend check, so a resend is refused too once the sender may no
    // longer write to the room.
    if (auto refusal = c.st.sendRefusal(viewer, room)) return c.refuse(*refusal);
    const std::string type = c.param("msg_type"), msg = textOrJson(c, "msg"),
                      uuid = c.param("uuid");
    if (!kClientTypes.count(type)) return c.refuse("unsupportedMsgType");
    // Only these two kinds are measured, and the limit itself still passes: with 2000, a length of
    // 2000 is sent and 2001 is refused.
    if ((type == "msg" || type == "msgs") &&
        static_cast<int64_t>(utf16Length(msg)) > contentLimit(c.st))
        return c.refuse("msgTooLong");
    // A resend after a lost reply carries the same uuid: answer what was stored.
    if (const Message* before = c.st.sentBefore(room, viewer, uuid))
        return c.ok(Json{{"msg_id", std::to_string(before->msg_id)},
                         {"time", before->time},
                         {"uuid", before->uuid}});
    Json atUids = c.params.contains("at_uids") ? c.params["at_uids"] : Json::array();
    Message* m = c.st.storeMessage(room, viewer, type, msg, uuid, atUids, c.t);
    if (!m) return c.refuse("msgIdExhausted");
    Reply reply =
        c.ok(Json{{"msg_id", std::to_string(m->msg_id)}, {"time", m->time}, {"uuid", uuid}});
    c.st.pushMessage(*m);
    return reply;
}

// Counts backwards from the newest message and stops at the first id the viewer has read or
// cleared, which relies on messages being in ascending id order. With a read marker of 5, a clear
// marker of 3 and messages 4 to 8, of which 7 is the viewer's own, 8 and 6 count and "unread" is
// "2".
Json unreadRow(State& st, const std::string& viewer, const Room& room, const Message& latest) {
    const int64_t seen = std::max(st.marker(st.readMarkers, viewer, room.id).msg_id,
                                  st.marker(st.clearMarkers, viewer, room.id).msg_id);
    int64_t unread = 0;
    bool at = false;
    for (auto it = room.messages.rbegin(); it != room.messages.rend() && it->msg_id > seen; ++it) {
        if (it->sender == viewer || !st.visible(viewer, room, *it)) continue;
        ++unread;
        // Only unread messages by others get here, so "is_at" drops back to "0" once the mention
        // has been read.
        for (const Json& id : it->at_uids)
            if (id == viewer || id == "all") at = true;
    }
    // Stays empty for a room that is not one-to-one.
    std::string peer;
    if (auto pair = st.privatePair(room.id))
        peer = pair->first == viewer ? pair->second : pair->first;
    // The row shows the latest visible message even when the viewer wrote or already read it;
    // "unread" may then be "0".
    return Json{{"chatroom", room.id},
                {"unread", std::to_string(unread)},
                {"msg_id", std::to_string(latest.msg_id)},
                {"sender", latest.sender},
                {"msg", latest.msg},
                {"time", latest.time},
                {"ref_g", ""},
                {"is_at", at ? "1" : "0"},
                {"mapping_key", peer},
                {"name", latest.name},
                {"uuid", latest.uuid},
                {"role", latest.role},
                {"msg_type", latest.msg_type},
                {"msg_ver", std::to_string(room.version)}};
}

Reply unreadListGet(Call& c) {
    const std::string viewer = c.user->user_id, time = c.param("time");
    // Without a time the whole list is sent; with one, only the rooms that changed after it.
    std::optional<int64_t> since;
    if (!time.empty()) {
        since = parseId(time);
        if (!since) return c.refuse("badRequest");
    }
    Json rows = Json::array();
    for (const auto& [id, room] : c.st.rooms) {
        if (c.st.readRefusal(viewer, id)) continue;
        const Message* latest = nullptr;
        for (auto it = room.messages.rbegin(); it != room.messages.rend() && !latest; ++it)
            if (c.st.visible(viewer, room, *it)) latest = &*it;
        // A room with nothing visible is never sent: the client cannot drop a row.
        if (!latest) continue;
        // The viewer's own markers count as changes, so reading or clearing a room also sends its
        // row again. With a message stamp of 100 and a read stamp of 150, a caller asking since
        // 120 gets the row, and one asking since 150 does not.
        const int64_t stamp =
            std::max({latest->stamp, c.st.marker(c.st.readMarkers, viewer, id).stamp,
                      c.st.marker(c.st.clearMarkers, viewer, id).stamp});
        if (since && stamp <= *since) continue;
        rows.push_back(unreadRow(c.st, viewer, room, *latest));
    }
    return c.ok(rows);
}

Reply msgListGet(Call& c) {
    const std::string viewer = c.user->user_id, room = c.param("chatroom"),
                      anchor = c.param("msg_id");
    if (auto refusal = c.st.readRefusal(viewer, room)) return c.refuse(*refusal);
    // 1 stands for "no anchor" and starts from the newest message.
    int64_t before = 1;
    if (!anchor.empty()) {
        auto n = parseId(anchor);
        if (!n) return c.refuse("badRequest");
        before = *n;
    }
    Json page = Json::array();
    if (Room* r = c.st.findRoom(room)) {
        std::vector<const Message*> picked;
        // Only visible messages fill the page, so hidden ones never shorten it. With ids 1 to 10
        // all visible, a page size of 3 and anchor 8, this picks 7, 6, 5, and the loop below sends
        // them as 5, 6, 7.
        for (auto it = r->messages.rbegin();
             it != r->messages.rend() && picked.size() < c.st.settings.historyPageSize; ++it)
            if ((before <= 1 || it->msg_id < before) && c.st.visible(viewer, *r, *it))
                picked.push_back(&*it);
        for (auto it = picked.rbegin(); it != picked.rend(); ++it)
            page.push_back(State::messageJson(**it));
    }
    return c.ok(page);
}

// A bad id, an unknown or empty room, or one the viewer may not read changes nothing and is still
// answered OK.
Reply msgRead(Call& c) {
    const std::string viewer = c.user->user_id, room = c.param("chatroom");
    auto id = parseId(c.param("msg_id"));
    Room* r = c.st.findRoom(room);
    if (id && r && !r->messages.empty() && !c.st.readRefusal(viewer, room)) {
        // Never past the room's latest message: later ones are not read yet.
        Marker& m = c.st.readMarkers[{viewer, room}];
        // The marker never moves back. With the marker at 5 and the latest message 9, reading 12
        // sets 9, while reading 3 leaves 5.
        m.msg_id = std::max(m.msg_id, std::min(*id, r->messages.back().msg_id));
        m.stamp = c.t;
    }
    return c.ok(Json::object());
}

Reply msgListDel(Call& c) {
    const std::string viewer = c.user->user_id;
    auto rooms = c.params.find("chatrooms");
    if (rooms != c.params.end() && rooms->is_array())
        for (const Json& room : *rooms) {
            if (!room.is_string()) continue;
            Room* r = c.st.findRoom(room);
            if (!r || r->messages.empty() || c.st.readRefusal(viewer, r->id)) continue;
            // Deletes no message: only this viewer's marker moves up to the room's latest id, so
            // the other members are unaffected.
            c.st.clearMarkers[{viewer, r->id}] = Marker{r->messages.back().msg_id, c.t};
        }
    return c.ok(Json::object());
}

// Marks the message recalled and pushes the recall frame to the room.
Reply recall(Call& c, Message& m, const char* p) {
    // The message stays stored and is only flagged. All fields are set before the push, which is
    // handed the changed message.
    m.del = "1";
    m.del_by = c.user->user_id;
    m.p = p;
    m.stamp = c.t;
    // unreadRow sends this version as "msg_ver".
    if (Room* r = c.st.findRoom(m.chatroom)) ++r->version;
    Reply reply = c.ok(Json::object());
    c.st.pushMessage(m);
    return reply;
}

// A bad id, an absent message, an unreadable room and a message hidden from the caller all give
// null, so callers answer "noMessage" without telling which it was.
Message* namedMessage(Call& c) {
    const std::string room = c.param("chatroom");
    auto id = parseId(c.param("msg_id"));
    Message* m = id ? c.st.findMessage(room, *id) : nullptr;
    if (!m || c.st.readRefusal(c.user->user_id, room)) return nullptr;
    if (Room* r = c.st.findRoom(room); !c.st.visible(c.user->user_id, *r, *m)) return nullptr;
    return m;
}

Reply msgRecall(Call& c) {
    Message* m = namedMessage(c);
    if (!m) return c.refuse("noMessage");
    if (m->sender != c.user->user_id) return c.refuse("notSender");
    if (m->del == "1") return c.refuse("alreadyRecalled");
    // Age is counted from when the message was sent, and an age equal to the window still passes.
    if (c.t - m->time > c.st.settings.recallWindowMs) return c.refuse("超过2分钟的消息不能撤回");
    return recall(c, *m, "msgRecall");
}

Reply msgRecallByAdmin(Call& c) {
    const std::string room = c.param("chatroom");
    const Membership* me = isGroupId(room) ? c.st.member(room, c.user->user_id) : nullptr;
    if (!me) return c.refuse("noPermission");
    Message* m = namedMessage(c);
    // The caller must also name the right sender; a mismatch is answered as if the message did not
    // exist.
    if (!m || m->sender != c.param("sender")) return c.refuse("noMessage");
    const Membership* author = c.st.member(room, m->sender);
    // An author who has left the group ranks as "3", so a role "2" member can still recall his
    // messages.
    const std::string authorRole = author ? author->role : "3";
    // Role "1" may recall anyone's message, role "2" only those of role "3". A role "2" member's
    // own message is therefore refused here and has to go through msgRecall, which has the time
    // window this call lacks.
    if (!(me->role == "1" || (me->role == "2" && authorRole == "3")))
        return c.refuse("noPermission");
    if (m->del == "1") return c.refuse("alreadyRecalled");
    return recall(c, *m, "recall");
}
}  // namespace

void addMessageRoutes(RouteTable& routes) {
    auto add = [&](const char* path, BodyKind kind, Handler fn) {
        routes[{"POST", path}] = Route{false, kind, true, true, std::move(fn)};
    };
    add("/api/srvc/v1/allowSend", BodyKind::Wrapped, allowSend);
    add("/api/srvc/v2/msgSend", BodyKind::Wrapped, msgSend);
    add("/api/srvc/v1/allowTrans", BodyKind::Wrapped, allowTrans);
    add("/api/srvc/v2/unreadListGet", BodyKind::Wrapped, unreadListGet);
    add("/api/srvc/v2/msgListGet", BodyKind::Wrapped, msgListGet);
    add("/api/srvc/v1/msgRead", BodyKind::Wrapped, msgRead);
    add("/api/srvc/v1/msgListDel", BodyKind::Wrapped, msgListDel);
    // The two recalls take an Envelope body, unlike the Wrapped calls above.
    add("/api/srvc/v1/msgRecall", BodyKind::Envelope, msgRecall);
    add("/api/srvc/v1/msgRecallByAdmin", BodyKind::Envelope, msgRecallByAdmin);
}

}  // namespace devhost
