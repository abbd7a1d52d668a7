// The group calls as each kind of user sees them: who may do what, who is
// left out of an invitation or a removal, the frames each change pushes,
// applications and the notices of each recipient, dismissal, and the group
// sections of a seed written back by a dump.
#include "devhost/ChatFixture.h"

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace devhost::testing {
namespace {

constexpr const char* kGrace = "10000007";
constexpr const char* kReview = "2000000002";  // a group that checks applications
// 604800000, in milliseconds because it is handed to advance_ms.
constexpr int64_t kWeek = 7LL * 24 * 3600 * 1000;

// Group 2000000001: Alice owner, Carol and Frank admins, Bob member, Erin
// waiting to join; Dave outside. Group 2000000002 checks applications:
// Alice owner, Bob member. Alice is friends with Bob, Carol, Erin and Grace;
// Grace lets nobody invite her into groups.
Json groupSeed() {
    // The "a"/"b" entries make both people list each other, while the "owner"/"friend" entry is
    // one-sided: Frank lists Alice and she does not list him. Several tests rely on that
    // difference, and on group 2000000001 giving no flags while 2000000002 sets its own.
    return Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice"},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob"},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol"},
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Erin"},
      {"user_id": "10000006", "zv_id": "M000000006", "user_name": "Frank"},
      {"user_id": "10000007", "zv_id": "M000000007", "user_name": "Grace",
       "privacy": {"is_allow_invite_to_group": "0"}}
    ],
    "friends": [
      {"a": "10000001", "b": "10000002"}, {"a": "10000001", "b": "10000003"},
      {"a": "10000001", "b": "10000005"}, {"a": "10000001", "b": "10000007"},
      {"owner": "10000006", "friend": "10000001"}
    ],
    "groups": [
      {"group_id": "2000000001", "group_no": "600001", "group_name": "开发群",
       "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000003", "role": "2"},
                   {"user_id": "10000006", "role": "2"}, {"user_id": "10000002", "role": "3"}],
       "applications": [{"user_id": "10000005", "state": "0", "age_ms": 60000}]},
      {"group_id": "2000000002", "group_no": "600002", "group_name": "审核群",
       "flags": {"is_manual_validate": "1", "is_allow_find": "0", "is_allow_share": "0"},
       "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}
    ]
  })");
}

// The helpers are public because the cases in EachChangePushesItsFramesToTheMembers call them
// through a GroupsTest&. Each TEST_F body lives in a derived class, which may not reach protected
// members through a reference to the base.
class GroupsTest : public ChatTest {
  public:
    void SetUp() override { start(groupSeed()); }
    // Can be called again inside a test to get back to a known state. It logs every user in anew
    // after loading the seed, so sockets and calls that belong to the new state must come after
    // it.
    void start(const Json& seed) {
        startWith(seed);
        for (const char* id : {kAlice, kBob, kCarol, kDave, kErin, kFrank, kGrace})
            tokens_[id] = sessionFor(id);
    }
    // Takes the bare call name and adds the v1 prefix, so the tables below can list calls by name
    // alone.
    Json group(const std::string& userId, const char* name, Json params) {
        return call(userId, std::string("/api/srvc/v1/") + name, params);
    }
    // Asks whether a message could be sent without sending one, so the check adds nothing to the
    // history and pushes no chat frame.
    std::string gate(const std::string& viewer, const std::string& room) {
        Json r = call(viewer, "/api/srvc/v1/allowSend", Json{{"chatroom", room}});
        return r["s"] == "1" ? "ok" : r.value("m", "");
    }
    // "ok", or the refusal's word.
    static std::string outcome(const Json& reply) {
        // The fallbacks keep a malformed reply from passing: a missing "s" counts as a refusal,
        // and a missing word becomes "?", which no test expects.
        return reply.value("s", "") == "1" ? "ok" : reply.value("m", "?");
    }
    // The viewer must belong to the group, since outsiders are refused the member list. A refused
    // reply has no member list to return.
    Json members(const std::string& viewer, const std::string& groupId = kGroup) {
        return group(viewer, "groupMembersGet", {{"group_id", groupId}})["d"]["group_members"];
    }
    // Roles are "1" owner, "2" admin and "3" ordinary member. The list is read as Alice, so the
    // answer is only meaningful while she is in the group herself.
    std::string roleOf(const std::string& userId, const std::string& groupId = kGroup) {
        for (const Json& m : members(kAlice, groupId))
            if (m["user_id"] == userId) return m["role"];
        return "none";
    }
    // An empty time asks for the full list. The whole reply is returned, not just "d", because
    // callers keep its "t" and pass it back later to get only what changed since.
    Json notices(const std::string& viewer, const std::string& time = "") {
        Json r = group(viewer, "groupNotiGet", {{"time", time}});
        EXPECT_EQ(r["s"], "1") << r.dump();
        return r;
    }
    // The frames a socket got before a marker pushed now, each as
    // "notice:<code>" or "noti:<api>".
    std::vector<std::string> framesUntilMarker(WsClient& ws, const std::string& userId) {
        // The marker goes through the same socket after the change under test, so whatever is read
        // before it was pushed by that change. This proves that nothing was pushed without waiting
        // for a timeout.
        control("/__dev/ws/push", Json{{"user_id", userId}, {"frame", {{"p", "marker"}}}});
        std::vector<std::string> seen;
        // The bound keeps a socket that never delivers the marker from looping forever. Leaving
        // early still returns what was seen, and the caller's comparison then reports the
        // difference.
        for (int i = 0; i < 20; ++i) {
            Json f = frame(ws);
            if (f.is_null() || f["p"] == "marker") break;
            if (f["p"] == "server_noti") {
                // The group is named twice in such a frame, as the room and inside the data, and
                // both must agree.
                EXPECT_EQ(f["d"]["group_id"], f["chatroom"]);
                seen.push_back("noti:" + f.value("api", ""));
            } else if (f.value("msg_type", "") == "notice") {
                // The "msg" of a notice is itself JSON text inside the frame, so it needs a second
                // parse to reach its code.
                seen.push_back("notice:" + Json::parse(f.value("msg", "{}")).value("m", ""));
            } else {
                // Frames of other kinds are recorded too, so an unexpected one breaks the caller's
                // exact comparison instead of being skipped.
                seen.push_back(f.value("p", "?"));
            }
        }
        return seen;
    }
};

