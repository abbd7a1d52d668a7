// The contact lists: friends, one user's detail, the viewer's groups and a
// group's members. Friend and group lists are incremental by the reply time
// "t" the client sends back as "time"; removed entries come once, as
// tombstones with status "0", and never in a full list.
#include "devhost/Fields.h"
#include "devhost/Service.h"
#include "devhost/Util.h"

namespace devhost {

namespace {
const char* const kGroupFlags[] = {"is_allow_add",     "is_allow_card",      "is_allow_find",
                                   "is_allow_invited", "is_manual_validate", "is_allow_share"};

// The "time" of an incremental call: nullopt for a full list ("" or absent),
// false in *bad when it is not a number.
std::optional<int64_t> sinceParam(const Call& c, bool* bad) {
    const std::string time = c.param("time");
    *bad = false;
    // A full list and a bad number both return nullopt, so callers must look at *bad before using
    // the result.
    if (time.empty()) return std::nullopt;
    auto v = parseId(time);
    *bad = !v;
    return v;
}

// Whether a tombstone made at `stamp` belongs in a reply: incremental only,
// changed after "time", and still kept.
bool tombstoneDue(const Call& c, std::optional<int64_t> since, int64_t stamp) {
    // With a kept time of 1000 ms, since 500 and stamp 800, the tombstone is sent while c.t is at
    // most 1800 and dropped from 1801 on.
    return since && stamp > *since && c.t - stamp <= c.st.settings.tombstoneTtlMs;
}

// The name, zv_id and image come from the other user's profile; alias, mute and top come from the
// edge passed in, which is the viewer's own setting.
Json friendJson(const User& u, const FriendEdge& e, const std::string& status, bool blocked) {
    return Json{{"user_id", u.user_id},
                {"user_name", u.user_name},
                {"zv_id", u.zv_id},
                {"user_alias", e.user_alias},
                {"user_image", u.user_image},
                {"is_mute", e.is_mute},
                {"is_top", e.is_top},
                {"status", status},
                {"is_blacklist", blocked ? "1" : "0"}};
}

Reply friendListGet(Call& c) {
    bool bad = false;
    const auto since = sinceParam(c, &bad);
    if (bad) return c.refuse("badRequest");
    const std::string viewer = c.user->user_id;
    Json rows = Json::array();
    // Keys are ordered by owner, then by the other user. {viewer, ""} sorts before every real
    // entry of the viewer, and the walk ends at the first key with another owner.
    for (auto it = c.st.friends.lower_bound({viewer, ""});
         it != c.st.friends.end() && it->first.first == viewer; ++it) {
        const FriendEdge& e = it->second;
        const User* u = c.st.userById(it->first.second);
        if (!u) continue;
        // Deleted edges stay in the map so that they can be reported as tombstones. This branch
        // never falls through, so a full list leaves them out.
        if (e.deleted) {
            if (tombstoneDue(c, since, e.stamp)) rows.push_back(friendJson(*u, e, "0", false));
            continue;
        }
        // Blocks use the same (owner, other) key as edges, so the edge's key finds the block. No
        // entry counts as stamp 0, which never makes a row look newer.
        auto b = c.st.blockList.find(it->first);
        const int64_t blockStamp = b == c.st.blockList.end() ? 0 : b->second.stamp;
        // A row is due when the edge, the block or the profile changed after "time". With since
        // 500 and stamps 300, 700 and 400, the latest is 700 and the row is sent.
        if (since && std::max({e.stamp, blockStamp, u->profile_stamp}) <= *since) continue;
        rows.push_back(friendJson(*u, e, "1", c.st.blocks(viewer, u->user_id)));
    }
    return c.ok(rows);
}

Reply friendUserGet(Call& c) {
    const std::string target = c.param("target_id");
    // A malformed id gets the same answer as an unknown one, without a lookup.
    const User* u = isUserId(target) ? c.st.userById(target) : nullptr;
    if (!u) return c.refuse("userNotFound");
    // The target need not be a friend: without an edge the detail is still returned, with an empty
    // alias.
    const FriendEdge* e = c.st.friendEdge(c.user->user_id, target);
    return c.ok(Json{{"zv_id", u->zv_id},
                     {"note", u->note},
                     {"op", ""},
                     {"user_area", u->user_area},
                     {"user_id", u->user_id},
                     {"user_image", u->user_image},
                     {"user_name", u->user_name},
                     {"user_alias", e ? e->user_alias : ""},
                     {"user_sex", u->user_sex},
                     {"mode", ""},
                     {"msg", ""}});
}

Json groupJson(const Group& g, const Membership& m, const std::string& status) {
    Json row{{"group_id", g.group_id}, {"group_name", g.group_name}, {"status", status},
             {"is_mute", m.is_mute},   {"is_top", m.is_top},         {"group_no", g.group_no}};
    for (const char* flag : kGroupFlags) {
        auto f = g.flags.find(flag);
        // A flag the group does not store is sent as "0", so every row carries the full set of
        // keys.
        row[flag] = f == g.flags.end() ? "0" : f->second;
    }
    row["role"] = m.role;
    return row;
}

Reply groupListGet(Call& c) {
    bool bad = false;
    const auto since = sinceParam(c, &bad);
    if (bad) return c.refuse("badRequest");
    const std::string viewer = c.user->user_id;
    Json rows = Json::array();
    // Memberships are stored inside each group, so finding the viewer's groups means walking all
    // of them.
    for (const auto& [id, g] : c.st.groups) {
        auto m = g.members.find(viewer);
        if (m == g.members.end()) continue;
        // Either a change to the group's own data or one to the viewer's membership makes the row
        // new for an incremental call.
        const int64_t stamp = std::max(g.info_stamp, m->second.stamp);
        // Leaving and dismissal look the same to the client. The membership record must outlive
        // both, because the tombstone row is built from it.
        if (g.dismissed || m->second.left) {
            if (tombstoneDue(c, since, stamp)) rows.push_back(groupJson(g, m->second, "0"));
            continue;
        }
        if (since && stamp <= *since) continue;
        rows.push_back(groupJson(g, m->second, "1"));
    }
    return c.ok(rows);
}

Reply groupMembersGet(Call& c) {
    const std::string viewer = c.user->user_id, groupId = c.param("group_id");
    // This must come before at(), which throws for an id that is not in the map.
    if (!isGroupId(groupId) || !c.st.member(groupId, viewer)) return c.refuse("noGroupMember");
    const Group& g = c.st.groups.at(groupId);
    // The pointers refer into g.members, so nothing may change that map until the rows are built.
    std::vector<std::pair<std::string, const Membership*>> list;
    for (const auto& [id, m] : g.members)
        if (!m.left && c.st.userById(id)) list.emplace_back(id, &m);
    // Owner first, then admins, then members, each by the time they joined.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        // tie compares role first and looks at joined only when the roles are equal. Members equal
        // in both keep the order they had in g.members.
        return std::tie(a.second->role, a.second->joined) <
               std::tie(b.second->role, b.second->joined);
    });
    Json members = Json::array();
    for (const auto& [id, m] : list) {
        // Dereferenced without a test because the loop above left out ids that have no user.
        const User& u = *c.st.userById(id);
        const FriendEdge* e = c.st.friendEdge(viewer, id);
        members.push_back(Json{{"user_id", id},
                               {"user_name", u.user_name},
                               {"zv_id", u.zv_id},
                               {"user_alias", e ? e->user_alias : ""},
                               {"user_image", u.user_image},
                               {"is_mute", e ? e->is_mute : "0"},
                               {"is_top", e ? e->is_top : "0"},
                               {"status", "1"},
                               {"is_blacklist", e && c.st.blocks(viewer, id) ? "1" : "0"},
                               {"member_alias", m->member_alias},
                               {"role", m->role}});
    }
    return c.ok(Json{{"group_members", members}});
}
// Sets or clears the viewer's block on a user. The friend stays listed
// (with "is_blacklist"), and the next send gate sees the change at once.
Reply friendBlacklistUpdate(Call& c) {
    const std::string viewer = c.user->user_id, target = c.param("target_id"),
                      on = c.param("is_blacklist");
    if (!isUserId(target) || !c.st.userById(target)) return c.refuse("userNotFound");
    // Checked after the lookup, so an unknown target answers "userNotFound" even when the flag is
    // wrong too.
    if (target == viewer || (on != "1" && on != "0")) return c.refuse("badRequest");
    // Unblocking stores a false entry instead of erasing the old one. Its fresh stamp is what lets
    // an incremental friendListGet report the change.
    c.st.blockList[{viewer, target}] = Block{on == "1", c.t};
    return c.ok(Json::object());
}

