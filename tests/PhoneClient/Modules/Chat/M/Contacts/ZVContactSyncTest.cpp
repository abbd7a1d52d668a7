// The incremental synchronisation of the cached friend and group lists
// against a loopback server: request bodies, merge and save, failures that
// leave the cache alone, and the cached reply surviving a reopen.
#include <gtest/gtest.h>

#include <memory>

#include "Kits/KeyValueStore/KeyValueStore.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ContactTestKit.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Profile/ApiServerFixture.h"

namespace {

using apitest::jsonReply;
using contacttest::ids;

constexpr const char* kFriendPath = "/api/srvc/v1/friendListGet";
constexpr const char* kGroupPath = "/api/srvc/v1/groupListGet";

// Turns the callback-style synchronisation of each list into a plain call that returns whether the
// reply was saved. A test routes a canned reply, synchronises, then checks the request body that
// went out and the list that getData() reads back.
class ZVContactSyncTest : public apitest::ApiServerTest {
  protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        signIn();
    }
    // Runs one friend synchronisation to its end; whether it saved.
    bool syncFriends() {
        // The count is kept apart from the result, because a completion that reports false must
        // still end the wait. Both are captured by reference, so the helper waits here for the
        // callback before it returns.
        int calls = 0;
        bool saved = false;
        ZVFriendListArarryModel::onlyGetFriendListData([&](bool s) {
            ++calls;
            saved = s;
        });
        // A fatal ASSERT cannot stand in a function that returns a value. If the wait runs out,
        // the failure is recorded and the result stays false, which then stops a caller that
        // asserts on it.
        EXPECT_TRUE(platform::testing::waitFor([&] { return calls > 0; }));
        return saved;
    }
    // The group counterpart of syncFriends(), with the same waiting rule.
    bool syncGroups() {
        int calls = 0;
        bool saved = false;
        ZVGroupListArarryModel::onlyGetGroupData([&](bool s) {
            ++calls;
            saved = s;
        });
        EXPECT_TRUE(platform::testing::waitFor([&] { return calls > 0; }));
        return saved;
    }
    std::string lastBody(const std::string& path) {
        auto sent = seen(path);
        return sent.empty() ? "<none>" : sent.back().body;
    }
};

TEST_F(ZVContactSyncTest, FriendListSyncsIncrementallyAndMergesByStatus) {
    // First synchronisation: nothing cached, so no "time" key at all; the
    // whole list is kept, tombstones included.
    server.route(kFriendPath, jsonReply(R"({"s":"1","m":"","t":"1700000000100","d":[
        {"user_id":"A","user_name":"Ann","status":"1"},
        {"user_id":"B","user_name":"Bob","user_alias":"","status":"1"},
        {"user_id":"C","user_name":"Cy","user_alias":"Cyrus","status":"1"},
        {"user_id":"Z","user_name":"Zed","status":"0"}]})"));
    ASSERT_TRUE(syncFriends());
    EXPECT_EQ(lastBody(kFriendPath), R"({"d":{}})");
    auto cached = ZVFriendListArarryModel::getData();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->t, "1700000000100");
    // Z has status "0" and is still kept: with no cached list there is nothing to merge into, so
    // the reply is taken whole.
    EXPECT_EQ(ids(cached->dataAr, &ZVFriendListModel::user_id),
              (std::vector<std::string>{"A", "B", "C", "Z"}));
    // The display name is the remark when it has text and the nickname otherwise: C shows "Cyrus",
    // while B, with an empty remark, and A, with none, show their nicknames.
    EXPECT_EQ(ids(cached->dataAr, &ZVFriendListModel::name),
              (std::vector<std::string>{"Ann", "Bob", "Cyrus", "Zed"}));

    // Next: the cached time goes out; B leaves, C changes, D arrives. The
    // server sends the time as a number this round.
    server.route(kFriendPath, jsonReply(R"({"s":"1","m":"","t":1700000000200,"d":[
        {"user_id":"B","status":"0"},
        {"user_id":"C","user_name":"Cy","user_alias":"Cee","status":"1"},
        {"user_id":"D","user_name":"Dee","status":"1"}]})"));
    ASSERT_TRUE(syncFriends());
    // The time sent is the one from the previous reply, so the server can answer with only what
    // changed since then.
    EXPECT_EQ(lastBody(kFriendPath), R"({"d":{"time":"1700000000100"}})");
    cached = ZVFriendListArarryModel::getData();
    ASSERT_NE(cached, nullptr);
    // The numeric time is cached as text, and the request after this one sends it as a string
    // again.
    EXPECT_EQ(cached->t, "1700000000200");
    // Starting from A, B, C, Z: B has status "0" and is removed, C is replaced where it stands,
    // and D is unknown and goes to the end. Z stays because this reply does not mention it.
    EXPECT_EQ(ids(cached->dataAr, &ZVFriendListModel::user_id),
              (std::vector<std::string>{"A", "C", "Z", "D"}));
    EXPECT_EQ(ids(cached->dataAr, &ZVFriendListModel::name),
              (std::vector<std::string>{"Ann", "Cee", "Zed", "Dee"}));

    // An empty change list still moves the cached time on.
    server.route(kFriendPath, jsonReply(R"({"s":"1","m":"","t":"1700000000300","d":[]})"));
    ASSERT_TRUE(syncFriends());
    EXPECT_EQ(lastBody(kFriendPath), R"({"d":{"time":"1700000000200"}})");
    cached = ZVFriendListArarryModel::getData();
    EXPECT_EQ(cached->t, "1700000000300");
    // A, C, Z and D are all still there: an empty list means no changes, not no friends.
    EXPECT_EQ(cached->dataAr.size(), 4u);
}

