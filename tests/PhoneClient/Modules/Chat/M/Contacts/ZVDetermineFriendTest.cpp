/*
 * Covers the lookups that ZVDetermineFriend answers from the cached friend and group lists: names,
 * friendship, whole records and avatar URLs. Each test writes lists through the list models, asks
 * the static helpers and compares the answers. Several lookups differ in which records they
 * accept: some take the first record of an id whatever its status, others only records with status
 * "1". The answers must also follow every later change of the cache, however it was written.
 */
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "Foundation/RunLoop/NSThread.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ContactTestKit.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"

namespace {

using contacttest::group;
using contacttest::ids;
using contacttest::person;

class ZVDetermineFriendTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("PHONECLIENT_API_HOST", "http://api.example:8080", 1); }
    // Caches a friend list of `records` and a group list of `groups`.
    void cache(std::vector<Ref<ZVFriendListModel>> records,
               std::vector<Ref<ZVGroupListModel>> groups = {}) {
        // Saves both lists whole, with no merging, so the records are cached in the order given,
        // duplicates and status "0" included. Leaving out `groups` does not keep the earlier group
        // list: it is overwritten with an empty one.
        auto friends = alloc<ZVFriendListArarryModel>();
        friends->s = "1";
        friends->m = "";
        friends->t = "10";
        friends->dataAr = std::move(records);
        friends->saveData();
        auto list = alloc<ZVGroupListArarryModel>();
        list->s = "1";
        list->m = "";
        list->t = "11";
        list->dataAr = std::move(groups);
        list->saveData();
    }
    // A member, so every test starts with a harness of its own.
    platform::testing::Harness harness;
};

TEST_F(ZVDetermineFriendTest, NamesAndFriendshipFromTheCachedList) {
    // person() would fill an absent nickname with "nick-u5", so the field has to be cleared after
    // the record is built.
    auto nameless = person("u5", "1", "");
    nameless->user_name.reset();  // no nickname and an empty remark
    cache({
        person("u1", "1", "Remark", "Nick1"), person("u2", "1", "", "Nick2"),
        person("u3", "0", "Gone", "Nick3"), person("u4", "1", std::nullopt, "Nick4"), nameless,
        person("u6", "0", std::nullopt, "Old6"),
        person("u6", "1", std::nullopt, "New6"),  // a later record of the same id
    });
    // The first record of an id decides; u6's first record has left, so the
    // record after it is taken only for the status-"1" scans.
    struct Case {
        std::string id;
        std::string name;    // returnUserNameFriendWithUsserId
        bool isFriend;       // determineFriendWithUsserId
        std::string record;  // getFriendInforWith: user_name, or "<nil>"
    };
    const Case cases[] = {
        {"u1", "Remark", true, "Nick1"}, {"u2", "Nick2", true, "Nick2"},
        {"u3", "", false, "Nick3"},  // not a friend, but its record is there
        {"u4", "Nick4", true, "Nick4"},  {"u5", "", false, "<none>"},
        {"u6", "New6", true, "Old6"},    {"u7", "", false, "<nil>"},
        {"U1", "", false, "<nil>"},      {"", "", false, "<nil>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ZVDetermineFriend::returnUserNameFriendWithUsserId(c.id), c.name);
        EXPECT_EQ(ZVDetermineFriend::determineFriendWithUsserId(c.id), c.isFriend);
        auto r = ZVDetermineFriend::getFriendInforWith(c.id);
        EXPECT_EQ(r ? r->user_name.value_or("<none>") : "<nil>", c.record);
    }
    // person() gives each record the number "zv" plus its id. The answer is the user id, or an
    // empty text when no record with status "1" has that number.
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("zvu1"), "u1");
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("zvu3"), "");  // status "0"
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("zvu6"), "u6");
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("nobody"), "");
    // One account whatever the letter case of its number.
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("ZVU1"), "u1");
    // Letter case is ignored and the status rule still holds: the first u6 record is skipped for
    // the later one.
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("ZvU6"), "u6");
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("ZVU3"), "");  // status "0"
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId(""), "");
}