// Every group call as the owner, an admin, an ordinary member and someone
// outside the group, each from a fresh host.
TEST_F(GroupsTest, PermissionMatrixOverEveryCall) {
    const Json g{{"group_id", kGroup}};
    // Works on a copy, so g itself stays the bare group id that other rows pass unchanged.
    auto with = [&](Json extra) {
        Json p = g;
        p.update(extra);
        return p;
    };
    // One row sends the same parameters as all four users, so only the role can change the answer.
    // The refusal words matter: an ordinary member asking for an applicant gets "noApplication",
    // not "noPermission", and an outsider answering an application gets "noGroupMember". The empty
    // list for groupMembersAdd tests the right to invite without inviting anyone.
    struct Case {
        const char* path;
        Json params;
        const char *owner, *admin, *member, *outsider;
    } cases[] = {
        {"groupCreate",
         {{"group_info", ""}, {"group_members", Json::array()}, {"group_name", "新群"}},
         "ok",
         "ok",
         "ok",
         "ok"},
        {"groupBanListSet", with({{"ban_list", {"0", kBob}}}), "ok", "ok", "noPermission",
         "noPermission"},
        {"groupBanListGet", g, "ok", "ok", "ok", "noGroupMember"},
        {"applyToGroup", g, "alreadyMember", "alreadyMember", "alreadyMember", "ok"},
        {"groupGet", g, "ok", "ok", "ok", "ok"},
        {"groupMembersGet", g, "ok", "ok", "ok", "noGroupMember"},
        {"groupAdminSetup", with({{"group_members", {kCarol}}}), "ok", "noPermission",
         "noPermission", "noPermission"},
        {"groupAbdicate", with({{"user_id", kCarol}}), "ok", "noPermission", "noPermission",
         "noPermission"},
        {"findGroupByNumber", {{"group_no", "600001"}}, "ok", "ok", "ok", "ok"},
        {"groupPrivateUpdate", with({{"is_allow_share", "0"}}), "ok", "ok", "noPermission",
         "noPermission"},
        {"groupANNCUpdate", with({{"content", "公告"}}), "ok", "ok", "noPermission",
         "noPermission"},
        {"groupUpdate", with({{"group_info", "介绍"}, {"group_name", "新名"}}), "ok", "ok",
         "noPermission", "noPermission"},
        {"groupMemberAliasUpdate", with({{"member_alias", "别名"}}), "ok", "ok", "ok",
         "noGroupMember"},
        {"accountGroupUpdate", with({{"is_mute", "1"}, {"is_top", "0"}}), "ok", "ok", "ok",
         "noGroupMember"},
        {"groupLeave", g, "ok", "ok", "ok", "noGroupMember"},
        {"groupPrivateGet", g, "ok", "ok", "ok", "noGroupMember"},
        {"groupMemberUserGet", with({{"target_id", kAlice}}), "ok", "ok", "ok", "noGroupMember"},
        {"groupMembersAdd", with({{"group_members", Json::array()}}), "ok", "ok", "ok",
         "noGroupMember"},
        {"groupMembersSub", with({{"group_members", {kBob}}}), "ok", "ok", "noPermission",
         "noPermission"},
        {"groupApplyUserGet", with({{"apply_id", ""}, {"target_id", kErin}}), "ok", "ok",
         "noApplication", "noApplication"},
        {"applyingStateUpdate", with({{"user_id", kErin}, {"is_accept", "0"}}), "ok", "ok",
         "noPermission", "noGroupMember"},
        {"groupNotiGet", {{"time", ""}}, "ok", "ok", "ok", "ok"},
    };
    for (const Case& c : cases) {
        // Alice, Carol, Bob and Dave stand for owner, admin, member and outsider, as groupSeed
        // sets them up.
        const std::pair<const char*, const char*> who[] = {
            {kAlice, c.owner}, {kCarol, c.admin}, {kBob, c.member}, {kDave, c.outsider}};
        for (const auto& [user, want] : who) {
            SCOPED_TRACE(std::string(c.path) + " as " + user);
            // Restarted for each user and not just for each row, because many calls change what
            // the next one would see. After groupLeave as the owner, for example, the group is
            // gone and the admin's turn would be refused.
            start(groupSeed());
            EXPECT_EQ(outcome(group(user, c.path, c.params)), want);
        }
    }
}

