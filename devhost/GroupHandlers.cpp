// The group calls: creating, finding and joining groups, applications,
// members and their roles, the mute list, the group's texts and privacy,
// leaving and dismissing, and each user's group notices.
//
// The host decides who may do what: calls that manage a group refuse anyone
// who is not its owner or an admin ("noPermission"), whatever the client
// shows. Every change that others must see goes out as a "server_noti"
// frame naming the group, and membership changes also as a "notice" message
// stored in the group's room.
#include "devhost/Fields.h"
#include "devhost/Service.h"
#include "devhost/Util.h"

#include <climits>
#include <set>

namespace devhost {

namespace {
// The flags a client may change through groupPrivateUpdate. "is_ban_all" is not among them, so
// groupPrivateGet adds it separately.
const char* const kSixGroupFlags[] = {"is_manual_validate", "is_allow_card", "is_allow_find",
                                      "is_allow_invited",   "is_allow_add",  "is_allow_share"};

// Accepts null, so the result of placeOf or st.member can be passed unchecked. It does not look at
// the left mark.
bool manages(const Membership* m) {
    return m && (m->role == "1" || m->role == "2");
}

// A flag that was not set counts as "0", so a group without "is_manual_validate" lets people join
// at once.
std::string groupFlag(const Group& g, const char* key) {
    auto it = g.flags.find(key);
    return it == g.flags.end() ? "0" : it->second;
}

// Limits are kept as texts. A missing one, one that is not a text or one that parseId rejects
// gives the fallback.
int64_t limitOf(const State& st, const char* key, int64_t fallback) {
    auto l = st.settings.limits.find(key);
    if (l == st.settings.limits.end() || !l->is_string()) return fallback;
    return parseId(l->get<std::string>()).value_or(fallback);
}

// People who left keep their record in g.members, so the size of that map is not the head count.
std::vector<std::string> currentMembers(const Group& g) {
    std::vector<std::string> out;
    for (const auto& [id, m] : g.members)
        if (!m.left) out.push_back(id);
    return out;
}

// leave() does not reset the role, so the left mark must be tested or a former admin would still
// be told.
std::vector<std::string> managersOf(const Group& g) {
    std::vector<std::string> out;
    for (const auto& [id, m] : g.members)
        if (!m.left && manages(&m)) out.push_back(id);
    return out;
}

// An empty id, as in a notice nobody has decided on, gives an empty name without a lookup.
Json brief(State& st, const std::string& userId) {
    const User* u = userId.empty() ? nullptr : st.userById(userId);
    return Json{{"user_id", userId}, {"user_name", u ? u->user_name : ""}};
}

// The name a member goes by in the group: his alias there, else his name.
std::string shownName(State& st, const Group& g, const std::string& userId) {
    auto m = g.members.find(userId);
    if (m != g.members.end() && !m->second.member_alias.empty()) return m->second.member_alias;
    const User* u = st.userById(userId);
    return u ? u->user_name : "";
}

// The ids of a list field; nullopt when it is not a list of texts.
std::optional<std::vector<std::string>> idList(const Json& params, const char* key) {
    auto it = params.find(key);
    // An empty array is a valid empty list, while a single entry that is not a text rejects the
    // whole field.
    if (it == params.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& v : *it) {
        if (!v.is_string()) return std::nullopt;
        out.push_back(v.get<std::string>());
    }
    return out;
}

void notify(State& st, const std::vector<std::string>& to, const char* api,
            const std::string& groupId) {
    // The frame says which group changed and under which api name, but carries no new values.
    // Without a hub nothing is sent, and the stored state is unaffected.
    if (!st.hub) return;
    const std::string frame = Json{
        {"p", "server_noti"},
        {"api", api},
        {"chatroom", groupId},
        {"d",
         {{"group_id", groupId}}}}.dump();
    // Callers may pass an id twice; the set makes sure each user gets one frame.
    std::set<std::string> once(to.begin(), to.end());
    for (const std::string& id : once) st.hub->push(id, frame);
}

// Makes the user a member again or for the first time, as role "3".
void join(State& st, Group& g, const std::string& userId, int64_t at) {
    int64_t order = 0;
    // Takes one more than the highest number so far, counting those who left as well. With 0, 1
    // and 4 in use the newcomer gets 5, and the first member gets 0. A returning member therefore
    // moves to the end.
    for (const auto& [id, m] : g.members) order = std::max(order, m.joined + 1);
    Membership& m = g.members[userId];
    // Must be read before the new period is added below, or everyone would count as returning.
    const bool returning = !m.periods.empty();
    m.role = "3";
    m.left = false;
    m.joined = order;
    if (returning) {
        m.member_alias.clear();
        m.is_mute = m.is_top = "0";
    }
    // The open end stands until leave() closes it. Someone who joined at 100, left at 250 and came
    // back at 400 has the periods 100 to 250 and 400 to INT64_MAX.
    m.periods.push_back({at, INT64_MAX});
    m.stamp = st.tick();
}

// Ends the user's membership at `at` (the time of the last message he sees).
void leave(State& st, Group& g, const std::string& userId, int64_t at) {
    // at() throws for an unknown id, so callers must pass someone who has a record in the group.
    Membership& m = g.members.at(userId);
    m.left = true;
    // Closes the latest period; earlier ones keep their ends.
    if (!m.periods.empty()) m.periods.back().second = at;
    m.stamp = st.tick();
    // Someone who comes back later starts unmuted.
    g.ban_list.erase(userId);
}

Message* storeNotice(State& st, const std::string& groupId, const std::string& sender,
                     const Json& body) {
    // The replace handler puts a replacement character in place of invalid UTF-8, where dump()
    // would otherwise throw. Callers test the result for null before they push it.
    return st.storeMessage(groupId, sender, "notice",
                           body.dump(-1, ' ', false, Json::error_handler_t::replace), "",
                           Json::array(), st.tick());
}

// Stores and pushes the "addGroupMembers" notice and tells every member.
void announceJoined(State& st, Group& g, const std::string& operatorId,
                    const std::vector<std::string>& joined) {
    Json invitees = Json::array();
    for (const std::string& id : joined) invitees.push_back(brief(st, id));
    if (Message* m = storeNotice(st, g.group_id, operatorId,
                                 Json{{"m", "addGroupMembers"},
                                      {"operator", brief(st, operatorId)},
                                      {"invitees", invitees},
                                      {"inviteesCount", joined.size()}}))
        st.pushMessage(*m);
    // The members are read here, so join() must have run for the newcomers or they would get no
    // frame.
    notify(st, currentMembers(g), "addGroupMembers", g.group_id);
}

void addNotice(State& st, const std::string& recipient, const std::string& groupId,
               const char* type, const std::string& from, const std::string& done) {
    // The same tick serves as time and stamp, since such a notice is complete from the start.
    const int64_t t = st.tick();
    st.groupBook.notices.push_back(GroupNoticeRec{recipient, groupId, type, "1", from, done, t, t});
}

Json groupDetail(const Group& g) {
    return Json{{"group_no", g.group_no},
                {"group_id", g.group_id},
                {"group_annc", g.group_annc},
                {"group_name", g.group_name},
                {"group_info", g.group_info}};
}

// The live group the call names and the viewer's membership in it.
struct Place {
    Group* group = nullptr;
    // Set only together with group, so a handler that has tested self may use group without a test
    // of its own.
    Membership* self = nullptr;
};
Place placeOf(Call& c) {
    Place p;
    const std::string groupId = c.param("group_id");
    // A malformed id gives the same empty Place as an unknown group, and the handler picks the
    // refusal.
    if (!isGroupId(groupId)) return p;
    p.group = c.st.liveGroup(groupId);
    p.self = p.group ? c.st.member(groupId, c.user->user_id) : nullptr;
    return p;
}

// --- creating, finding, joining ---

Reply groupCreate(Call& c) {
    State& st = c.st;
    const std::string viewer = c.user->user_id;
    auto ids = idList(c.params, "group_members");
    if (!ids) return c.refuse("badRequest");
    std::vector<std::string> joiners;
    Json notAllow = Json::array();
    // The creator is in the set from the start, so his own id in the list is skipped and does not
    // appear in not_allow.
    std::set<std::string> seen{viewer};
    for (const std::string& id : *ids) {
        if (!seen.insert(id).second) continue;
        const User* u = isUserId(id) ? st.userById(id) : nullptr;
        // The creator can bring in friends who allow it. Anyone else is reported in not_allow, and
        // the group is still created.
        if (!u || !st.friendEdge(viewer, id) || u->privacy.at("is_allow_invite_to_group") == "0")
            notAllow.push_back(id);
        else
            joiners.push_back(id);
    }
    // The 1 stands for the creator. With a limit of 3, two joiners fit and three are refused.
    // Nothing has been stored at this point.
    if (static_cast<int64_t>(joiners.size()) + 1 > limitOf(st, "group_member_max", 5000))
        return c.refuse("超过群人数上限");
    int64_t next = 2000000001;
    // The last key in text order is also the highest number as long as all ids have the same
    // length; the check below keeps new ids within ten digits. A last id of 2000000007 gives
    // 2000000008.
    if (!st.groups.empty()) next = std::max(next, *parseId(st.groups.rbegin()->first) + 1);
    if (next > 9999999999) return c.refuse("groupIdsExhausted");
    std::set<std::string> numbers;
    // Dismissed groups count as well, so their numbers are not given out again. With 600001 and
    // 600003 taken, the search ends at 600002.
    for (const auto& [id, g] : st.groups) numbers.insert(g.group_no);
    int64_t number = 600001;
    while (numbers.count(std::to_string(number))) ++number;

    Group g;
    g.group_id = std::to_string(next);
    g.group_no = std::to_string(number);
    g.group_name = c.param("group_name");
    g.group_info = c.param("group_info");
    g.flags = st.settings.groupDefaults;
    g.info_stamp = st.tick();
    // g is moved from here, so everything after this works on the stored group.
    Group& stored = st.groups[g.group_id] = std::move(g);
    // The creator joins first and gets the join number 0. join() sets role "3", so the owner role
    // has to be given afterwards.
    join(st, stored, viewer, c.t);
    stored.members[viewer].role = "1";
    for (const std::string& id : joiners) join(st, stored, id, c.t);
    Reply reply = c.ok(Json{{"group_id", stored.group_id}, {"not_allow", notAllow}});
    announceJoined(st, stored, viewer, joiners);
    return reply;
}

Reply groupGet(Call& c) {
    Place p = placeOf(c);
    if (!p.group) return c.refuse("groupNotFound");
    // Either flag opens the group to strangers; the refusal needs both to be off. Members see it
    // regardless.
    if (!p.self && groupFlag(*p.group, "is_allow_find") != "1" &&
        groupFlag(*p.group, "is_allow_share") != "1")
        return c.refuse("privacy");
    return c.ok(groupDetail(*p.group));
}

Reply findGroupByNumber(Call& c) {
    const std::string number = c.param("group_no");
    for (auto& [id, g] : c.st.groups) {
        // An empty number matches nothing, and a dismissed group is passed over as if its number
        // were unknown.
        if (g.dismissed || number.empty() || g.group_no != number) continue;
        if (!c.st.member(id, c.user->user_id) && groupFlag(g, "is_allow_find") == "0")
            return c.refuse("privacy");
        return c.ok(groupDetail(g));
    }
    return c.refuse("groupNotFound");
}

Reply applyToGroup(Call& c) {
    State& st = c.st;
    // Runs first so that an application past its limit is closed as lapsed before it is opened
    // again below.
    expireApplications(st);
    Place p = placeOf(c);
    if (!p.group) return c.refuse("groupNotFound");
    if (p.self) return c.refuse("alreadyMember");
    Group& g = *p.group;
    const std::string viewer = c.user->user_id;
    if (groupFlag(g, "is_manual_validate") == "0") {
        // The limit is tested here because this path joins at once. A waiting application is
        // tested when a manager accepts it.
        if (static_cast<int64_t>(currentMembers(g).size()) >= limitOf(st, "group_member_max", 5000))
            return c.refuse("超过群人数上限");
        join(st, g, viewer, c.t);
        Reply reply = c.ok(Json::object());
        announceJoined(st, g, viewer, {viewer});
        return reply;
    }
    // Waiting for a manager; asking again refreshes the application's time.
    Application& a = st.groupBook.applications[{g.group_id, viewer}];
    // A refused or lapsed application becomes a waiting one again under the same key, so the
    // earlier decision has to be cleared too.
    a.state = "0";
    a.done_by.clear();
    a.created = c.t;
    a.stamp = st.tick();
    // Has to follow the assignments above, as it copies state, done_by and created into the
    // notices.
    noticeApplication(st, g.group_id, viewer);
    Reply reply = c.ok(Json::object());
    notify(st, managersOf(g), "group_apply", g.group_id);
    return reply;
}

Reply groupApplyUserGet(Call& c) {
    State& st = c.st;
    const std::string groupId = c.param("group_id"), target = c.param("target_id");
    const std::string viewer = c.user->user_id;
    auto a = st.groupBook.applications.find({groupId, target});
    const User* u = st.userById(target);
    // Managers and the applicant himself may look. A missing application, an unknown user and a
    // lack of rights give the same answer, so the caller cannot tell them apart.
    if (a == st.groupBook.applications.end() || !u ||
        (viewer != target && !manages(st.member(groupId, viewer))))
        return c.refuse("noApplication");
    return c.ok(userDetail(st, viewer, *u));
}

Reply applyingStateUpdate(Call& c) {
    State& st = c.st;
    // Without this a manager could still accept an application whose time has run out.
    expireApplications(st);
    Place p = placeOf(c);
    if (!p.self) return c.refuse("noGroupMember");
    if (!manages(p.self)) return c.refuse("noPermission");
    Group& g = *p.group;
    const std::string viewer = c.user->user_id, applicant = c.param("user_id"),
                      accept = c.param("is_accept");
    if (accept != "1" && accept != "0") return c.refuse("badRequest");
    auto a = st.groupBook.applications.find({g.group_id, applicant});
    const User* u = st.userById(applicant);
    // Only a waiting application can be decided, so when two managers answer, the second one is
    // refused.
    if (a == st.groupBook.applications.end() || !u || a->second.state != "0")
        return c.refuse("申请已处理");
    // The applicant may have been brought in by a member meanwhile. Accepting then closes the
    // application without a second join, limit test or announcement.
    const bool joins = accept == "1" && !st.member(g.group_id, applicant);
    // Tested before anything is changed, so with a full group the application stays waiting and
    // can be accepted later.
    if (joins &&
        static_cast<int64_t>(currentMembers(g).size()) >= limitOf(st, "group_member_max", 5000))
        return c.refuse("超过群人数上限");
    a->second.state = accept == "1" ? "1" : "2";
    a->second.done_by = viewer;
    a->second.stamp = st.tick();
    if (joins) join(st, g, applicant, c.t);
    // Updates the notices of the applicant and of all managers, so each of them sees who decided.
    noticeApplication(st, g.group_id, applicant);
    Reply reply = c.ok(userDetail(st, viewer, *u));
    if (joins) announceJoined(st, g, viewer, {applicant});
    notify(st, managersOf(g), "group_apply", g.group_id);
    return reply;
}

// --- members and roles ---

Reply groupMembersAdd(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    if (!p.self) return c.refuse("noGroupMember");
    Group& g = *p.group;
    const bool manager = manages(p.self);
    // Ordinary members may bring people in when the group's flag is "1"; managers may do so
    // whatever it says.
    if (!manager && groupFlag(g, "is_allow_invited") != "1") return c.refuse("noPermission");
    auto ids = idList(c.params, "group_members");
    if (!ids) return c.refuse("badRequest");
    // Counts the list as sent, with repeated ids included.
    if (static_cast<int64_t>(ids->size()) > limitOf(st, "groupMembersAdd_max", 1000))
        return c.refuse("超过邀请人数上限");
    const std::string viewer = c.user->user_id;
    // Places left, counted down with each join. With a limit of 5000 and 4998 members the first
    // two suitable ids join and the third goes to not_allow. A negative value lets nobody in.
    int64_t room =
        limitOf(st, "group_member_max", 5000) - static_cast<int64_t>(currentMembers(g).size());
    std::vector<std::string> joined;
    Json notAllow = Json::array();
    std::set<std::string> seen;
    for (const std::string& id : *ids) {
        if (!seen.insert(id).second) continue;
        const User* u = isUserId(id) ? st.userById(id) : nullptr;
        // Each id is judged on its own, so one unsuitable id does not stop the others. Someone who
        // is already a member is reported in not_allow too.
        if (!u || st.member(g.group_id, id) || !st.friendEdge(viewer, id) ||
            u->privacy.at("is_allow_invite_to_group") == "0" || room <= 0) {
            notAllow.push_back(id);
            continue;
        }
        join(st, g, id, c.t);
        joined.push_back(id);
        --room;
    }
    // Groups that check newcomers get to know who brought whom.
    if (groupFlag(g, "is_manual_validate") == "1")
        for (const std::string& id : joined)
            for (const std::string& m : managersOf(g))
                addNotice(st, m, g.group_id, manager ? "adminInvited" : "memberInvited", id,
                          viewer);
    Reply reply = c.ok(Json{{"not_allow", notAllow}});
    // With nobody joined there is no message and no frame, but the call still succeeds.
    if (!joined.empty()) announceJoined(st, g, viewer, joined);
    return reply;
}

Reply groupMembersSub(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    // A missing group or membership also ends here, since manages() is false for null.
    if (!manages(p.self)) return c.refuse("noPermission");
    Group& g = *p.group;
    auto ids = idList(c.params, "group_members");
    if (!ids) return c.refuse("badRequest");
    if (static_cast<int64_t>(ids->size()) > limitOf(st, "groupMembersSub_max", 1000))
        return c.refuse("超过移除人数上限");
    const std::string viewer = c.user->user_id;
    const bool owner = p.self->role == "1";
    std::vector<std::string> removed;
    Json notAllow = Json::array();
    std::set<std::string> seen;
    for (const std::string& id : *ids) {
        if (!seen.insert(id).second) continue;
        const Membership* m = st.member(g.group_id, id);
        // An admin can remove ordinary members, the owner can remove admins as well, and nobody
        // can remove the owner or himself. The rest of the list is still carried out.
        if (!m || m->role == "1" || (m->role == "2" && !owner) || id == viewer)
            notAllow.push_back(id);
        else
            removed.push_back(id);
    }
    Reply reply = c.ok(Json{{"not_allow", notAllow}});
    if (removed.empty()) return reply;
    Json sublist = Json::array();
    for (const std::string& id : removed) sublist.push_back(brief(st, id));
    // Stored and pushed while the removed still belong, so they see it too.
    Message* notice = storeNotice(st, g.group_id, viewer,
                                  Json{{"m", "groupMembersSub"},
                                       {"operator", brief(st, viewer)},
                                       {"sublist", sublist},
                                       {"subCount", removed.size()}});
    if (notice) st.pushMessage(*notice);
    // The removed members' periods end at the time of the notice itself, so it is the last message
    // they see. If none was stored, the time of the call is used.
    const int64_t at = notice ? notice->time : c.t;
    for (const std::string& id : removed) leave(st, g, id, at);
    // Read after the removal, so a removed admin is not told a second time as a manager.
    const std::vector<std::string> managers = managersOf(g);
    for (const std::string& id : removed) {
        // The removed person gets one notice and each remaining manager one, the operator
        // included. Removing one person with the owner and one admin left makes three.
        addNotice(st, id, g.group_id, "delMember", id, viewer);
        for (const std::string& m : managers) addNotice(st, m, g.group_id, "delMember", id, viewer);
    }
    std::vector<std::string> told = currentMembers(g);
    // The removed are no longer among the current members, so they are added by hand to get the
    // frame.
    told.insert(told.end(), removed.begin(), removed.end());
    notify(st, told, "group_member", g.group_id);
    return reply;
}

Reply groupAdminSetup(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    if (!p.self || p.self->role != "1") return c.refuse("noPermission");
    Group& g = *p.group;
    auto ids = idList(c.params, "group_members");
    if (!ids) return c.refuse("badRequest");
    const std::string viewer = c.user->user_id;
    // The list is the complete set of admins, not a list of additions. With admins A and B and the
    // list B, C, A goes down to "3", B stays and C goes up to "2"; an empty list leaves no admin.
    std::set<std::string> admins;
    for (const std::string& id : *ids)
        if (id != viewer && st.member(g.group_id, id)) admins.insert(id);
    if (static_cast<int64_t>(admins.size()) > limitOf(st, "group_admin_max", 50))
        return c.refuse("超过管理员上限");
    for (auto& [id, m] : g.members) {
        // Past members keep their old role in the record and must not be changed or told. The
        // owner's role moves through groupAbdicate.
        if (m.left || m.role == "1") continue;
        const std::string want = admins.count(id) ? "2" : "3";
        // Those who keep their role get no notice, so sending the same list twice tells nobody a
        // second time.
        if (m.role == want) continue;
        m.role = want;
        m.stamp = st.tick();
        addNotice(st, id, g.group_id, want == "2" ? "upgrade_admin" : "downgrade_admin", id,
                  viewer);
    }
    Reply reply = c.ok(Json::object());
    notify(st, currentMembers(g), "group_member", g.group_id);
    return reply;
}

Reply groupAbdicate(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    if (!p.self || p.self->role != "1") return c.refuse("noPermission");
    Group& g = *p.group;
    const std::string viewer = c.user->user_id, target = c.param("user_id");
    // Naming oneself counts as naming nobody. Otherwise heir and self would be the same record,
    // and the group would end up without an owner.
    Membership* heir = target == viewer ? nullptr : st.member(g.group_id, target);
    if (!heir) return c.refuse("targetNotMember");
    // Only an admin receives the group.
    if (heir->role != "2") return c.refuse("targetNotAdmin");
    heir->role = "1";
    heir->stamp = st.tick();
    // Matches groupBanListSet, which puts only members with role "3" on the list.
    g.ban_list.erase(target);
    // The former owner becomes an ordinary member, not an admin. Both roles change in the same
    // call, so the group keeps one owner.
    p.self->role = "3";
    p.self->stamp = st.tick();
    Reply reply = c.ok(Json::object());
    notify(st, currentMembers(g), "group_member", g.group_id);
    return reply;
}

Reply groupMemberUserGet(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    const std::string viewer = c.user->user_id, target = c.param("target_id");
    if (!p.self || !st.member(p.group->group_id, target)) return c.refuse("noGroupMember");
    // Any one of these is enough: the group's flag, being a manager, looking at oneself or being
    // friends with the target.
    if (groupFlag(*p.group, "is_allow_add") != "1" && !manages(p.self) && target != viewer &&
        !st.friendEdge(viewer, target))
        return c.refuse("privacy");
    // The result of userById is used without a test, so every member needs a user record.
    return c.ok(userDetail(st, viewer, *st.userById(target)));
}

Reply groupMemberAliasUpdate(Call& c) {
    Place p = placeOf(c);
    if (!p.self) return c.refuse("noGroupMember");
    // An empty alias removes it, and shownName() falls back to the user's name.
    p.self->member_alias = c.param("member_alias");
    Reply reply = c.ok(Json::object());
    notify(c.st, currentMembers(*p.group), "group_member", p.group->group_id);
    return reply;
}

Reply accountGroupUpdate(Call& c) {
    Place p = placeOf(c);
    if (!p.self) return c.refuse("noGroupMember");
    // Both flags are checked before either is written, so a bad "is_top" does not leave a changed
    // "is_mute" behind.
    for (const char* key : {"is_mute", "is_top"})
        if (c.params.contains(key) && c.param(key) != "0" && c.param(key) != "1")
            return c.refuse("badFlag");
    if (c.params.contains("is_mute")) p.self->is_mute = c.param("is_mute");
    if (c.params.contains("is_top")) p.self->is_top = c.param("is_top");
    // The flags belong to the caller's own membership, so no frame goes to the other members.
    p.self->stamp = c.st.tick();
    return c.ok(Json::object());
}

Reply groupLeave(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    if (!p.self) return c.refuse("noGroupMember");
    Group& g = *p.group;
    const std::string viewer = c.user->user_id;
    // Taken before anyone leaves, so that the leaver, or everyone after a dismissal, can still be
    // reached at the end.
    const std::vector<std::string> before = currentMembers(g);
    if (p.self->role != "1") {
        leave(st, g, viewer, c.t);
        Reply reply = c.ok(Json::object());
        notify(st, before, "group_member", g.group_id);
        return reply;
    }
    // The owner leaving dismisses the group: everyone is told, then the room closes.
    Reply reply = c.ok(Json::object());
    // Stored and pushed while all members still belong to the group.
    Message* notice = storeNotice(st, g.group_id, viewer, Json{{"m", "groupLeave"}});
    if (notice) st.pushMessage(*notice);
    // The common end of all periods, so the closing notice is still inside what each member sees.
    const int64_t at = notice ? notice->time : c.t;
    for (const std::string& id : before) {
        // Everyone gets the notice, the owner included, who is named both as the one it came from
        // and as the one who did it.
        addNotice(st, id, g.group_id, "group_disband", viewer, viewer);
        leave(st, g, id, at);
    }
    g.dismissed = true;
    g.info_stamp = st.tick();
    // No current members are left by now, so the earlier list is used.
    notify(st, before, "group_info", g.group_id);
    return reply;
}

// --- the mute list, texts and privacy ---

Reply groupBanListSet(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    if (!manages(p.self)) return c.refuse("noPermission");
    Group& g = *p.group;
    auto ids = idList(c.params, "ban_list");
    if (!ids) return c.refuse("badRequest");
    std::set<std::string> muted;
    int64_t asked = 0;
    for (const std::string& id : *ids) {
        if (id == "0") continue;  // the list's leading place holder
        // Counts repeated ids and ids dropped below, so the limit applies to what was sent. The
        // list "0", A, A counts as two.
        ++asked;
        const Membership* m = st.member(g.group_id, id);
        // The owner, admins and people outside the group are left out without an error.
        if (m && m->role == "3") muted.insert(id);
    }
    if (asked > limitOf(st, "groupBanListSet_max", 1000)) return c.refuse("超过禁言人数上限");
    // Replaces the whole list: with A and B muted, sending B and C frees A, and an empty list
    // frees everyone.
    g.ban_list = std::move(muted);
    Reply reply = c.ok(Json::object());
    notify(st, currentMembers(g), "group_member", g.group_id);
    return reply;
}

Reply groupBanListGet(Call& c) {
    Place p = placeOf(c);
    if (!p.self) return c.refuse("noGroupMember");
    Json ids = Json::array();
    // Gives the ids without the leading "0" that groupBanListSet accepts.
    for (const std::string& id : p.group->ban_list) ids.push_back(id);
    return c.ok(ids);
}

Reply groupPrivateGet(Call& c) {
    Place p = placeOf(c);
    if (!p.self) return c.refuse("noGroupMember");
    Json d{{"group_id", p.group->group_id}};
    // Flags that were not set are sent as "0", so the client gets all of them.
    for (const char* key : kSixGroupFlags) d[key] = groupFlag(*p.group, key);
    d["is_ban_all"] = groupFlag(*p.group, "is_ban_all");
    return c.ok(d);
}

Reply groupPrivateUpdate(Call& c) {
    Place p = placeOf(c);
    if (!manages(p.self)) return c.refuse("noPermission");
    // Checks all flags before the second loop writes any, so a refused call changes nothing.
    for (const char* key : kSixGroupFlags)
        if (c.params.contains(key) && c.param(key) != "0" && c.param(key) != "1")
            return c.refuse("badFlag");
    // A flag the call does not name keeps its value. Keys outside the list are ignored.
    for (const char* key : kSixGroupFlags)
        if (c.params.contains(key)) p.group->flags[key] = c.param(key);
    p.group->info_stamp = c.st.tick();
    Reply reply = c.ok(Json::object());
    notify(c.st, currentMembers(*p.group), "group_info", p.group->group_id);
    return reply;
}

Reply groupANNCUpdate(Call& c) {
    Place p = placeOf(c);
    if (!manages(p.self)) return c.refuse("noPermission");
    p.group->group_annc = c.param("content");
    // The texts and flags of the group are tracked by info_stamp, apart from the stamps of its
    // members.
    p.group->info_stamp = c.st.tick();
    Reply reply = c.ok(Json::object());
    notify(c.st, currentMembers(*p.group), "group_info", p.group->group_id);
    return reply;
}

Reply groupUpdate(Call& c) {
    State& st = c.st;
    Place p = placeOf(c);
    if (!manages(p.self)) return c.refuse("noPermission");
    Group& g = *p.group;
    const std::string name = c.param("group_name");
    // An empty name and one made of blanks alone are refused. Any other name is stored as sent,
    // with blanks at its ends.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) return c.refuse("群名称不能为空");
    // Has to be compared before the name is overwritten.
    const bool renamed = name != g.group_name;
    g.group_name = name;
    g.group_info = c.param("group_info");
    g.info_stamp = st.tick();
    Reply reply = c.ok(Json::object());
    // A stored message appears only for a real change of name. The frame below goes out in either
    // case, as group_info may have changed.
    if (renamed)
        if (Message* m = storeNotice(st, g.group_id, c.user->user_id,
                                     Json{{"m", "updateGroupName"},
                                          {"user_name", shownName(st, g, c.user->user_id)},
                                          {"group_name", name}}))
            st.pushMessage(*m);
    notify(st, currentMembers(g), "group_info", g.group_id);
    return reply;
}

// --- notices ---

Json noticeJson(State& st, const GroupNoticeRec& n) {
    // Looks in all groups, not just live ones, so a "group_disband" notice still shows the name.
    auto g = st.groups.find(n.group_id);
    return Json{{"group_id", n.group_id},
                {"group_name", g == st.groups.end() ? "" : g->second.group_name},
                {"type", n.type},
                {"time", std::to_string(n.time)},
                {"state", n.state},
                {"from", brief(st, n.from)},
                {"done", brief(st, n.done)}};
}

// The viewer's notices that changed after "time" (all of them for ""), in
// the order they changed, so a later one about the same group comes last.
Reply groupNotiGet(Call& c) {
    State& st = c.st;
    // Runs before the notices are collected, so an application that has just lapsed is in this
    // answer. It can also append notices, which would invalidate the pointers gathered below.
    expireApplications(st);
    std::optional<int64_t> since;
    if (const std::string time = c.param("time"); !time.empty()) {
        // An unset value means that all notices are wanted; a text that is not a number is
        // refused.
        since = parseId(time);
        if (!since) return c.refuse("badRequest");
    }
    std::vector<const GroupNoticeRec*> mine;
    // Compares with the stamp, not the time shown. An application made at 1000 and accepted at
    // stamp 5000 is found with "time" 3000, although its notice still shows 1000.
    for (const GroupNoticeRec& n : st.groupBook.notices)
        if (n.recipient == c.user->user_id && (!since || n.stamp > *since)) mine.push_back(&n);
    // Updated notices keep their old place in the book, so that order is not the order of change.
    // Equal stamps keep their stored order.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const auto* a, const auto* b) { return a->stamp < b->stamp; });
    Json rows = Json::array();
    for (const GroupNoticeRec* n : mine) rows.push_back(noticeJson(st, *n));
    return c.ok(rows);
}
}  // namespace

void addGroupRoutes(RouteTable& routes) {
    auto add = [&](const char* path, Handler fn) {
        // All routes here share the same settings. The handlers read c.user without a test, so
        // they rely on being called with a user set. Adding a path twice replaces the first
        // handler without an error.
        routes[{"POST", path}] = Route{false, BodyKind::Wrapped, true, true, std::move(fn)};
    };
    add("/api/srvc/v1/groupCreate", groupCreate);
    add("/api/srvc/v1/groupBanListSet", groupBanListSet);
    add("/api/srvc/v1/groupBanListGet", groupBanListGet);
    add("/api/srvc/v1/applyToGroup", applyToGroup);
    add("/api/srvc/v1/groupGet", groupGet);
    add("/api/srvc/v1/groupAdminSetup", groupAdminSetup);
    add("/api/srvc/v1/groupAbdicate", groupAbdicate);
    add("/api/srvc/v1/findGroupByNumber", findGroupByNumber);
    add("/api/srvc/v1/groupPrivateUpdate", groupPrivateUpdate);
    add("/api/srvc/v1/groupANNCUpdate", groupANNCUpdate);
    add("/api/srvc/v1/groupUpdate", groupUpdate);
    add("/api/srvc/v1/groupMemberAliasUpdate", groupMemberAliasUpdate);
    add("/api/srvc/v1/accountGroupUpdate", accountGroupUpdate);
    add("/api/srvc/v1/groupLeave", groupLeave);
    add("/api/srvc/v1/groupPrivateGet", groupPrivateGet);
    add("/api/srvc/v1/groupMemberUserGet", groupMemberUserGet);
    add("/api/srvc/v1/groupMembersAdd", groupMembersAdd);
    add("/api/srvc/v1/groupMembersSub", groupMembersSub);
    add("/api/srvc/v1/groupApplyUserGet", groupApplyUserGet);
    add("/api/srvc/v1/applyingStateUpdate", applyingStateUpdate);
    add("/api/srvc/v1/groupNotiGet", groupNotiGet);
    addGroupPageRoutes(routes);
}

}  // namespace devhost