TEST_F(ZVDetermineFriendTest, NothingCachedAnswersEmpty) {
    EXPECT_EQ(ZVDetermineFriend::returnUserNameFriendWithUsserId("u1"), "");
    EXPECT_FALSE(ZVDetermineFriend::determineFriendWithUsserId("u1"));
    EXPECT_EQ(ZVDetermineFriend::determineFriendWithZvId("zvu1"), "");
    EXPECT_EQ(ZVDetermineFriend::getFriendInforWith("u1"), nullptr);
    EXPECT_EQ(ZVDetermineFriend::getGroupInforWith("G1"), nullptr);
    // An update needs a cached list to change. It must not create one holding this single friend,
    // which would pass for the complete list.
    ZVDetermineFriend::upFrienDataListWithModel(person("u1", "1"));
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey(JTCacheKeys::kFriendDataKey));
}

TEST_F(ZVDetermineFriendTest, GroupRecordsWhateverTheirStatus) {
    cache({}, {group("G000000001", "1", "One"), group("G000000002", "0", "Left"),
               group("G000000001", "1", "Dup")});
    // The first of two records with the same id wins, so "Dup" is never returned. Status plays no
    // part: the group with "0" is found as well.
    EXPECT_EQ(ZVDetermineFriend::getGroupInforWith("G000000001")->group_name, "One");
    EXPECT_EQ(ZVDetermineFriend::getGroupInforWith("G000000002")->group_name, "Left");
    // One digit short of a cached id: a prefix is no match.
    EXPECT_EQ(ZVDetermineFriend::getGroupInforWith("G00000000"), nullptr);
}

TEST_F(ZVDetermineFriendTest, ReplacingACachedFriendKeepsItsPlace) {
    cache({person("u1", "1"), person("u2", "1"), person("u3", "1")});
    auto updated = person("u2", "1", "New remark", "New nick");
    ZVDetermineFriend::upFrienDataListWithModel(updated);
    auto cached = ZVFriendListArarryModel::getData();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(ids(cached->dataAr, &ZVFriendListModel::user_id),
              (std::vector<std::string>{"u1", "u2", "u3"}));
    EXPECT_EQ(cached->dataAr[1]->user_name, "New nick");
    // Replacing a record is not a synchronisation, so the time stays and the next request still
    // asks for everything since "10".
    EXPECT_EQ(cached->t, "10");
    EXPECT_EQ(ZVDetermineFriend::returnUserNameFriendWithUsserId("u2"), "New remark");

    // An id that is not cached changes nothing, and nothing is written.
    JTCache::sharedCache()->setObject(
        kits::KVObject(JsonValue{{"s", "1"},
                                 {"m", ""},
                                 {"t", "10"},
                                 {"d", JsonValue::array({JsonValue{{"user_id", "u1"}}})}}),
        JTCacheKeys::kFriendDataKey);
    const JsonValue before =
        JTCache::sharedCache()->objectForKey(JTCacheKeys::kFriendDataKey).json();
    ZVDetermineFriend::upFrienDataListWithModel(person("u9", "1"));
    EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kFriendDataKey).json(), before);
}

