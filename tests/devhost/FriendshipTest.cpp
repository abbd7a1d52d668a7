// The money switches of a chat, blocking and unblocking, and asking for
// friendship: the replies, what the next send gate and lists see, the
// frames pushed and the invitations the dump shows.
#include "devhost/ChatFixture.h"

namespace devhost::testing {
namespace {

constexpr const char* kAliceErin = "1000000110000005";
constexpr const char* kAliceFrank = "1000000110000006";
constexpr const char* kAliceCarol = "1000000110000003";

class FriendshipTest : public ChatTest {
  protected:
    // The chat seed with Bob's red packets and Alice's transfers switched
    // off, and Dave accepting every request without checking but blocking
    // Frank.
    static Json seed(const std::string& friendMax = "3000") {
        Json s = chatSeed();
        s["users"][0]["privacy"] = Json{{"is_allow_transfer", "0"}};
        s["users"][1]["privacy"] = Json{{"is_allow_red", "0"}};
        s["users"][3]["privacy"] = Json{{"is_manual_validate", "0"}};
        s["settings"]["limits"]["friend_max"] = friendMax;
        s["blocks"].push_back(Json{{"owner", kDave}, {"target", kFrank}});
        return s;
    }
    void SetUp() override { restart(seed()); }
    void restart(const Json& s) {
        startWith(s);
        for (const char* id : {kAlice, kBob, kCarol, kDave, kErin, kFrank})
            tokens_[id] = sessionFor(id);
    }

