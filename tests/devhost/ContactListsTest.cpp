// The friend and group lists (full and incremental, tombstones once), one
// user's detail, a group's members, and the seed sections behind them.
#include "devhost/ChatFixture.h"

#include <fstream>
#include <sstream>

namespace devhost::testing {
namespace {

// Runs the contact-list calls against a live host and checks each reply from the viewer's side.
// The usual path is a call for a full list, whose "t" becomes the "time" of the next call, then an
// edit of the host's state through withState, then a second call that should carry just that edit.
// Each edit sets a field together with a stamp from State::tick(), which is what makes it news.
// Tests that need another seed start the host again and then renew the sessions they use.
class ContactListsTest : public ChatTest {
  protected:
    Json friends(const std::string& user, const Json& params = Json::object()) {
        return call(user, "/api/srvc/v1/friendListGet", params);
    }
    // An empty time is sent rather than left out, and the host reads it as a request for the full
    // list.
    Json groupsOf(const std::string& user, const std::string& time = "") {
        return call(user, "/api/srvc/v1/groupListGet", Json{{"time", time}});
    }
    // Changes the model the way the friend and group calls will.
    void change(const std::function<void(State&)>& fn) { server_->withState(fn); }
};

TEST_F(ContactListsTest, FullFriendListHoldsEveryLiveEdgeFromTheViewersSide) {
    Json alice = friends(kAlice);
    ASSERT_EQ(alice["s"], "1");
    EXPECT_EQ(ids(alice["d"], "user_id"), (std::vector<std::string>{kBob, kCarol, kErin}));
    // The whole record is compared, so a field gained or lost fails here too. Alice's a_alias and
    // a_top show up as user_alias and is_top, while is_mute stays "0" because b_mute belongs to
    // Bob.
    EXPECT_EQ(alice["d"][0], (Json{{"user_id", kBob},
                                   {"user_name", "Bob"},
                                   {"zv_id", "M000000002"},
                                   {"user_alias", "老鲍"},
                                   {"user_image", ""},
                                   {"is_mute", "0"},
                                   {"is_top", "1"},
                                   {"status", "1"},
                                   {"is_blacklist", "0"}}));
    EXPECT_EQ(alice["d"][2]["is_blacklist"], "1") << "a blocked friend stays in the list";
    Json bob = friends(kBob)["d"];
    EXPECT_EQ(ids(bob, "user_id"), std::vector<std::string>{kAlice});
    EXPECT_EQ(bob[0]["is_mute"], "1");
    EXPECT_EQ(bob[0]["user_alias"], "");
    // Frank's edge is seeded with owner and friend, which makes one direction only: he lists
    // Alice, yet she does not list him above.
    EXPECT_EQ(ids(friends(kFrank)["d"], "user_id"), std::vector<std::string>{kAlice});
    EXPECT_TRUE(friends(kDave)["d"].empty());
}

TEST_F(ContactListsTest, IncrementalFriendListSendsChangesAndATombstoneOnce) {
    Json full = friends(kAlice);
    const std::string t0 = full["t"];
    EXPECT_TRUE(friends(kAlice, Json{{"time", t0}})["d"].empty());

    // Carol renames herself; Alice removes Erin.
    change([](State& st) {
        st.users.at(kCarol).user_name = "Caroline";
        // Only Carol's profile is stamped, not the edge from Alice, so her row below shows that a
        // friend's profile change alone is enough to be sent.
        st.users.at(kCarol).profile_stamp = st.tick();
        FriendEdge& e = st.friends.at({kAlice, kErin});
        // The edge is marked, not erased, since the incremental list still has to send a row with
        // status "0" for it.
        e.deleted = true;
        e.stamp = st.tick();
    });
    Json changed = friends(kAlice, Json{{"time", t0}});
    ASSERT_EQ(changed["d"].size(), 2u) << changed.dump();
    EXPECT_EQ(changed["d"][0]["user_id"], kCarol);
    EXPECT_EQ(changed["d"][0]["user_name"], "Caroline");
    EXPECT_EQ(changed["d"][0]["status"], "1");
    EXPECT_EQ(changed["d"][1]["user_id"], kErin);
    EXPECT_EQ(changed["d"][1]["status"], "0");

    const std::string t1 = changed["t"];
    EXPECT_TRUE(friends(kAlice, Json{{"time", t1}})["d"].empty()) << "the tombstone comes once";
    EXPECT_EQ(ids(friends(kAlice)["d"], "user_id"), (std::vector<std::string>{kBob, kCarol}))
        << "a full list never holds a tombstone";
    // Gone for good once the host stops keeping it (30 days by default).
    control("/__dev/clock", Json{{"advance_ms", 31LL * 24 * 3600 * 1000}});
    // From t0 this same call gave Carol and Erin before the clock moved. After 31 days Erin's
    // tombstone is past the 30 it is kept, while Carol's change is a live row and has no such
    // limit.
    EXPECT_EQ(ids(friends(kAlice, Json{{"time", t0}})["d"], "user_id"),
              std::vector<std::string>{kCarol});
    EXPECT_EQ(friends(kAlice, Json{{"time", "later"}})["m"], "badRequest");
}

TEST_F(ContactListsTest, FriendUserGetAnswersAnyKnownUser) {
    struct Case {
        const char* name;
        // Json rather than a string, so that a case can send a number or an array as the id.
        Json target;
        const char* userName;  // nullptr when refused
        const char* alias;
    };
    // An id given as a number works like the string "10000002"; unknown, too short and wrongly
    // typed ids share one refusal.
    const Case cases[] = {
        {"friend with an alias", kBob, "Bob", "老鲍"},
        {"not a friend", kDave, "Dave", ""},
        {"the one who deleted the viewer", kFrank, "Frank", ""},
        {"unknown", "10000099", nullptr, ""},
        {"malformed", "1000000", nullptr, ""},
        {"number", 10000002, "Bob", "老鲍"},
        {"array", Json::array({kBob}), nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = call(kAlice, "/api/srvc/v1/friendUserGet", Json{{"target_id", c.target}});
        if (!c.userName) {
            EXPECT_EQ(r["m"], "userNotFound");
            continue;
        }
        ASSERT_EQ(r["s"], "1");
        EXPECT_EQ(r["d"]["user_name"], c.userName);
        EXPECT_EQ(r["d"]["user_alias"], c.alias);
        EXPECT_EQ(r["d"]["msg"], "");
    }
    Json bob = call(kAlice, "/api/srvc/v1/friendUserGet", Json{{"target_id", kBob}})["d"];
    EXPECT_EQ(bob["note"], "hi");
    EXPECT_EQ(bob["user_area"], "广东/深圳");
    EXPECT_EQ(bob["zv_id"], "M000000002");
}

TEST_F(ContactListsTest, GroupListFullThenIncrementalWithTombstones) {
    Json full = groupsOf(kBob);
    ASSERT_EQ(full["s"], "1");
    EXPECT_EQ(ids(full["d"], "group_id"), (std::vector<std::string>{kGroup, kMutedGroup}));
    // The seed gives only the id, number, name and role here; the other values are what a group
    // gets when its seed entry is silent.
    EXPECT_EQ(full["d"][0], (Json{{"group_id", kGroup},
                                  {"group_name", "开发群"},
                                  {"status", "1"},
                                  {"is_mute", "0"},
                                  {"is_top", "0"},
                                  {"group_no", "600001"},
                                  {"is_allow_add", "1"},
                                  {"is_allow_card", "1"},
                                  {"is_allow_find", "1"},
                                  {"is_allow_invited", "1"},
                                  {"is_manual_validate", "0"},
                                  {"is_allow_share", "1"},
                                  {"role", "3"}}));
    EXPECT_EQ(groupsOf(kAlice)["d"][0]["role"], "1");
    EXPECT_TRUE(groupsOf(kDave)["d"].empty());

    const std::string t0 = full["t"];
    EXPECT_TRUE(groupsOf(kBob, t0)["d"].empty());
    // Bob leaves the first group; the second is dismissed.
    change([](State& st) {
        Membership& m = st.groups.at(kGroup).members.at(kBob);
        m.left = true;
        // The tick is taken once and assigned right to left, so the end of Bob's latest period and
        // his stamp are the same moment. Two ticks would put them apart.
        m.periods.back().second = m.stamp = st.tick();
        Group& g = st.groups.at(kMutedGroup);
        // Dismissal is stamped on the group, not on a membership, so one edit reaches Bob and
        // Alice alike, as seen below.
        g.dismissed = true;
        g.info_stamp = st.tick();
    });
    Json changed = groupsOf(kBob, t0);
    ASSERT_EQ(changed["d"].size(), 2u) << changed.dump();
    EXPECT_EQ(changed["d"][0]["status"], "0");
    EXPECT_EQ(changed["d"][1]["status"], "0");
    EXPECT_TRUE(groupsOf(kBob, changed["t"])["d"].empty()) << "tombstones come once";
    EXPECT_TRUE(groupsOf(kBob)["d"].empty()) << "a full list never holds a tombstone";
    // Alice still belongs to the first group; for her only the dismissal is news.
    Json alice = groupsOf(kAlice, t0)["d"];
    ASSERT_EQ(alice.size(), 1u);
    EXPECT_EQ(alice[0]["group_id"], kMutedGroup);
    EXPECT_EQ(alice[0]["status"], "0");
}

// Membership is judged in two ways: reading goes by the time a message was sent, while sending and
// listing members go by whether Bob belongs now.
TEST_F(ContactListsTest, FormerMemberKeepsWhatHeSawAndNothingAfter) {
    const std::string before = sent(kAlice, kGroup, "你还在");
    change([](State& st) {
        Membership& m = st.groups.at(kGroup).members.at(kBob);
        m.left = true;
        m.periods.back().second = m.stamp = st.tick();
    });
    sent(kAlice, kGroup, "你走了");
    // The seeded history_page_size is 3, so both messages would fit on one page; the second is
    // missing because it was sent after Bob's period closed.
    EXPECT_EQ(
        ids(call(kBob, "/api/srvc/v2/msgListGet", Json{{"chatroom", kGroup}, {"msg_id", "1"}})["d"],
            "msg_id"),
        std::vector<std::string>{before});
    EXPECT_EQ(call(kBob, "/api/srvc/v1/allowSend", Json{{"chatroom", kGroup}})["m"],
              "noGroupMember");
    EXPECT_EQ(call(kBob, "/api/srvc/v1/groupMembersGet", Json{{"group_id", kGroup}})["m"],
              "noGroupMember");
}

// Each row joins two sources: the viewer's own friend settings and the group's member_alias and
// role.
TEST_F(ContactListsTest, MembersComeOwnerFirstSeenFromTheViewersSide) {
    Json r = call(kAlice, "/api/srvc/v1/groupMembersGet", Json{{"group_id", kGroup}, {"time", ""}});
    ASSERT_EQ(r["s"], "1") << r.dump();
    Json members = r["d"]["group_members"];
    // Carol precedes Bob though her id is higher and the seed names her after him, so role decides
    // the order.
    EXPECT_EQ(ids(members, "user_id"), (std::vector<std::string>{kAlice, kCarol, kBob}));
    EXPECT_EQ(ids(members, "role"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(members[2], (Json{{"user_id", kBob},
                                {"user_name", "Bob"},
                                {"zv_id", "M000000002"},
                                {"user_alias", "老鲍"},
                                {"user_image", ""},
                                {"is_mute", "0"},
                                {"is_top", "1"},
                                {"status", "1"},
                                {"is_blacklist", "0"},
                                {"member_alias", "小鲍"},
                                {"role", "3"}}));
    // Bob has no alias for Carol: her record from his side is plain.
    Json fromBob = call(kBob, "/api/srvc/v1/groupMembersGet",
                        Json{{"group_id", kGroup}})["d"]["group_members"];
    EXPECT_EQ(fromBob[1]["user_alias"], "");
    EXPECT_EQ(fromBob[1]["is_top"], "0");
    // A real group Dave is not in, an unknown id and a malformed one get the same answer, so it
    // does not tell him which groups exist.
    for (const Json& g : {Json(kGroup), Json("2000000009"), Json("abc")}) {
        SCOPED_TRACE(g.dump());
        EXPECT_EQ(call(kDave, "/api/srvc/v1/groupMembersGet", Json{{"group_id", g}})["m"],
                  "noGroupMember");
    }
}

TEST_F(ContactListsTest, SeededMessagesAndReadMarkersMakeTheUnreadList) {
    Json seed = chatSeed();
    // Pair order in "private" does not matter: 10000002, 10000001 and its reverse both land in the
    // room kAliceBob. The image carries a body object in place of msg.
    seed["messages"] = Json::parse(R"([
      {"private": ["10000002", "10000001"], "sender": "10000002", "msg": "在吗", "age_ms": 60000},
      {"private": ["10000001", "10000002"], "sender": "10000002", "msg": "回话", "age_ms": 30000},
      {"chatroom": "2000000001", "sender": "10000001", "msg_type": "img",
       "body": {"src": "00", "width": 640, "height": 480}}
    ])");
    // upto 0 is an index into the room's messages, so Alice has read the first of Bob's two and
    // one is left; "last" marks the whole room as read.
    seed["read"] =
        Json::parse(R"([{"user_id": "10000001", "private": ["10000001", "10000002"], "upto": 0},
                                   {"user_id": "10000002", "chatroom": "2000000001", "upto": "last"}])");
    startWith(seed);
    // The restart replaced the host, so the tokens from SetUp are renewed for the two users called
    // below.
    tokens_[kAlice] = sessionFor(kAlice);
    tokens_[kBob] = sessionFor(kBob);
    Json alice = call(kAlice, "/api/srvc/v2/unreadListGet", Json::object())["d"];
    ASSERT_EQ(alice.size(), 2u);
    EXPECT_EQ(alice[0]["unread"], "1");
    EXPECT_EQ(alice[0]["msg"], "回话");
    // Alice has no read marker for the group, but its one message is her own and does not count as
    // unread.
    EXPECT_EQ(alice[1]["unread"], "0");
    EXPECT_EQ(alice[1]["msg_type"], "img");
    // An image's body travels as JSON text inside msg, so it takes a second parse to reach the
    // width.
    EXPECT_EQ(Json::parse(alice[1]["msg"].get<std::string>())["width"], 640);
    Json bob = call(kBob, "/api/srvc/v2/unreadListGet", Json::object())["d"];
    EXPECT_EQ(bob[1]["unread"], "0");
    Json rows = call(kAlice, "/api/srvc/v2/msgListGet",
                     Json{{"chatroom", kAliceBob}, {"msg_id", "1"}})["d"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0]["time"].get<int64_t>(), rows[1]["time"].get<int64_t>());
}

TEST_F(ContactListsTest, SeedSectionsAreValidated) {
    struct Case {
        const char* section;
        const char* value;
        const char* error;  // the field the message names
    };
    // The error path is as deep as the fault: an object where a list belongs names the section, a
    // bad entry its index, a bad value its field. For messages, ages of 10 then 20 fail at the
    // second entry, because it would be older than the one before it.
    const Case cases[] = {
        {"friends", R"([{"a": "10000001", "b": "10000099"}])", "seed.friends[0]"},
        {"friends", R"([{"owner": "10000001", "friend": "10000001"}])", "seed.friends[0]"},
        {"friends", R"({"a": "10000001"})", "seed.friends"},
        {"blocks", R"([{"owner": "10000001"}])", "seed.blocks[0]"},
        {"groups", R"([{"group_id": "200000001"}])", "seed.groups[0].group_id"},
        {"groups", R"([{"group_id": "2000000001", "group_no": "600"}])", "seed.groups[0].group_no"},
        {"groups",
         R"([{"group_id": "2000000001", "members": [{"user_id": "10000001", "role": "4"}]}])",
         "seed.groups[0].members[0].role"},
        {"groups", R"([{"group_id": "2000000001", "members": [{"user_id": "10000099"}]}])",
         "seed.groups[0].members"},
        {"messages", R"([{"private": ["10000001", "10000002"], "sender": "10000003", "msg": "x"}])",
         "seed.messages[0].sender"},
        {"messages", R"([{"chatroom": "2000000009", "sender": "10000001", "msg": "x"}])",
         "seed.messages[0]"},
        {"messages", R"([{"private": ["10000001", "10000002"], "sender": "10000001", "age_ms": 10},
                         {"private": ["10000001", "10000002"], "sender": "10000001", "age_ms": 20}])",
         "seed.messages[1].age_ms"},
        {"read", R"([{"user_id": "10000001", "private": ["10000001", "10000003"]}])",
         "seed.read[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.value);
        // A fresh small seed with one section replaced keeps the faults of different cases apart.
        Json seed = smallSeed();
        seed[c.section] = Json::parse(c.value);
        ServerOptions options;
        options.seed = seed;
        std::string error;
        EXPECT_FALSE(Server::start(options, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(ContactListsTest, DefaultSeedHoldsTheFriendshipsAndTheGroup) {
    std::ifstream in(DEVHOST_DEFAULT_SEED);
    std::stringstream text;
    text << in.rdbuf();
    // A seed file that cannot be opened leaves the text empty, and Json::parse then throws, so the
    // test fails here instead of running on an empty seed.
    startWith(Json::parse(text.str()), true, shippedSeedFolder());
    for (const char* id : {kAlice, kBob, kCarol}) tokens_[id] = sessionFor(id);
    EXPECT_EQ(ids(friends(kAlice)["d"], "user_id"), (std::vector<std::string>{kBob, kCarol}));
    // Bob and Carol each list Alice alone, so the two are not friends with each other.
    EXPECT_EQ(ids(friends(kBob)["d"], "user_id"), std::vector<std::string>{kAlice});
    EXPECT_EQ(ids(friends(kCarol)["d"], "user_id"), std::vector<std::string>{kAlice});
    // Alice owns her group; both are also ordinary members of Heidi's photo group.
    EXPECT_EQ(ids(groupsOf(kAlice)["d"], "role"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(ids(groupsOf(kBob)["d"], "role"), (std::vector<std::string>{"3", "3"}));
    EXPECT_FALSE(call(kAlice, "/api/srvc/v2/unreadListGet", Json::object())["d"].empty());
}

}  // namespace
}  // namespace devhost::testing