TEST_F(ZVContactSyncTest, GroupListSendsAnEmptyTimeFirstThenTheCachedOne) {
    server.route(kGroupPath, jsonReply(R"({"s":"1","m":"","t":"500","d":[
        {"group_id":"G000000001","group_name":"One","status":"1","role":"1"},
        {"group_id":"G000000002","group_name":"Two","status":"1"},
        {"group_id":"G000000003","group_name":"","status":"1"}]})"));
    ASSERT_TRUE(syncGroups());
    // The group request differs from the friend request here: with nothing cached it still carries
    // the "time" key, holding an empty string.
    EXPECT_EQ(lastBody(kGroupPath), R"({"d":{"time":""}})");

    server.route(kGroupPath, jsonReply(R"({"s":"1","m":"","t":"600","d":[
        {"group_id":"G000000002","status":"0"},
        {"group_id":"G000000003","group_name":"Three","status":"1"}]})"));
    ASSERT_TRUE(syncGroups());
    EXPECT_EQ(lastBody(kGroupPath), R"({"d":{"time":"500"}})");
    auto cached = ZVGroupListArarryModel::getData();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->t, "600");
    // G000000002 has status "0" and is dropped; G000000003 is replaced in place, which also gives
    // it the name it lacked in the first reply.
    EXPECT_EQ(ids(cached->dataAr, &ZVGroupListModel::group_id),
              (std::vector<std::string>{"G000000001", "G000000003"}));
    EXPECT_EQ(ids(cached->dataAr, &ZVGroupListModel::name),
              (std::vector<std::string>{"One", "Three"}));
    // The second reply does not mention G000000001, so its role must come through the merge, the
    // save and the reading back unchanged.
    EXPECT_EQ(cached->dataAr[0]->role, "1");
}

// Both lists start from a good reply with the time "100". The failing replies that carry a time
// use "999", so one that was saved by mistake would show at once in the cached time as well as in
// the records.
TEST_F(ZVContactSyncTest, RefusalsAndBrokenRepliesLeaveTheCacheAlone) {
    server.route(kFriendPath, jsonReply(R"({"s":"1","m":"","t":"100","d":[
        {"user_id":"A","user_name":"Ann","status":"1"}]})"));
    server.route(kGroupPath, jsonReply(R"({"s":"1","m":"","t":"100","d":[
        {"group_id":"G1","group_name":"One","status":"1"}]})"));
    ASSERT_TRUE(syncFriends());
    ASSERT_TRUE(syncGroups());

    // Each reply breaks one thing. The last has a body that would be accepted with a normal
    // status, so the 500 alone must cause the refusal; the third is valid JSON whose "d" is an
    // object instead of a list.
    const std::vector<std::pair<const char*, platform::testing::HttpReply>> failures{
        {"refused", jsonReply(R"({"s":"0","m":"busy","t":"999","d":[]})")},
        {"not json", jsonReply("<html>oops</html>")},
        {"records not a list", jsonReply(R"({"s":"1","m":"","t":"999","d":{"x":1}})")},
        {"server error", jsonReply(R"({"s":"1","m":"","t":"999","d":[]})", 500)},
    };
    for (const auto& [what, reply] : failures) {
        SCOPED_TRACE(what);
        signIn();  // a failed status empties the token
        server.route(kFriendPath, reply);
        server.route(kGroupPath, reply);
        EXPECT_FALSE(syncFriends());
        EXPECT_FALSE(syncGroups());
        auto friends = ZVFriendListArarryModel::getData();
        auto groups = ZVGroupListArarryModel::getData();
        ASSERT_NE(friends, nullptr);
        ASSERT_NE(groups, nullptr);
        EXPECT_EQ(friends->t, "100");
        EXPECT_EQ(groups->t, "100");
        // The records are checked as well as the time: an empty "d" from a failed reply must not
        // be merged, nor replace the list.
        EXPECT_EQ(ids(friends->dataAr, &ZVFriendListModel::user_id), std::vector<std::string>{"A"});
        EXPECT_EQ(ids(groups->dataAr, &ZVGroupListModel::group_id), std::vector<std::string>{"G1"});
    }
}