    Json invite(const std::string& from, const std::string& to, const std::string& zvid,
                const Json& msgs = Json::array()) {
        return call(from, "/api/srvc/v1/friendInvite",
                    Json{{"invite_code", ""},
                         {"zv_id", zvid},
                         {"msgs", msgs},
                         {"source_gid", ""},
                         {"source_type", "0"},
                         {"source_uid", ""},
                         {"user_id", to}});
    }
    Json block(const std::string& viewer, const std::string& target, const std::string& on) {
        return call(viewer, "/api/srvc/v1/friendBlacklistUpdate",
                    Json{{"target_id", target}, {"is_blacklist", on}});
    }
    std::string gate(const std::string& viewer, const std::string& room) {
        Json r = call(viewer, "/api/srvc/v1/allowSend", Json{{"chatroom", room}});
        return r["s"] == "1" ? "ok" : r.value("m", "");
    }
    Json dumpSection(const char* section) {
        return json(client().send("GET", "/__dev/dump"))["seed"][section];
    }
    // A marker frame sent after the call under test: when it is the next
    // frame a socket reads, the call pushed nothing to that socket.
    void expectNothingBefore(WsClient& ws, const std::string& userId) {
        control("/__dev/ws/push", Json{{"user_id", userId}, {"frame", {{"p", "marker"}}}});
        EXPECT_EQ(frame(ws)["p"], "marker");
    }
};

TEST_F(FriendshipTest, AllowTransAnswersBothSwitchesOrTheGateRefusal) {
    const Json on{{"is_allow_red", 1}, {"is_allow_transfer", 1}};
    const Json alice{{"is_allow_red", 1}, {"is_allow_transfer", 0}};
    const Json bob{{"is_allow_red", 0}, {"is_allow_transfer", 1}};
    struct Case {
        const char* viewer;
        std::string room;
        const char* refusal;  // nullptr: allowed
        Json self, target;    // target null: a group's answer has none
    } cases[] = {
        {kAlice, kAliceBob, nullptr, alice, bob},
        {kBob, kAliceBob, nullptr, bob, alice},
        {kCarol, kAliceCarol, nullptr, on, alice},
        {kBob, kGroup, nullptr, bob, nullptr},
        // Muted in the group: the switches still answer; the send gate refuses the send.
        {kBob, kMutedGroup, nullptr, bob, nullptr},
        {kDave, kGroup, "noGroupMember", nullptr, nullptr},
        {kAlice, "2000000099", "noGroupMember", nullptr, nullptr},
        {kAlice, kAliceErin, "blacklist", nullptr, nullptr},
        {kErin, kAliceErin, "blacklisted", nullptr, nullptr},
        {kFrank, kAliceFrank, "noFriend", nullptr, nullptr},
        {kAlice, kAliceFrank, "noFriend", nullptr, nullptr},
        {kBob, kBobCarol, "noFriend", nullptr, nullptr},
        {kAlice, "1000000210000003", "noFriend", nullptr, nullptr},
        {kAlice, "garbage", "noFriend", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.viewer) + " in " + c.room);
        Json r = call(c.viewer, "/api/srvc/v1/allowTrans", Json{{"chatroom", c.room}});
        if (c.refusal) {
            EXPECT_EQ(r["s"], "-1");
            EXPECT_EQ(r["m"], c.refusal);
            continue;
        }
        ASSERT_EQ(r["s"], "1") << r.dump();
        EXPECT_EQ(r["d"]["self"], c.self);
        if (c.target.is_null())
            EXPECT_FALSE(r["d"].contains("target")) << r.dump();
        else
            EXPECT_EQ(r["d"]["target"], c.target);
    }
}

TEST_F(FriendshipTest, BlockAndUnblockReachTheNextSendGateWithoutAPush) {
    auto alice = socket(kAlice);
    auto bob = socket(kBob);
    ASSERT_EQ(gate(kAlice, kAliceBob), "ok");
    ASSERT_EQ(block(kBob, kAlice, "1")["s"], "1");
    EXPECT_EQ(gate(kAlice, kAliceBob), "blacklisted");
    EXPECT_EQ(gate(kBob, kAliceBob), "blacklist");
    EXPECT_EQ(call(kAlice, "/api/srvc/v2/msgSend",
                   Json{{"chatroom", kAliceBob}, {"msg_type", "msg"}, {"msg", "在吗"}})["m"],
              "blacklisted");
    // Bob still lists Alice, marked; the change comes in his next incremental list.
    Json list = call(kBob, "/api/srvc/v1/friendListGet", Json{{"time", ""}});
    ASSERT_EQ(ids(list["d"], "user_id"), std::vector<std::string>{kAlice});
    EXPECT_EQ(list["d"][0]["is_blacklist"], "1");
    const std::string t = list["t"];
    ASSERT_EQ(block(kBob, kAlice, "0")["s"], "1");
    EXPECT_EQ(gate(kAlice, kAliceBob), "ok");
    EXPECT_EQ(gate(kBob, kAliceBob), "ok");
    Json changed = call(kBob, "/api/srvc/v1/friendListGet", Json{{"time", t}});
    ASSERT_EQ(ids(changed["d"], "user_id"), std::vector<std::string>{kAlice});
    EXPECT_EQ(changed["d"][0]["is_blacklist"], "0");
    // Alice unblocks Erin, whom she blocks in the seed.
    ASSERT_EQ(gate(kAlice, kAliceErin), "blacklist");
    ASSERT_EQ(block(kAlice, kErin, "0")["s"], "1");
    EXPECT_EQ(gate(kAlice, kAliceErin), "ok");
    expectNothingBefore(*alice, kAlice);
    expectNothingBefore(*bob, kBob);

    struct Refusal {
        std::string target, on, word;
    } refusals[] = {{"19999999", "1", "userNotFound"},
                    {"abc", "1", "userNotFound"},
                    {"", "1", "userNotFound"},
                    {kAlice, "1", "badRequest"},
                    {kBob, "2", "badRequest"}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.target + " " + r.on);
        EXPECT_EQ(block(kAlice, r.target, r.on)["m"], r.word);
    }
    EXPECT_EQ(gate(kAlice, kAliceBob), "ok") << "a refused call changes nothing";
}

TEST_F(FriendshipTest, InvitationWaitsWithItsThreadAndKeepsItsFirstTime) {
    Json r = invite(kBob, kCarol, "m000000003", Json::array({"我是Bob"}));
    ASSERT_EQ(r["s"], "1") << r.dump();
    EXPECT_EQ(r["m"], "success");
    EXPECT_EQ(gate(kBob, kBobCarol), "noFriend") << "nobody is friends yet";
    Json first = dumpSection("invitations");
    ASSERT_EQ(first.size(), 1u) << first.dump();
    EXPECT_EQ(first[0]["from"], kBob);
    EXPECT_EQ(first[0]["to"], kCarol);
    EXPECT_EQ(first[0]["state"], "pending");
    EXPECT_EQ(first[0]["thread"], Json::parse(R"([{"sender": "10000002", "msgs": ["我是Bob"]}])"));
    // Asking again refreshes it: the thread grows, an empty text adds nothing,
    // the first time stays.
    control("/__dev/clock", Json{{"advance_ms", 60000}});
    ASSERT_EQ(invite(kBob, kCarol, "M000000003", Json::array({"还记得我吗"}))["s"], "1");
    ASSERT_EQ(invite(kBob, kCarol, "M000000003")["s"], "1");
    Json again = dumpSection("invitations");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["created"], first[0]["created"]);
    EXPECT_EQ(again[0]["thread"].size(), 2u);
    EXPECT_EQ(again[0]["thread"][1]["msgs"], Json::array({"还记得我吗"}));
}