TEST_F(GroupsTest, WhoIsLeftOutOfAnInvitationOrARemoval) {
    // Creating: friends who allow it join; Frank only lists Alice (she does
    // not list him), Grace allows no invitations, Dave is no friend.
    Json created = group(kAlice, "groupCreate",
                         {{"group_info", ""},
                          {"group_members", {kBob, kFrank, kGrace, kDave, kBob, kAlice}},
                          {"group_name", "周末"}});
    ASSERT_EQ(created["s"], "1") << created.dump();
    // The refused ids come back in the order they were asked for. Bob's second mention and Alice
    // herself are dropped silently: of six ids sent, one joins, three are refused and two appear
    // nowhere.
    EXPECT_EQ(created["d"]["not_allow"], Json({kFrank, kGrace, kDave}));
    const std::string fresh = created["d"]["group_id"];
    // The seed's highest id is 2000000002, so the new group takes the next one. Its number follows
    // in the same way, from 600002 to 600003.
    EXPECT_EQ(fresh, "2000000003");
    EXPECT_EQ(ids(members(kAlice, fresh), "user_id"), (std::vector<std::string>{kAlice, kBob}));
    EXPECT_EQ(group(kDave, "findGroupByNumber", {{"group_no", "600003"}})["d"]["group_id"], fresh);

    // Adding: a member already in, no friend, an unknown id; Erin joins.
    Json added =
        group(kAlice, "groupMembersAdd",
              {{"group_id", kGroup}, {"group_members", {kBob, kErin, kFrank, "99999999"}}});
    // Unlike the repeated id at creation, someone who is already a member is reported here. Frank
    // is refused because Alice does not list him, although he is also a member.
    EXPECT_EQ(added["d"]["not_allow"], Json({kBob, kFrank, "99999999"}));
    // Erin still had an application waiting in this group, and that does not stop a direct
    // invitation.
    EXPECT_EQ(roleOf(kErin), "3");

    // Removing as an admin: not the owner, not another admin, not himself,
    // not someone outside; Bob goes.
    Json removed =
        group(kCarol, "groupMembersSub",
              {{"group_id", kGroup}, {"group_members", {kAlice, kFrank, kCarol, kDave, kBob}}});
    // A mixed list is not refused as a whole: the four protected or absent people are reported and
    // Bob is still removed.
    EXPECT_EQ(removed["d"]["not_allow"], Json({kAlice, kFrank, kCarol, kDave}));
    EXPECT_EQ(roleOf(kBob), "none");
    // The send gate must agree with the member list, since a removed member could otherwise go on
    // writing.
    EXPECT_EQ(gate(kBob, kGroup), "noGroupMember");
    // The owner may remove an admin.
    group(kAlice, "groupMembersSub", {{"group_id", kGroup}, {"group_members", {kFrank}}});
    EXPECT_EQ(roleOf(kFrank), "none");

    // A group that does not let members invite.
    group(kAlice, "groupPrivateUpdate", {{"group_id", kGroup}, {"is_allow_invited", "0"}});
    // Bob was removed above and has to be back in first, otherwise he would be refused as an
    // outsider with "noGroupMember". It also relies on the owner still being able to invite while
    // the switch is off.
    group(kAlice, "groupMembersAdd", {{"group_id", kGroup}, {"group_members", {kBob}}});
    EXPECT_EQ(outcome(group(kBob, "groupMembersAdd",
                            {{"group_id", kGroup}, {"group_members", Json::array()}})),
              "noPermission");
}

