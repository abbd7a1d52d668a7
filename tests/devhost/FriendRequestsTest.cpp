// Friend requests as each side sees them, their threads, the lookup by
// account number, remarks and switches, and deleting friends: the replies,
// the frames pushed, and what the next lists and send gates see.
#include "devhost/ChatFixture.h"
#include "devhost/Util.h"

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace devhost::testing {
namespace {

// Plays both sides of a friend request against a server with a fixed cast of users and checks
// replies, pushed frames and later lists. A request goes out with invite, is settled with answer
// or by moving the server's clock, and is then read back through each side's own list. The send
// gate serves as the final proof of whether two users count as friends. Tests that loop over cases
// call SetUp again, because every outcome changes the server's state.
constexpr int64_t kDay = 24LL * 3600 * 1000;

// The helpers are public because the case tables hold lambdas that call them through a
// FriendRequestsTest reference, and the class each TEST_F generates may not reach protected
// members that way.
class FriendRequestsTest : public ChatTest {
  public:
    // The chat seed with Frank taking requests without checking and Erin
    // hiding from number search.
    static Json seed() {
        // The users are picked by their position in the chat seed, so reordering that list would
        // give these settings to someone else. The lowered delete limit of 2 lets a list of three
        // go over it.
        Json s = chatSeed();
        s["users"][5]["privacy"] = Json{{"is_manual_validate", "0"}};
        s["users"][4]["privacy"] = Json{{"is_allow_find_by_id", "0"}};
        s["settings"]["limits"]["friendDelByList_max"] = "2";
        return s;
    }
    // Starts a new server and then makes the tokens, in that order, since sessions are created by
    // the running server. Calling it again in the middle of a test drops all earlier changes and
    // renews the tokens.
    void SetUp() override {
        startWith(seed());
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
    using ChatTest::control;
    // The request is picked out by the inviter's user_id; ship_id is sent empty. "1" accepts and
    // "0" refuses.
    Json answer(const std::string& viewer, const std::string& inviter, const std::string& yes) {
        return call(viewer, "/api/srvc/v1/invitedUpdate",
                    Json{{"is_accept", yes}, {"ship_id", ""}, {"user_id", inviter}});
    }
    // The viewer's request row about `other`, null when there is none.
    Json row(const std::string& viewer, const std::string& other, const std::string& time = "") {
        Json r = call(viewer, "/api/srvc/v1/invitedListGet", Json{{"time", time}});
        EXPECT_EQ(r["s"], "1") << r.dump();
        for (const Json& item : r["d"])
            if (item.value("user_id", "") == other) return item;
        return nullptr;
    }
    // "none" marks a missing row, which keeps it apart from a row that has no state, given as an
    // empty string.
    std::string stateOf(const std::string& viewer, const std::string& other) {
        Json r = row(viewer, other);
        return r.is_null() ? "none" : r.value("invite_state", "");
    }
    // Turns the permission reply into one word: "ok", or the reason in m.
    std::string gate(const std::string& viewer, const std::string& room) {
        Json r = call(viewer, "/api/srvc/v1/allowSend", Json{{"chatroom", room}});
        return r["s"] == "1" ? "ok" : r.value("m", "");
    }
    // Shows that no frame was waiting without sitting through a timeout: it pushes a marker and
    // reads one frame. Had anything been sent earlier, that frame would be read first and the
    // comparison would fail.
    void expectNothingBefore(WsClient& ws, const std::string& userId) {
        control("/__dev/ws/push", Json{{"user_id", userId}, {"frame", {{"p", "marker"}}}});
        EXPECT_EQ(frame(ws)["p"], "marker");
    }
};

TEST_F(FriendRequestsTest, EachSideSeesItsOwnStateOfEveryOutcome) {
    struct Case {
        const char* name;
        std::function<void(FriendRequestsTest&)> act;  // after Bob asked Dave
        const char* bobSees;
        // The codes depend on the viewer. While waiting, the requester reads "2" and the receiver
        // "1"; a refusal reads "4" to the one refused and "3" to the one who refused. Only expiry
        // looks the same from both sides.
        const char* daveSees;
    } cases[] = {
        {"waiting", [](FriendRequestsTest&) {}, "2", "1"},
        {"accepted", [](FriendRequestsTest& t) { t.answer(kDave, kBob, "1"); }, "5", "6"},
        {"refused", [](FriendRequestsTest& t) { t.answer(kDave, kBob, "0"); }, "4", "3"},
        {"expired",
         [](FriendRequestsTest& t) {
             // Seven days are 604,800,000 ms; the extra 60,000 put the clock one minute past the
             // end.
             t.control("/__dev/clock", Json{{"advance_ms", 7 * kDay + 60000}});
         },
         "7", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The account number is given with a small m on purpose; the request still reaches Dave.
        ASSERT_EQ(invite(kBob, kDave, "m000000004", Json::array({"hi"}))["s"], "1");
        c.act(*this);
        EXPECT_EQ(stateOf(kBob, kDave), c.bobSees);
        EXPECT_EQ(stateOf(kDave, kBob), c.daveSees);
        EXPECT_EQ(row(kDave, kBob)["msg"], "hi");
    }
}

TEST_F(FriendRequestsTest, ExpiryIsReportedOnceToAnIncrementalListAndBlocksAnAnswer) {
    ASSERT_EQ(invite(kBob, kDave, "M000000004")["s"], "1");
    Json first = call(kDave, "/api/srvc/v1/invitedListGet", Json{{"time", ""}});
    // The mark for the later calls: with it, a row appears only if it changed after this list was
    // made.
    const std::string t = first.value("t", "");
    EXPECT_TRUE(row(kDave, kBob, t).is_null()) << "nothing changed since";
    control("/__dev/clock", Json{{"advance_ms", 7 * kDay - 60000}});
    EXPECT_EQ(row(kDave, kBob, t).is_null(), true) << "a minute before the week is out";
    // The advances add up: 7 days less one minute, plus two minutes, is one minute past the week.
    // Nobody touched the request, yet its expiry counts as a change and brings the row back.
    control("/__dev/clock", Json{{"advance_ms", 120000}});
    EXPECT_EQ(row(kDave, kBob, t)["invite_state"], "7");
    EXPECT_NE(answer(kDave, kBob, "1")["s"], "1");
    // The late answer made no friendship, so sending is still refused.
    EXPECT_EQ(gate(kDave, "1000000210000004"), "noFriend");
}

TEST_F(FriendRequestsTest, AcceptingMakesBothEdgesAndTellsTheRequester) {
    auto bob = socket(kBob);
    auto dave = socket(kDave);
    ASSERT_EQ(invite(kBob, kDave, "M000000004")["m"], "success");
    // Dave's socket was open before the invite, so this shows that a plain request pushes no frame
    // to its receiver.
    expectNothingBefore(*dave, kDave);
    ASSERT_EQ(answer(kDave, kBob, "1")["s"], "1");
    // Both sockets get the notice; the requester also the friend change.
    std::vector<Json> bobFrames{frame(*bob), frame(*bob)};
    // Bob's two frames may come in either order, so each is tested for both roles and the results
    // are gathered.
    bool notice = false, updated = false;
    for (const Json& f : bobFrames) {
        notice |= f.value("msg_type", "") == "notice";
        updated |= f.value("api", "") == "friend_updated" && f["d"][0]["user_id"] == kDave &&
                   f["d"][0]["status"] == "1";
    }
    EXPECT_TRUE(notice && updated);
    EXPECT_EQ(frame(*dave)["msg_type"], "notice");
    // Checked from both sides, as each user has an edge of their own.
    EXPECT_EQ(gate(kBob, "1000000210000004"), "ok");
    EXPECT_EQ(gate(kDave, "1000000210000004"), "ok");
    EXPECT_NE(answer(kDave, kBob, "1")["s"], "1") << "an answered request cannot be answered again";
}

TEST_F(FriendRequestsTest, PassedInBothOfItsCases) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* zvid;
    } cases[] = {
        // Frank takes requests without checking.
        {"no check", kBob, kFrank, "M000000006"},
        // Frank still lists Alice, who deleted him.
        {"still listed", kAlice, kFrank, "M000000006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto to = socket(c.to);
        EXPECT_EQ(invite(c.from, c.to, c.zvid)["m"], "passed");
        Json f = frame(*to);
        // A notice may arrive before the friend change; it is skipped so that the check meets the
        // right frame.
        if (f.value("msg_type", "") == "notice") f = frame(*to);
        EXPECT_EQ(f["api"], "friend_updated");
        // A request that passes at once leaves the requester with "5", the same state as one
        // accepted by hand.
        EXPECT_EQ(stateOf(c.from, c.to), "5");
    }
}

TEST_F(FriendRequestsTest, ThreadIsFoundWithTheKeyInEitherOrder) {
    ASSERT_EQ(invite(kBob, kDave, "M000000004", Json::array({"one", "two"}))["s"], "1");
    // The thread key is the two user ids joined, and which of them comes first must not matter.
    // All texts sent with the invite form one entry with a single sender.
    for (const std::string& key : {std::string(kBob) + kDave, std::string(kDave) + kBob}) {
        SCOPED_TRACE(key);
        Json r = call(kDave, "/api/srvc/v1/invitedMsgListGet", Json{{"invited_id", key}});
        ASSERT_EQ(r["s"], "1");
        EXPECT_EQ(r["d"][0]["sender"], kBob);
        EXPECT_EQ(r["d"][0]["msgs"], Json::array({"one", "two"}));
    }
    const std::string key = std::string(kDave) + kBob;
    ASSERT_EQ(
        call(kDave, "/api/srvc/v1/invitedReply", Json{{"invited_id", key}, {"msg", "yo"}})["s"],
        "1");
    // Dave replied under one order of the key and Bob reads under the other, so the second entry
    // proves that both lead to the same thread.
    Json r = call(kBob, "/api/srvc/v1/invitedMsgListGet",
                  Json{{"invited_id", std::string(kBob) + kDave}});
    ASSERT_EQ(r["d"].size(), 2u);
    EXPECT_EQ(r["d"][1]["sender"], kDave);
    EXPECT_EQ(r["d"][1]["msgs"], Json::array({"yo"}));
    // Only the pair reads or writes the thread.
    EXPECT_NE(call(kCarol, "/api/srvc/v1/invitedMsgListGet", Json{{"invited_id", key}})["s"], "1");
    EXPECT_NE(
        call(kCarol, "/api/srvc/v1/invitedReply", Json{{"invited_id", key}, {"msg", "x"}})["s"],
        "1");
}

TEST_F(FriendRequestsTest, LookupByNumber) {
    struct Case {
        const char* viewer;
        const char* number;
        const char* word;  // "1": found
    } cases[] = {
        {kAlice, "m000000002", "1"},
        {kAlice, "M000000001", "1"},  // oneself
        {kBob, "M000000005", "privacy"},
        {kAlice, "M000000005", "1"},  // Erin lists Alice
        {kAlice, "M000000099", "userNotFound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Json r = call(c.viewer, "/api/srvc/v1/userDetailGetByM", Json{{"zv_id", c.number}});
        EXPECT_EQ(r["s"] == "1" ? "1" : r.value("m", ""), c.word);
        if (r["s"] == "1") {
            // The reply gives the number in capitals even when the query used a small m.
            EXPECT_EQ(r["d"]["zv_id"], asciiUpper(c.number));
        }
    }
}

TEST_F(FriendRequestsTest, FriendUpdateChangesOnlyTheKeysPresent) {
    struct Case {
        Json params;
        const char* alias;
        const char* mute;
        const char* top;
    } cases[] = {
        {{{"user_alias", "鲍鱼"}}, "鲍鱼", "0", "1"},
        {{{"is_mute", "1"}}, "老鲍", "1", "1"},
        {{{"is_top", "0"}, {"user_alias", ""}}, "", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        SetUp();
        Json p = c.params;
        p["user_id"] = kBob;
        ASSERT_EQ(call(kAlice, "/api/srvc/v1/friendUpdate", p)["s"], "1");
        Json list = call(kAlice, "/api/srvc/v1/friendListGet", Json::object())["d"];
        for (const Json& f : list)
            if (f["user_id"] == kBob) {
                EXPECT_EQ(f["user_alias"], c.alias);
                EXPECT_EQ(f["is_mute"], c.mute);
                EXPECT_EQ(f["is_top"], c.top);
            }
    }
    EXPECT_EQ(call(kAlice, "/api/srvc/v1/friendUpdate",
                   Json{{"user_id", kDave}, {"user_alias", "x"}})["m"],
              "noFriend");
}

TEST_F(FriendRequestsTest, DeletionIsOneSidedAndThePeerMeetsNoFriend) {
    auto bob = socket(kBob);
    ASSERT_EQ(call(kAlice, "/api/srvc/v1/friendDel", Json{{"user_id", kBob}})["s"], "1");
    Json f = frame(*bob);
    EXPECT_EQ(f["api"], "friend_updated");
    EXPECT_EQ(f["d"][0]["status"], "0");
    // Both directions are refused although Bob still lists Alice, so one remaining edge is not
    // enough to send.
    EXPECT_EQ(gate(kBob, kAliceBob), "noFriend");
    EXPECT_EQ(gate(kAlice, kAliceBob), "noFriend");
    Json bobList = call(kBob, "/api/srvc/v1/friendListGet", Json::object())["d"];
    EXPECT_EQ(ids(bobList, "user_id"), std::vector<std::string>{kAlice}) << "Bob keeps his edge";
}

TEST_F(FriendRequestsTest, DeleteByListKeepsToItsLimit) {
    EXPECT_EQ(call(kAlice, "/api/srvc/v1/friendDelByList",
                   Json{{"user_ids", Json::array({kBob, kCarol, kErin})}})["m"],
              "overLimit");
    // A single id given as a plain string is turned down; user_ids must be an array.
    EXPECT_EQ(call(kAlice, "/api/srvc/v1/friendDelByList", Json{{"user_ids", kBob}})["m"],
              "badRequest");
    ASSERT_EQ(call(kAlice, "/api/srvc/v1/friendDelByList",
                   Json{{"user_ids", Json::array({kBob, kCarol})}})["s"],
              "1");
    Json list = call(kAlice, "/api/srvc/v1/friendListGet", Json::object())["d"];
    // Erin was in the refused list of three and is still a friend, so the call over the limit did
    // not remove her.
    EXPECT_EQ(ids(list, "user_id"), std::vector<std::string>{kErin});
}

TEST_F(FriendRequestsTest, SeededInvitationsRoundTripWithWhoRefused) {
    Json s = seed();
    s["invitations"] = Json::array(
        {Json{{"from", kBob}, {"to", kDave}, {"state", "refused"}, {"refused_by", kBob}},
         Json{{"from", kCarol}, {"to", kDave}, {"state", "refused"}}});
    startWith(s);
    for (const char* id : {kBob, kCarol, kDave}) tokens_[id] = sessionFor(id);
    // The first invitation was refused by Bob, its sender, so Dave sees "4", refused by the other
    // side. The second names nobody, and the receiver is then taken as the one who refused, giving
    // "3".
    EXPECT_EQ(stateOf(kDave, kBob), "4");
    EXPECT_EQ(stateOf(kDave, kCarol), "3");
    // Loading the dump and dumping again must give the same invitations, or a saved state would
    // change each time it is restored.
    Json dump = json(client().send("GET", "/__dev/dump"))["seed"];
    ASSERT_EQ(control("/__dev/reset", Json{{"seed", dump}}).status, 200);
    EXPECT_EQ(json(client().send("GET", "/__dev/dump"))["seed"]["invitations"],
              dump["invitations"]);

    // Carol is neither sender nor receiver here, so the seed is rejected with a message that names
    // the field.
    s["invitations"] = Json::array(
        {Json{{"from", kBob}, {"to", kDave}, {"state", "refused"}, {"refused_by", kCarol}}});
    HttpResult r = control("/__dev/reset", Json{{"seed", s}});
    EXPECT_NE(r.body.find("refused_by"), std::string::npos) << r.body;
}

TEST_F(FriendRequestsTest, DefaultSeedGivesDaveEveryRequestState) {
    std::ifstream in(DEVHOST_DEFAULT_SEED);
    std::stringstream text;
    text << in.rdbuf();
    // The folder is passed along because file paths in the shipped seed are relative to it.
    // Controls stay on, since sessionFor uses the control API.
    startWith(Json::parse(text.str()), true, shippedSeedFolder());
    tokens_[kDave] = sessionFor(kDave);
    Json list = call(kDave, "/api/srvc/v1/invitedListGet", Json{{"time", ""}})["d"];
    std::set<std::string> states;
    for (const Json& r : list) states.insert(r.value("invite_state", ""));
    // Compared as a set, so several requests in one state are fine, but a missing or unknown state
    // fails.
    EXPECT_EQ(states, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(call(kDave, "/api/srvc/v1/userDetailGetByM", Json{{"zv_id", "M000000021"}})["m"],
              "privacy");
    EXPECT_EQ(invite(kDave, "10000020", "M000000020")["m"], "passed");
}

}  // namespace
}  // namespace devhost::testing