TEST_F(FriendshipTest, InvitationPassesAtOnceWithBothEdgesAndItsFrames) {
    struct Case {
        const char* name;
        std::string viewer, target, zvid, room;
    } cases[] = {
        // Frank still lists Alice, who had deleted him.
        {"the target still lists the viewer", kAlice, kFrank, "M000000006", kAliceFrank},
        // Dave does not check requests.
        {"the target takes every request", kBob, kDave, "M000000004", "1000000210000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto viewer = socket(c.viewer);
        auto target = socket(c.target);
        Json r = invite(c.viewer, c.target, c.zvid, Json::array({"你好"}));
        ASSERT_EQ(r["s"], "1") << r.dump();
        EXPECT_EQ(r["m"], "passed");
        EXPECT_EQ(gate(c.viewer, c.room), "ok");
        EXPECT_EQ(gate(c.target, c.room), "ok");
        // The notice reaches both, from the viewer; only the target hears of
        // the friendship itself.
        for (WsClient* ws : {viewer.get(), target.get()}) {
            Json f = frame(*ws);
            EXPECT_EQ(f["p"], "msgSend");
            EXPECT_EQ(f["chatroom"], c.room);
            EXPECT_EQ(f["sender"], c.viewer);
            EXPECT_EQ(f["msg_type"], "notice");
            EXPECT_EQ(Json::parse(f.value("msg", "null")), (Json{{"m", "alreadyFriends"}}));
        }
        Json updated = frame(*target);
        EXPECT_EQ(updated["p"], "server_noti");
        EXPECT_EQ(updated["api"], "friend_updated");
        EXPECT_EQ(updated["d"], Json::array({{{"user_id", c.viewer}, {"status", "1"}}}));
        expectNothingBefore(*viewer, c.viewer);
        // The notice is a stored message of the room.
        Json page = history(c.target, c.room, "1");
        ASSERT_FALSE(page["d"].empty());
        EXPECT_EQ(page["d"].back()["msg_type"], "notice");
    }
    Json invitations = dumpSection("invitations");
    ASSERT_EQ(invitations.size(), 2u);
    for (const Json& inv : invitations) {
        EXPECT_EQ(inv["state"], "accepted");
        EXPECT_EQ(inv["accepted_via"], "passed");
    }
}

TEST_F(FriendshipTest, InvitationRefusalsAndFriendsAlready) {
    auto alice = socket(kAlice);
    // Friends already: "passed", and nothing is stored or pushed, even when
    // one blocks the other.
    Json r = invite(kAlice, kBob, "M000000002");
    EXPECT_EQ(r["s"], "1");
    EXPECT_EQ(r["m"], "passed");
    EXPECT_EQ(invite(kErin, kAlice, "M000000001")["m"], "passed");
    struct Case {
        std::string viewer, target, zvid, word;
    } cases[] = {
        {kAlice, kAlice, "M000000001", "不能添加自己"},
        {kAlice, "19999999", "M000000099", "userNotFound"},
        {kAlice, kDave, "M000000005", "userNotFound"},  // the account names someone else
        {kAlice, kDave, "", "userNotFound"},
        {kAlice, "abc", "M000000004", "userNotFound"},
        {kFrank, kDave, "M000000004", "blacklisted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewer + " → " + c.target + " " + c.zvid);
        Json refused = invite(c.viewer, c.target, c.zvid);
        EXPECT_EQ(refused["s"], "-1");
        EXPECT_EQ(refused["m"], c.word);
    }
    EXPECT_TRUE(dumpSection("invitations").empty());
    expectNothingBefore(*alice, kAlice);

    // Alice lists three people: with room for three, she may add nobody
    // more, and nobody may add her.
    restart(seed("3"));
    EXPECT_EQ(invite(kAlice, kDave, "M000000004")["m"], "好友数量已达上限");
    EXPECT_EQ(invite(kDave, kAlice, "M000000001")["m"], "好友数量已达上限");
    EXPECT_EQ(invite(kBob, kCarol, "M000000003")["m"], "success");
}

}  // namespace
}  // namespace devhost::testing