TEST_F(GroupsTest, EachChangePushesItsFramesToTheMembers) {
    // Bob watches as an ordinary member in every row. bobSees is compared in full and in order, so
    // an extra, missing or swapped frame fails, and an empty list means that he must hear nothing.
    struct Case {
        const char* name;
        std::function<void(GroupsTest&)> act;
        std::vector<std::string> bobSees;
    } cases[] = {
        {"rename",
         [](GroupsTest& t) {
             // A new name is announced in the chat as well as in the group data, so two frames are
             // due, the notice first.
             t.group(kAlice, "groupUpdate",
                     {{"group_id", kGroup}, {"group_info", ""}, {"group_name", "改名"}});
         },
         {"notice:updateGroupName", "noti:group_info"}},
        {"introduction only",
         [](GroupsTest& t) {
             // Sends the name the seed already has, so only the introduction changes and no rename
             // notice may appear.
             t.group(kAlice, "groupUpdate",
                     {{"group_id", kGroup}, {"group_info", "新介绍"}, {"group_name", "开发群"}});
         },
         {"noti:group_info"}},
        {"notice text",
         [](GroupsTest& t) {
             t.group(kCarol, "groupANNCUpdate", {{"group_id", kGroup}, {"content", "x"}});
         },
         {"noti:group_info"}},
        {"privacy",
         [](GroupsTest& t) {
             t.group(kCarol, "groupPrivateUpdate", {{"group_id", kGroup}, {"is_allow_find", "0"}});
         },
         {"noti:group_info"}},
        {"admins",
         [](GroupsTest& t) {
             // The list names all admins from now on, so Carol and Frank lose the role here, yet
             // Bob gets a single frame for the whole change.
             t.group(kAlice, "groupAdminSetup", {{"group_id", kGroup}, {"group_members", {kBob}}});
         },
         {"noti:group_member"}},
        {"mute list",
         [](GroupsTest& t) {
             t.group(kCarol, "groupBanListSet", {{"group_id", kGroup}, {"ban_list", {"0", kBob}}});
         },
         {"noti:group_member"}},
        {"alias",
         [](GroupsTest& t) {
             t.group(kCarol, "groupMemberAliasUpdate",
                     {{"group_id", kGroup}, {"member_alias", "C"}});
         },
         {"noti:group_member"}},
        {"invitation",
         [](GroupsTest& t) {
             // Erin is the one invited. Bob, who is already in, sees the same pair of frames that
             // a newcomer gets further down.
             t.group(kAlice, "groupMembersAdd", {{"group_id", kGroup}, {"group_members", {kErin}}});
         },
         {"notice:addGroupMembers", "noti:addGroupMembers"}},
        {"removal of Bob himself",
         [](GroupsTest& t) {
             // The person removed must still be among the recipients, or his client would go on
             // showing the group.
             t.group(kAlice, "groupMembersSub", {{"group_id", kGroup}, {"group_members", {kBob}}});
         },
         {"notice:groupMembersSub", "noti:group_member"}},
        {"a member leaves",
         [](GroupsTest& t) {
             // A member leaving refreshes the member list but, unlike a removal, puts no notice in
             // the chat.
             t.group(kCarol, "groupLeave", {{"group_id", kGroup}});
         },
         {"noti:group_member"}},
        {"dismissal",
         [](GroupsTest& t) {
             // The same call as above, but from the owner it closes the group, so the room gets a
             // notice too.
             t.group(kAlice, "groupLeave", {{"group_id", kGroup}});
         },
         {"notice:groupLeave", "noti:group_info"}},
        {"own switches",
         [](GroupsTest& t) {
             // Muting and pinning are Carol's own settings and must not be visible to others.
             t.group(kCarol, "accountGroupUpdate",
                     {{"group_id", kGroup}, {"is_mute", "1"}, {"is_top", "1"}});
         },
         {}},
        {"an application waiting",
         [](GroupsTest& t) {
             // Bob is an ordinary member of the checked group, and applications are not his to
             // see. The check on Alice's socket below shows that the owner does get a frame.
             t.group(kDave, "applyToGroup", {{"group_id", kReview}});
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the socket belongs to the host state just loaded, and it has to be
        // open before the change or the frames would be missed.
        start(groupSeed());
        auto bob = socket(kBob);
        c.act(*this);
        EXPECT_EQ(framesUntilMarker(*bob, kBob), c.bobSees);
    }
    // The managers hear of an application; the applicant joins the room's
    // frames once accepted.
    start(groupSeed());
    auto alice = socket(kAlice);
    group(kDave, "applyToGroup", {{"group_id", kReview}});
    // Reading up to the marker also empties Alice's socket, so the later check on it sees only the
    // frames of the acceptance.
    EXPECT_EQ(framesUntilMarker(*alice, kAlice), std::vector<std::string>{"noti:group_apply"});
    auto dave = socket(kDave);
    group(kAlice, "applyingStateUpdate",
          {{"group_id", kReview}, {"user_id", kDave}, {"is_accept", "1"}});
    // Dave's socket was opened while he was still outside. The acceptance alone must bring him
    // into the room's frames, without a new connection.
    EXPECT_EQ(framesUntilMarker(*dave, kDave),
              (std::vector<std::string>{"notice:addGroupMembers", "noti:addGroupMembers"}));
    // Alice gets one frame more than Dave: the application she has just answered changed, which
    // concerns the managers.
    EXPECT_EQ(framesUntilMarker(*alice, kAlice),
              (std::vector<std::string>{"notice:addGroupMembers", "noti:addGroupMembers",
                                        "noti:group_apply"}));
}

TEST_F(GroupsTest, ApplicationsAndTheNoticesOfEachRecipient) {
    // A group without checks takes the applicant at once.
    EXPECT_EQ(outcome(group(kDave, "applyToGroup", {{"group_id", kGroup}})), "ok");
    // Contrast with the checked group below, where the same "ok" only means that the application
    // is now waiting and the role stays "none".
    EXPECT_EQ(roleOf(kDave), "3");
    EXPECT_EQ(outcome(group(kDave, "applyToGroup", {{"group_id", "2000000099"}})), "groupNotFound");

    // The checked group: the owner and the applicant get the notice, the
    // member does not; lists are incremental by their reply time.
    const std::string aliceTime = notices(kAlice)["t"];
    EXPECT_EQ(outcome(group(kDave, "applyToGroup", {{"group_id", kReview}})), "ok");
    EXPECT_EQ(roleOf(kDave, kReview), "none");
    // Alice's full list also holds Erin's seeded application. Asking from the time taken before
    // Dave applied leaves only his.
    Json fresh = notices(kAlice, aliceTime)["d"];
    ASSERT_EQ(fresh.size(), 1u) << fresh.dump();
    EXPECT_EQ(fresh[0]["type"], "applying");
    EXPECT_EQ(fresh[0]["state"], "0");
    EXPECT_EQ(fresh[0]["group_name"], "审核群");
    EXPECT_EQ(fresh[0]["from"], Json({{"user_id", kDave}, {"user_name", "Dave"}}));
    // Nobody has handled the application yet. The field is still present, with empty strings, and
    // is filled in once it is answered.
    EXPECT_EQ(fresh[0]["done"], Json({{"user_id", ""}, {"user_name", ""}}));
    EXPECT_EQ(fresh[0]["time"].get<std::string>().size(), 13u);
    EXPECT_EQ(notices(kDave)["d"].size(), 1u);
    EXPECT_TRUE(notices(kBob)["d"].empty());
    const std::string daveTime = notices(kDave)["t"];
    // This time was taken after the application, so nothing is new. The same time is used again
    // after the acceptance and must then return the notice, because changing a notice makes it
    // count as new.
    EXPECT_TRUE(notices(kDave, daveTime)["d"].empty());
    EXPECT_EQ(
        group(kAlice, "groupApplyUserGet",
              {{"apply_id", ""}, {"group_id", kReview}, {"target_id", kDave}})["d"]["user_name"],
        "Dave");

    // Accepted: both notices change, Dave is in and the answer is final.
    Json answered = group(kAlice, "applyingStateUpdate",
                          {{"group_id", kReview}, {"user_id", kDave}, {"is_accept", "1"}});
    EXPECT_EQ(answered["d"]["user_id"], kDave);
    Json changed = notices(kDave, daveTime)["d"];
    ASSERT_EQ(changed.size(), 1u);
    // States seen in this test are "0" waiting, "1" accepted, "2" refused and "3" lapsed.
    EXPECT_EQ(changed[0]["state"], "1");
    EXPECT_EQ(changed[0]["done"]["user_name"], "Alice");
    EXPECT_EQ(notices(kAlice)["d"].back()["state"], "1");
    EXPECT_EQ(roleOf(kDave, kReview), "3");
    // The opposite answer is sent on purpose: had it gone through, Dave would be recorded as
    // refused while already a member.
    EXPECT_EQ(outcome(group(kAlice, "applyingStateUpdate",
                            {{"group_id", kReview}, {"user_id", kDave}, {"is_accept", "0"}})),
              "申请已处理");

    // Refused, then an application that waits a week lapses.
    group(kGrace, "applyToGroup", {{"group_id", kReview}});
    group(kAlice, "applyingStateUpdate",
          {{"group_id", kReview}, {"user_id", kGrace}, {"is_accept", "0"}});
    // A refusal changes the applicant's notice and leaves her outside the group.
    EXPECT_EQ(notices(kGrace)["d"][0]["state"], "2");
    EXPECT_EQ(roleOf(kGrace, kReview), "none");
    group(kErin, "applyToGroup", {{"group_id", kReview}});
    control("/__dev/clock", Json{{"advance_ms", kWeek}});
    // No call has touched the application since it was made. Moving the clock by a week is enough
    // for it to read as lapsed.
    EXPECT_EQ(notices(kErin)["d"][0]["state"], "3");
    // A lapsed application is refused with the same word as an answered one, so a late acceptance
    // cannot let Erin in.
    EXPECT_EQ(outcome(group(kAlice, "applyingStateUpdate",
                            {{"group_id", kReview}, {"user_id", kErin}, {"is_accept", "1"}})),
              "申请已处理");
    // Erin's seeded application to the other group lapsed as well.
    const Json aliceNotices = notices(kAlice)["d"];
    // The list is copied into a variable first. Looping directly over a part of the temporary
    // reply would leave a dangling reference before C++23.
    for (const Json& n : aliceNotices) {
        if (n["group_id"] == kGroup) {
            EXPECT_EQ(n["state"], "3");
        }
    }

    // Role changes and removals reach the people concerned.
    group(kAlice, "groupAdminSetup", {{"group_id", kGroup}, {"group_members", {kCarol, kBob}}});
    // The new admin list is Carol and Bob. Compared with the old one, Carol and Frank, that makes
    // Bob promoted and Frank demoted.
    EXPECT_EQ(notices(kBob)["d"].back()["type"], "upgrade_admin");
    EXPECT_EQ(notices(kFrank)["d"].back()["type"], "downgrade_admin");
    EXPECT_EQ(roleOf(kFrank), "3");
    // Works only because Frank has just become an ordinary member: an admin may not remove another
    // admin.
    group(kCarol, "groupMembersSub", {{"group_id", kGroup}, {"group_members", {kFrank}}});
    Json gone = notices(kFrank)["d"].back();
    EXPECT_EQ(gone["type"], "delMember");
    // "done" names whoever carried out the change, here Carol and not the owner.
    EXPECT_EQ(gone["done"]["user_id"], kCarol);
    // The owner is told as well, though she neither made the removal nor was removed.
    EXPECT_EQ(notices(kAlice)["d"].back()["type"], "delMember");
}

TEST_F(GroupsTest, DismissalClosesTheRoomForEveryone) {
    // Bob leaves his other group first, so that the dismissal below leaves him with no group at
    // all. The time is taken after that, which keeps this departure out of the incremental list
    // and its count at exactly one.
    group(kBob, "groupLeave", {{"group_id", kReview}});
    const std::string bobTime = group(kBob, "groupListGet", {{"time", ""}})["t"];
    ASSERT_EQ(outcome(group(kAlice, "groupLeave", {{"group_id", kGroup}})), "ok");
    for (const char* user : {kAlice, kBob, kCarol}) {
        // Alice is included because the owner who dismissed the group must be shut out of it like
        // everyone else.
        SCOPED_TRACE(user);
        EXPECT_EQ(gate(user, kGroup), "noGroupMember");
        EXPECT_EQ(notices(user)["d"].back()["type"], "group_disband");
    }
    // Bob's full list is empty; the incremental one reports the tombstone once.
    EXPECT_TRUE(group(kBob, "groupListGet", {{"time", ""}})["d"].empty());
    Json since = group(kBob, "groupListGet", {{"time", bobTime}})["d"];
    // A client that already knows the group learns from the row with status "0" that it has to
    // drop it. A client asking for the full list never needs to hear of it.
    ASSERT_EQ(since.size(), 1u);
    EXPECT_EQ(since[0]["status"], "0");
    EXPECT_EQ(outcome(group(kBob, "groupGet", {{"group_id", kGroup}})), "groupNotFound");
    // The members still read the dismissal notice in the history.
    Json past = history(kBob, kGroup, "");
    // Reading the past stays open after the dismissal, while the send gate above is already
    // closed.
    ASSERT_TRUE(past["d"].is_array() && !past["d"].empty()) << past.dump();
    EXPECT_NE(past.dump().find("groupLeave"), std::string::npos);
}

TEST_F(GroupsTest, OwnershipTextsPrivacyAndOwnSettings) {
    // Only an admin can receive the group: the refusals change no role.
    const struct {
        // Each row gives the person offered the group and the refusal expected. The owner naming
        // herself is answered like an outsider, with "targetNotMember".
        const char* heir;
        const char* outcome;
    } refusals[] = {{kBob, "targetNotAdmin"}, {kAlice, "targetNotMember"},
                    {kDave, "targetNotMember"}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.heir);
        EXPECT_EQ(outcome(group(kAlice, "groupAbdicate", {{"group_id", kGroup}, {"user_id", r.heir}})),
                  r.outcome);
    }
    EXPECT_EQ(roleOf(kAlice), "1");
    EXPECT_EQ(roleOf(kBob), "3");
    // Handing over: the heir owns, the former owner is an ordinary member.
    ASSERT_EQ(outcome(group(kAlice, "groupAbdicate", {{"group_id", kGroup}, {"user_id", kCarol}})),
              "ok");
    EXPECT_EQ(roleOf(kCarol), "1");
    // The former owner falls to "3", not to admin, and so loses at once the rights checked next.
    EXPECT_EQ(roleOf(kAlice), "3");
    EXPECT_EQ(outcome(group(kAlice, "groupUpdate",
                            {{"group_id", kGroup}, {"group_info", ""}, {"group_name", "x"}})),
              "noPermission");

    // A name made of spaces counts as empty and is refused before anything is stored.
    EXPECT_EQ(outcome(group(kCarol, "groupUpdate",
                            {{"group_id", kGroup}, {"group_info", "i"}, {"group_name", "  "}})),
              "群名称不能为空");
    // Has to come before the rename, because the rename notice searched for below must carry this
    // alias and not the account name Carol.
    group(kCarol, "groupMemberAliasUpdate", {{"group_id", kGroup}, {"member_alias", "老C"}});
    group(kCarol, "groupUpdate",
          {{"group_id", kGroup}, {"group_info", "介绍"}, {"group_name", "新名"}});
    group(kCarol, "groupANNCUpdate", {{"group_id", kGroup}, {"content", "公告"}});
    Json detail = group(kBob, "groupGet", {{"group_id", kGroup}})["d"];
    // The whole object is compared, so a field added to the reply would fail here as well as a
    // wrong value.
    EXPECT_EQ(detail, Json({{"group_no", "600001"},
                            {"group_id", kGroup},
                            {"group_annc", "公告"},
                            {"group_name", "新名"},
                            {"group_info", "介绍"}}));
    Json last = history(kBob, kGroup, "")["d"];
    bool renamed = false;
    // The room holds other messages too, so every notice is checked. Comparing parsed JSON instead
    // of text keeps spacing and key order from mattering.
    for (const Json& m : last)
        if (m["msg_type"] == "notice" &&
            Json::parse(m["msg"].get<std::string>()) ==
                Json({{"m", "updateGroupName"}, {"user_name", "老C"}, {"group_name", "新名"}}))
            renamed = true;
    EXPECT_TRUE(renamed) << last.dump();

    // Privacy: a flag outside "0"/"1" changes nothing; a hidden group is
    // found only by members.
    EXPECT_EQ(outcome(group(kCarol, "groupPrivateUpdate",
                            {{"group_id", kGroup}, {"is_allow_find", "0"}, {"is_allow_add", "x"}})),
              "badFlag");
    // The refused call also carried a valid "0" for this flag. It must still read "1", so one bad
    // flag stops the whole update.
    EXPECT_EQ(group(kBob, "groupPrivateGet", {{"group_id", kGroup}})["d"]["is_allow_find"], "1");
    group(kCarol, "groupPrivateUpdate",
          {{"group_id", kGroup},
           {"is_allow_find", "0"},
           {"is_allow_share", "0"},
           {"is_allow_add", "0"}});
    Json priv = group(kBob, "groupPrivateGet", {{"group_id", kGroup}})["d"];
    EXPECT_EQ(priv["is_allow_find"], "0");
    // This flag was not in the update, and flags that are not sent keep their value.
    EXPECT_EQ(priv["is_allow_card"], "1");
    EXPECT_EQ(outcome(group(kDave, "findGroupByNumber", {{"group_no", "600001"}})), "privacy");
    EXPECT_EQ(outcome(group(kDave, "groupGet", {{"group_id", kGroup}})), "privacy");
    EXPECT_EQ(outcome(group(kBob, "findGroupByNumber", {{"group_no", "600001"}})), "ok");
    // Member details: a plain member sees only his friends; managers see all.
    EXPECT_EQ(
        outcome(group(kBob, "groupMemberUserGet", {{"group_id", kGroup}, {"target_id", kFrank}})),
        "privacy");
    EXPECT_EQ(
        outcome(group(kBob, "groupMemberUserGet", {{"group_id", kGroup}, {"target_id", kAlice}})),
        "ok");
    // Frank and Bob are not friends in the seed, so only Frank's role as admin can open these
    // details to him.
    EXPECT_EQ(
        outcome(group(kFrank, "groupMemberUserGet", {{"group_id", kGroup}, {"target_id", kBob}})),
        "ok");

    // Own switches show in the own group list only; the mute list takes
    // ordinary members only.
    group(kBob, "accountGroupUpdate", {{"group_id", kGroup}, {"is_mute", "1"}, {"is_top", "1"}});
    // Read through the own group list, since these two switches appear there and not in the
    // group's shared data.
    Json rows = group(kBob, "groupListGet", {{"time", ""}})["d"];
    for (const Json& r : rows)
        if (r["group_id"] == kGroup) {
            EXPECT_EQ(r["is_mute"], "1");
            EXPECT_EQ(r["is_top"], "1");
        }
    group(kCarol, "groupBanListSet",
          {{"group_id", kGroup}, {"ban_list", {"0", kBob, kFrank, kDave}}});
    // Four entries were sent and only Bob remains: Frank is an admin, Dave is not in the group,
    // and the leading "0" does not come back either.
    EXPECT_EQ(group(kBob, "groupBanListGet", {{"group_id", kGroup}})["d"], Json({kBob}));
    // Bob is still a member, so the gate answers with its own word for muting and not with
    // "noGroupMember".
    EXPECT_EQ(gate(kBob, kGroup), "isBan");
}

TEST_F(GroupsTest, SeedSectionsComeBackFromADump) {
    Json seed = groupSeed();
    // This notice is written straight into the seed and no action of this test causes it, which
    // shows that the section is really loaded.
    seed["group_notices"] = Json::parse(R"([
      {"recipient": "10000002", "group_id": "2000000001", "type": "upgrade_admin", "state": "1",
       "from": "10000002", "done": "10000001", "age_ms": 5000}])");
    start(seed);
    EXPECT_EQ(notices(kBob)["d"][0]["type"], "upgrade_admin");
    EXPECT_EQ(notices(kCarol)["d"][0]["type"], "applying")
        << "a seeded application tells the managers";
    // Changes made by calls are added to the seeded ones, so the dump has to write both kinds
    // back.
    group(kDave, "applyToGroup", {{"group_id", kReview}});
    group(kAlice, "groupAdminSetup", {{"group_id", kGroup}, {"group_members", {kBob}}});

    Json first = json(client().send("GET", "/__dev/dump"))["seed"];
    // The two dumps are taken at different moments, so the clock would differ even when everything
    // else came back unchanged.
    first.erase("clock");
    EXPECT_EQ(first["groups"][1]["applications"][0]["user_id"], kDave);
    // One notice is seeded, one tells Bob of his promotion and two tell Carol and Frank that they
    // are no longer admins. The waiting applications are written under their groups and do not
    // count here.
    EXPECT_EQ(first["group_notices"].size(), 4u) << first["group_notices"].dump();
    ASSERT_EQ(json(control("/__dev/reset", Json{{"seed", first}}))["ok"], true);
    Json second = json(client().send("GET", "/__dev/dump"))["seed"];
    second.erase("clock");
    // Dump, reset and dump again must give the same result. Data that is written but not read
    // back, or the reverse, shows up as a difference.
    EXPECT_EQ(second, first);

    // Broken sections are refused with the field named.
    for (auto [path, value] : std::vector<std::pair<std::string, Json>>{
             {"/groups/0/applications/0/user_id", "99999999"},
             {"/groups/0/applications/0/state", "9"},
         }) {
        Json bad = groupSeed();
        // Replaces one value deep inside an otherwise valid seed, so the refusal can only come
        // from that field.
        bad[Json::json_pointer(path)] = value;
        Json r = json(control("/__dev/reset", Json{{"seed", bad}}));
        EXPECT_EQ(r["ok"], false) << path;
        EXPECT_NE(r.value("error", "").find("applications"), std::string::npos) << r.dump();
    }
    // Here the message must name the very entry and field, as in group_notices[0].type, so that
    // someone writing a seed by hand can find the mistake.
    Json bad = groupSeed();
    bad["group_notices"] =
        Json::parse(R"([{"recipient": "10000002", "group_id": "2000000001", "type": "odd"}])");
    EXPECT_NE(json(control("/__dev/reset", Json{{"seed", bad}}))
                  .value("error", "")
                  .find("group_notices[0].type"),
              std::string::npos);
}