// Lookups keep what they decoded only while the cached lists stay as they
// were: every way the lists change is seen by the next lookup.
TEST_F(ZVDetermineFriendTest, LookupsFollowEveryChangeOfTheCachedLists) {
    auto cacheStore = JTCache::sharedCache();
    const auto friendName = [] { return ZVDetermineFriend::returnUserNameFriendWithUsserId("u1"); };
    const auto groupName = [] {
        auto g = ZVDetermineFriend::getGroupInforWith("G000000001");
        return g ? g->group_name.value_or("") : std::string("<nil>");
    };
    cache({person("u1", "1", "", "First")}, {group("G000000001", "1", "One")});
    // These first lookups matter: they let the helper keep what it decoded, so that the steps
    // below test whether it notices the change.
    EXPECT_EQ(friendName(), "First");
    EXPECT_EQ(groupName(), "One");

    struct Step {
        const char* name;
        std::function<void()> change;
        std::string friendName, groupName;
    };
    // The steps build on each other, so their order counts. Replacing the friend leaves the group
    // at "Two"; the friend's leaving also empties the group list, since cache() is called without
    // groups, and the "<nil>" then lasts until a group is cached again.
    const Step steps[] = {
        {"a new list is cached",
         [&] { cache({person("u1", "1", "", "Second")}, {group("G000000001", "1", "Two")}); },
         "Second", "Two"},
        {"one record is replaced",
         [] { ZVDetermineFriend::upFrienDataListWithModel(person("u1", "1", "Remark")); }, "Remark",
         "Two"},
        {"the friend leaves", [&] { cache({person("u1", "0", "", "Second")}); }, "", "<nil>"},
        {"written through the closure form",
         [&] {
             // Goes to the store directly instead of through saveData(), so a lookup that only
             // noticed saves made by the model would still answer with the old name.
             auto list = alloc<ZVFriendListArarryModel>();
             list->s = "1";
             list->m = "";
             list->dataAr = {person("u1", "1", "", "Queued")};
             bool done = false;
             cacheStore->setObject(kits::KVObject(list->toDictionary()),
                                   JTCacheKeys::kFriendDataKey, [&] { done = true; });
             while (!done) std::this_thread::yield();
         },
         "Queued", "<nil>"},
        {"signed out", [&] { cacheStore->removeObjectsForLogout(); }, "", "<nil>"},
        {"cached again",
         [&] { cache({person("u1", "1", "", "Back")}, {group("G000000001", "1", "Back")}); },
         "Back", "Back"},
        {"the cache emptied", [&] { cacheStore->removeAllObjects(); }, "", "<nil>"},
    };
    // Both lookups run after each step, so a change to one list is also checked for its effect on
    // the other.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(friendName(), step.friendName);
        EXPECT_EQ(groupName(), step.groupName);
    }
}

TEST_F(ZVDetermineFriendTest, NameLookupOffTheMainThreadDeliversOnIt) {
    cache({person("u1", "1", "Remark"), person("u2", "0", "Gone")});
    std::map<std::string, std::string> answers;
    std::vector<bool> onMain;
    // The id is captured by value because each callback may run after its turn of the loop is
    // over; the containers outlive the wait and are captured by reference.
    for (std::string id : {"u1", "u2", "u3"}) {
        ZVDetermineFriend::getNameOrAliasWithUserId(id, [&, id](const std::string& name) {
            answers[id] = name;
            onMain.push_back(NSThread::isMainThread());
        });
    }
    ASSERT_TRUE(platform::testing::waitFor([&] { return answers.size() == 3; }));
    // An id that is not cached and one that has left are both answered with an empty name, so
    // every request gets its callback.
    EXPECT_EQ(answers,
              (std::map<std::string, std::string>{{"u1", "Remark"}, {"u2", ""}, {"u3", ""}}));
    // Comparing with three trues checks the thread and also that each callback ran exactly once.
    EXPECT_EQ(onMain, std::vector<bool>(3, true));
}

TEST_F(ZVDetermineFriendTest, AvatarURLs) {
    struct Case {
        std::string id;
        std::string user;
        std::string group;
    };
    // The two URLs of an id differ only in the type field. In the second id "&" becomes %26 and
    // "=" becomes %3D, so the whole id stays inside the owner value.
    const Case cases[] = {
        {"10000001", "http://api.example:8080/api/file/v2/get?owner=10000001&type=user_avatar",
         "http://api.example:8080/api/file/v2/get?owner=10000001&type=group_avatar"},
        // Ids come from outside: they cannot add query fields.
        {"a&type=x", "http://api.example:8080/api/file/v2/get?owner=a%26type%3Dx&type=user_avatar",
         "http://api.example:8080/api/file/v2/get?owner=a%26type%3Dx&type=group_avatar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVDetermineFriend::ZVHeadImageUrlImage(c.id), c.user);
        EXPECT_EQ(ZVDetermineFriend::ZVgroupHeadImageUrlImage(c.id), c.group);
    }
    std::vector<Ref<ZVFriendListModel>> list{person("a", "1"), person("b", "1")};
    EXPECT_EQ(ZVDetermineFriend::ararryContainsWithArarry(list, "b"), 1);
    // An id that is not in the list gives 999999999, not -1, so a caller must compare with that
    // value before using the result as an index.
    EXPECT_EQ(ZVDetermineFriend::ararryContainsWithArarry(list, "c"), 999999999);
}

}  // namespace