TEST_F(ZVContactSyncTest, CachedRepliesSurviveAReopenOfTheCache) {
    server.route(kFriendPath, jsonReply(R"({"s":"1","m":"ok","t":"42","d":[
        {"user_id":"A","user_name":"安","user_alias":"小安","zv_id":"zv1","is_top":"1",
         "is_blacklist":"0","status":"1"}]})"));
    server.route(kGroupPath, jsonReply(R"({"s":"1","m":"ok","t":"43","d":[
        {"group_id":"G1","group_name":"家人","group_no":"600001","is_allow_share":"1","status":"1"}]})"));
    ASSERT_TRUE(syncFriends());
    ASSERT_TRUE(syncGroups());

    // A fresh store over the same folder reads only what reached the disk.
    JTCache::sharedCache()->setMyCache(std::make_shared<kits::KeyValueStore>(JTCache::kSharedName));

    auto friends = ZVFriendListArarryModel::getData();
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(friends->t, "42");
    ASSERT_EQ(friends->dataAr.size(), 1u);
    const auto& a = *friends->dataAr[0];
    EXPECT_EQ(a.user_id, "A");
    EXPECT_EQ(a.user_name, "安");
    EXPECT_EQ(a.user_alias, "小安");
    // The display name is there after the reopen too, and takes the remark because that is not
    // empty.
    EXPECT_EQ(a.name, "小安");
    EXPECT_EQ(a.zv_id, "zv1");
    EXPECT_EQ(a.is_top, "1");
    EXPECT_EQ(a.is_blacklist, "0");
    // The server never sent this flag, and it must come back absent, not as an empty text or "0".
    EXPECT_FALSE(a.is_mute.has_value());

    auto groups = ZVGroupListArarryModel::getData();
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->t, "43");
    ASSERT_EQ(groups->dataAr.size(), 1u);
    EXPECT_EQ(groups->dataAr[0]->name, "家人");
    EXPECT_EQ(groups->dataAr[0]->group_no, "600001");
    EXPECT_EQ(groups->dataAr[0]->is_allow_share, "1");

    // The next synchronisation asks from the reopened time.
    server.route(kFriendPath, jsonReply(R"({"s":"1","m":"","t":"44","d":[]})"));
    ASSERT_TRUE(syncFriends());
    // The time read from disk is enough to go on incrementally; a reopen does not force a full
    // fetch.
    EXPECT_EQ(lastBody(kFriendPath), R"({"d":{"time":"42"}})");

    // Logout forgets both lists: the next bodies start over.
    JTCache::sharedCache()->removeObjectsForLogout();
    EXPECT_EQ(ZVFriendListArarryModel::getData(), nullptr);
    // With the lists gone, the bodies are those of a first synchronisation: no key at all for
    // friends, an empty "time" for groups.
    EXPECT_EQ(ZVFriendListArarryModel::synchronisationBody(), JsonValue::object());
    EXPECT_EQ(ZVGroupListArarryModel::synchronisationBody(), (JsonValue{{"time", ""}}));
}

// These two requests are posted directly and do not go through the cached lists. Each check covers
// both directions: the parameters as they arrive under "d", and the type of record that the reply
// is turned into.
TEST_F(ZVContactSyncTest, DetailAndHistoryClearingRequests) {
    server.route("/api/srvc/v1/friendUserGet", jsonReply(R"({"s":"1","m":"","d":{
        "zv_id":"zv9","note":"hi","user_area":"杭州","user_id":"U9","user_name":"Nine",
        "user_alias":"","user_sex":"2","op":"","mode":""}})"));
    server.route("/api/srvc/v1/msgListDel", jsonReply(R"({"s":"1","m":""})"));

    apitest::Outcome detail;
    alloc<ZVGetFriendInfroReuqest>()->post(JsonValue{{"target_id", "U9"}}, detail.completion());
    ASSERT_TRUE(wait(detail));
    EXPECT_EQ(lastBody("/api/srvc/v1/friendUserGet"), R"({"d":{"target_id":"U9"}})");
    auto info = detail.record<ZVFriendInfroModel>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->user_area, "杭州");
    EXPECT_EQ(info->user_sex, "2");
    // An empty remark from the server stays a present, empty text here; this record does not swap
    // it for the nickname.
    EXPECT_EQ(info->user_alias, "");

    apitest::Outcome cleared;
    alloc<ZVGroupListDeleteReuqest>()->post(
        JsonValue{{"chatrooms", JsonValue::array({"G000000001"})}}, cleared.completion());
    ASSERT_TRUE(wait(cleared));
    EXPECT_EQ(lastBody("/api/srvc/v1/msgListDel"), R"({"d":{"chatrooms":["G000000001"]}})");
    // The reply has no "d", so what the completion delivers is the general response, and success
    // is read from its "s".
    ASSERT_NE(cleared.record<RXJSONResponse>(), nullptr);
    EXPECT_EQ(cleared.record<RXJSONResponse>()->s, "1");
}

}  // namespace