// What the shipped seed gives the demo account to see on the group screens.
TEST_F(GroupsTest, DefaultSeedGivesDaveGroupsToManage) {
    std::ifstream in(DEVHOST_DEFAULT_SEED);
    std::stringstream text;
    text << in.rdbuf();
    // An unreadable seed file leaves the text empty, and the parse then throws and fails the test
    // instead of running it on no data.
    startWith(Json::parse(text.str()), true, shippedSeedFolder());
    for (const char* id : {kAlice, kDave, kErin, "10000009"}) tokens_[id] = sessionFor(id);

    // Two notices to start with: Ivan waiting to join Dave's group, and
    // Dave made an admin of the photo group.
    Json mine = notices(kDave)["d"];
    ASSERT_EQ(mine.size(), 2u) << mine.dump();
    std::set<std::string> kinds;
    // Type and group are joined into one key and put in a set, so the check does not depend on the
    // order of the notices.
    for (const Json& n : mine) kinds.insert(n.value("type", "") + "@" + n.value("group_id", ""));
    EXPECT_EQ(kinds, (std::set<std::string>{"applying@2000000002", "upgrade_admin@2000000006"}));
    // The applicant's own view of the application that Dave sees: still waiting.
    EXPECT_EQ(notices("10000009")["d"][0]["state"], "0");

    // Eve's reading club hides members from ordinary members and has no share link.
    EXPECT_EQ(group(kDave, "groupPrivateGet", {{"group_id", "2000000003"}})["d"]["is_allow_share"],
              "0");
    EXPECT_EQ(outcome(group(kDave, "groupMemberUserGet",
                            {{"group_id", "2000000003"}, {"target_id", "10000009"}})),
              "privacy");

    // The photo group: nine members, Dave an admin, Grace muted.
    EXPECT_EQ(members(kDave, "2000000006").size(), 9u);
    EXPECT_EQ(group(kDave, "groupBanListGet", {{"group_id", "2000000006"}})["d"], Json({kGrace}));
    // Sends the list just read, with the leading "0", so the muted member stays the same. What is
    // tested is that Dave, as an admin, may set it.
    EXPECT_EQ(outcome(group(kDave, "groupBanListSet",
                            {{"group_id", "2000000006"}, {"ban_list", {"0", kGrace}}})),
              "ok");
    // Alice's group, which Dave is not in, is found by its number.
    EXPECT_EQ(group(kDave, "findGroupByNumber", {{"group_no", "600001"}})["d"]["group_id"], kGroup);
}

}  // namespace
}  // namespace devhost::testing
