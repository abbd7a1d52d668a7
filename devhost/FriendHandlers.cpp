// Friend requests and their threads, the lookup by account number, and the
// changes a user makes to his own friend edges: remark and switches,
// deleting one or several friends.
//
// Each side of an invitation sees its own "invite_state": "1" waiting for
// the viewer's answer, "2" waiting for the other's, "3" refused by the
// viewer, "4" refused by the other, "5" accepted (the viewer asked), "6"
// accepted (the viewer answered), "7" expired.
#include "devhost/Fields.h"
#include "devhost/Service.h"
#include "devhost/Tags.h"
#include "devhost/Util.h"

namespace devhost {

namespace {

std::string inviteState(const Invitation& inv, const std::string& viewer,
                        const std::string& inviter, int64_t now) {
    if (invitationExpired(inv, now)) return "7";
    const bool asked = viewer == inviter;
    switch (inv.state) {
        case Invitation::State::Pending:
            return asked ? "2" : "1";
        case Invitation::State::Accepted:
            return asked ? "5" : "6";
        case Invitation::State::Refused:
            return inv.refusedBy == viewer ? "3" : "4";
        case Invitation::State::Expired:
            break;
    }
    return "7";
}

// The inviter's latest text: what the request row shows as its greeting.
std::string inviteText(const Invitation& inv, const std::string& inviter) {
    for (auto it = inv.thread.rbegin(); it != inv.thread.rend(); ++it)
        if (it->sender == inviter && !it->msgs.empty()) return it->msgs.back();
    return "";
}

// The invitations concerning the viewer, newest change first; with "time"
// only those that changed (or lapsed) after it.
Reply invitedListGet(Call& c) {
    const std::string time = c.param("time");
    std::optional<int64_t> since;
    if (!time.empty()) {
        since = parseId(time);
        if (!since) return c.refuse("badRequest");
    }
    const std::string viewer = c.user->user_id;
    const int64_t now = c.st.now();
    std::vector<std::pair<int64_t, Json>> rows;
    for (const auto& [pair, inv] : c.st.invitations) {
        if (pair.first != viewer && pair.second != viewer) continue;
        const std::string other = pair.first == viewer ? pair.second : pair.first;
        const User* u = c.st.userById(other);
        if (!u) continue;
        // When the viewer's view last changed: the invitation's own stamp,
        // or the moment it lapsed.
        int64_t changed = inv.stamp;
        if (inv.state == Invitation::State::Pending && invitationExpired(inv, now))
            changed = std::max(changed, inv.created + kInvitationTtlMs);
        if (since && changed <= *since) continue;
        rows.emplace_back(changed, Json{{"user_id", other},
                                        {"user_name", u->user_name},
                                        {"invite_state", inviteState(inv, viewer, pair.first, now)},
                                        {"msg", inviteText(inv, pair.first)},
                                        {"time", std::to_string(inv.created)},
                                        {"source_type", "0"},
                                        {"source_uid", ""},
                                        {"source_gid", ""},
                                        {"invite_code", ""},
                                        {"name", u->user_name}});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    Json list = Json::array();
    for (auto& [stamp, row] : rows) list.push_back(std::move(row));
    return c.ok(list);
}

Reply invitedUserGet(Call& c) {
    const std::string target = c.param("target_id");
    const User* u = isUserId(target) ? c.st.userById(target) : nullptr;
    if (!u) return c.refuse("userNotFound");
    return c.ok(userDetail(c.st, c.user->user_id, *u));
}

// Case-insensitive; oneself allowed; a user who hides from number search
// is found only by his friends.
Reply userDetailGetByM(Call& c) {
    const User* u = c.st.userByAccount(c.param("zv_id"));
    if (!u) return c.refuse("userNotFound");
    const std::string viewer = c.user->user_id;
    if (u->user_id != viewer && u->privacy.at("is_allow_find_by_id") == "0" &&
        !c.st.friendEdge(u->user_id, viewer))
        return c.refuse("privacy");
    return c.ok(userDetail(c.st, viewer, *u));
}

// Makes the missing edges of both sides, stores the "alreadyFriends" notice
// in the pair's room (pushed to both) and tells the other party.
void befriend(Call& c, const std::string& actor, const std::string& other) {
    State& st = c.st;
    for (const auto& [owner, peer] : {std::pair(actor, other), std::pair(other, actor)})
        if (!st.friendEdge(owner, peer)) st.friends[{owner, peer}] = FriendEdge{"", "0", "0", c.t};
    const std::string room = actor < other ? actor + other : other + actor;
    if (Message* notice = st.storeMessage(room, actor, "notice", R"({"m":"alreadyFriends"})", "",
                                          Json::array(), st.tick()))
        st.pushMessage(*notice);
    if (st.hub)
        st.hub->push(other, Json{{"p", "server_noti"},
                                 {"api", "friend_updated"},
                                 {"d", Json::array({{{"user_id", actor}, {"status", "1"}}})}}
                                .dump());
}

// Answers the request that "user_id" sent the viewer.
Reply invitedUpdate(Call& c) {
    const std::string viewer = c.user->user_id, inviter = c.param("user_id"),
                      accept = c.param("is_accept");
    if (accept != "1" && accept != "0") return c.refuse("badRequest");
    auto it = c.st.invitations.find({inviter, viewer});
    if (it == c.st.invitations.end()) return c.refuse("noInvitation");
    Invitation& inv = it->second;
    if (invitationExpired(inv, c.st.now())) return c.refuse("已过期");
    if (inv.state != Invitation::State::Pending) return c.refuse("alreadyHandled");
    inv.stamp = c.t;
    if (accept == "0") {
        inv.state = Invitation::State::Refused;
        inv.refusedBy = viewer;
        return c.ok(Json::object());
    }
    if (!c.st.userById(inviter)) return c.refuse("userNotFound");
    inv.state = Invitation::State::Accepted;
    inv.acceptedVia = "accept";
    befriend(c, viewer, inviter);
    return c.ok(Json::object());
}

// The invitation a thread key names, in either order of its two ids, when
// the viewer is one of them.
Invitation* threadOf(Call& c, const std::string& key) {
    if (!allDigitsOf(key, 16)) return nullptr;
    const std::string a = key.substr(0, 8), b = key.substr(8);
    const std::string viewer = c.user->user_id;
    if (a != viewer && b != viewer) return nullptr;
    for (const auto& pair : {std::pair(a, b), std::pair(b, a)})
        if (auto it = c.st.invitations.find(pair); it != c.st.invitations.end()) return &it->second;
    return nullptr;
}

Reply invitedMsgListGet(Call& c) {
    Invitation* inv = threadOf(c, c.param("invited_id"));
    if (!inv) return c.refuse("noInvitation");
    Json list = Json::array();
    for (const ThreadEntry& e : inv->thread)
        list.push_back(
            Json{{"msg_id", std::to_string(e.msg_id)}, {"sender", e.sender}, {"msgs", e.msgs}});
    return c.ok(list);
}

Reply invitedReply(Call& c) {
    Invitation* inv = threadOf(c, c.param("invited_id"));
    if (!inv) return c.refuse("noInvitation");
    const std::string msg = c.param("msg");
    if (msg.empty()) return c.refuse("emptyMsg");
    inv->thread.push_back(ThreadEntry{c.st.nextThreadId++, c.user->user_id, {msg}});
    inv->stamp = c.t;
    return c.ok(Json::object());
}

// Changes only the keys present; a switch takes "0" or "1".
Reply friendUpdate(Call& c) {
    const std::string viewer = c.user->user_id, target = c.param("user_id");
    FriendEdge* e = isUserId(target) ? c.st.friendEdge(viewer, target) : nullptr;
    if (!e) return c.refuse("noFriend");
    for (const char* flag : {"is_mute", "is_top"})
        if (auto v = c.params.find(flag); v != c.params.end())
            if (!v->is_string() || (*v != "0" && *v != "1")) return c.refuse("badRequest");
    if (auto v = c.params.find("user_alias"); v != c.params.end()) {
        if (!v->is_string()) return c.refuse("badRequest");
        e->user_alias = v->get<std::string>();
    }
    if (auto v = c.params.find("is_mute"); v != c.params.end()) e->is_mute = *v;
    if (auto v = c.params.find("is_top"); v != c.params.end()) e->is_top = *v;
    e->stamp = c.t;
    return c.ok(Json::object());
}

// One-sided: the viewer stops listing the friend, who keeps his own edge
// (and then meets "noFriend" on sending).
void removeFriend(Call& c, const std::string& target) {
    FriendEdge* e = c.st.friendEdge(c.user->user_id, target);
    if (!e) return;
    e->deleted = true;
    e->stamp = c.t;
    dropFromTags(c.st, c.user->user_id, target);
    if (c.st.hub)
        c.st.hub->push(target,
                       Json{{"p", "server_noti"},
                            {"api", "friend_updated"},
                            {"d", Json::array({{{"user_id", c.user->user_id}, {"status", "0"}}})}}
                           .dump());
}

Reply friendDel(Call& c) {
    const std::string target = c.param("user_id");
    if (!isUserId(target) || !c.st.friendEdge(c.user->user_id, target)) return c.refuse("noFriend");
    removeFriend(c, target);
    return c.ok(Json::object());
}

Reply friendDelByList(Call& c) {
    auto ids = c.params.find("user_ids");
    if (ids == c.params.end() || !ids->is_array() || ids->empty()) return c.refuse("badRequest");
    int64_t max = 50;
    if (auto l = c.st.settings.limits.find("friendDelByList_max");
        l != c.st.settings.limits.end() && l->is_string())
        max = parseId(l->get<std::string>()).value_or(max);
    if (static_cast<int64_t>(ids->size()) > max) return c.refuse("overLimit");
    for (const Json& id : *ids)
        if (!id.is_string() || !isUserId(id.get<std::string>())) return c.refuse("badRequest");
    for (const Json& id : *ids) removeFriend(c, id.get<std::string>());
    return c.ok(Json::object());
}

}  // namespace

Json userDetail(State& st, const std::string& viewer, const User& u) {
    const FriendEdge* e = st.friendEdge(viewer, u.user_id);
    return Json{{"zv_id", u.zv_id},
                {"note", u.note},
                {"op", ""},
                {"user_area", u.user_area},
                {"user_id", u.user_id},
                {"user_image", u.user_image},
                {"user_name", u.user_name},
                {"user_alias", e ? e->user_alias : ""},
                {"user_sex", u.user_sex},
                {"mode", ""},
                {"msg", ""}};
}

void addFriendRoutes(RouteTable& routes) {
    auto add = [&](const char* path, Handler fn) {
        routes[{"POST", path}] = Route{false, BodyKind::Wrapped, true, true, std::move(fn)};
    };
    add("/api/srvc/v1/invitedListGet", invitedListGet);
    add("/api/srvc/v1/invitedUserGet", invitedUserGet);
    add("/api/srvc/v1/invitedUpdate", invitedUpdate);
    add("/api/srvc/v1/invitedMsgListGet", invitedMsgListGet);
    add("/api/srvc/v1/invitedReply", invitedReply);
    add("/api/srvc/v1/userDetailGetByM", userDetailGetByM);
    add("/api/srvc/v1/friendUpdate", friendUpdate);
    add("/api/srvc/v1/friendDel", friendDel);
    add("/api/srvc/v1/friendDelByList", friendDelByList);
}

}  // namespace devhost