// How many people the user lists now.
size_t friendCount(const State& st, const std::string& owner) {
    size_t n = 0;
    // Same ordered walk as in friendListGet. Deleted edges are still in the map and must not
    // count.
    for (auto it = st.friends.lower_bound({owner, ""});
         it != st.friends.end() && it->first.first == owner; ++it)
        n += it->second.deleted ? 0 : 1;
    return n;
}

// Asks a user for friendship. It is granted at once when the target still
// lists the viewer or does not check requests; otherwise it waits as a
// pending invitation with its thread.
Reply friendInvite(Call& c) {
    State& st = c.st;
    const std::string viewer = c.user->user_id, target = c.param("user_id");
    User* t = isUserId(target) ? st.userById(target) : nullptr;
    // The caller must give an id and a zv_id that belong together. Only the parameter is
    // upper-cased; the stored zv_id is compared as it is.
    if (!t || asciiUpper(c.param("zv_id")) != t->zv_id) return c.refuse("userNotFound");
    if (target == viewer) return c.refuse("不能添加自己");
    const bool mine = st.friendEdge(viewer, target) != nullptr,
               theirs = st.friendEdge(target, viewer) != nullptr;
    // Comes before the block check, so two people who already list each other get "passed" even if
    // one has blocked the other.
    if (mine && theirs) return c.ok(Json::object(), "passed");
    if (st.blocks(target, viewer)) return c.refuse("blacklisted");
    // Stays in force when "friend_max" is absent, is not a string or does not parse as a number.
    int64_t max = 3000;
    if (auto l = st.settings.limits.find("friend_max");
        l != st.settings.limits.end() && l->is_string())
        max = parseId(l->get<std::string>()).value_or(max);
    // Only a side that would gain an edge is checked. With a limit of 3000, someone with 2999
    // friends can gain one more, and someone with 3000 is refused.
    if ((!mine && static_cast<int64_t>(friendCount(st, viewer)) >= max) ||
        (!theirs && static_cast<int64_t>(friendCount(st, target)) >= max))
        return c.refuse("好友数量已达上限");
    std::vector<std::string> msgs;
    if (auto m = c.params.find("msgs"); m != c.params.end() && m->is_array())
        for (const Json& text : *m)
            if (text.is_string() && !text.get<std::string>().empty()) msgs.push_back(text);

    // The [] creates the entry on the first request; later requests in the same direction reuse it
    // together with its thread.
    Invitation& inv = st.invitations[{viewer, target}];
    // The creation time restarts for a new, settled or expired invitation. Asking again while one
    // is pending moves only the stamp, so repeated requests do not extend its life.
    if (inv.created == 0 || inv.state != Invitation::State::Pending ||
        invitationExpired(inv, st.now()))
        inv.created = c.t;
    inv.stamp = c.t;
    if (!msgs.empty()) inv.thread.push_back(ThreadEntry{st.nextThreadId++, viewer, msgs});
    // Any value other than "0" makes the request wait. Answers left from an earlier round are
    // cleared, as the entry may be a reused one.
    if (!theirs && t->privacy.at("is_manual_validate") != "0") {
        inv.state = Invitation::State::Pending;
        inv.acceptedVia.clear();
        inv.refusedBy.clear();
        return c.ok(Json::object());
    }
    inv.state = Invitation::State::Accepted;
    inv.acceptedVia = "passed";
    // Only the missing direction is written, so the side that kept its edge also keeps its alias,
    // mute and top settings.
    for (const auto& [owner, other] : {std::pair(viewer, target), std::pair(target, viewer)})
        if (!st.friendEdge(owner, other))
            st.friends[{owner, other}] = FriendEdge{"", "0", "0", c.t};
    // Both users must reach the same room whoever asked, so the smaller id goes first. The
    // comparison is by text: "12" sorts before "7", giving "127".
    const std::string room = viewer < target ? viewer + target : target + viewer;
    Message* notice = st.storeMessage(room, viewer, "notice", R"({"m":"alreadyFriends"})", "",
                                      Json::array(), st.tick());
    Reply reply = c.ok(Json::object(), "passed");
    // The friendship stands even when no notice could be stored; only its push is skipped.
    if (notice) st.pushMessage(*notice);
    if (st.hub)
        st.hub->push(target, Json{{"p", "server_noti"},
                                  {"api", "friend_updated"},
                                  {"d", Json::array({{{"user_id", viewer}, {"status", "1"}}})}}
                                 .dump());
    return reply;
}
}  // namespace

void addContactRoutes(RouteTable& routes) {
    auto add = [&](const char* path, Handler fn) {
        // All contact routes share these settings, so one that needs others must be entered in the
        // table directly. Adding a path twice replaces the first handler.
        routes[{"POST", path}] = Route{false, BodyKind::Wrapped, true, true, std::move(fn)};
    };
    add("/api/srvc/v1/friendListGet", friendListGet);
    add("/api/srvc/v1/friendUserGet", friendUserGet);
    add("/api/srvc/v1/groupListGet", groupListGet);
    add("/api/srvc/v1/groupMembersGet", groupMembersGet);
    add("/api/srvc/v1/friendBlacklistUpdate", friendBlacklistUpdate);
    add("/api/srvc/v1/friendInvite", friendInvite);
}

}  // namespace devhost
