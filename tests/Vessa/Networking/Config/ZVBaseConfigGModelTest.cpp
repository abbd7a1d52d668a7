/*
 * Checks the record of server limits through its round trip: built from a reply, saved to the
 * cache and read back by getData, either from memory or from disk after the runtime is cleared.
 * When nothing usable is cached, getData still returns a record, filled with default limits.
 * Fields are optional text, and limitValue turns them into numbers.
 */
#include <gtest/gtest.h>

#include "Core/Runtime.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"

namespace {

class ZVBaseConfigGModelTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(ZVBaseConfigGModelTest, DefaultsUntilARepliedRecordIsSaved) {
    auto limits = ZVBaseConfigGModel::getData();
    ASSERT_NE(limits, nullptr);
    // Pairs the address of each field with its expected default; the pointers stay valid because
    // limits holds the record through the loop.
    const std::pair<const RXText*, int64_t> defaults[] = {
        {&limits->friend_max, 3000},          {&limits->tag_max, 30},
        {&limits->tag_member_max, 150},       {&limits->group_member_max, 5000},
        {&limits->group_admin_max, 50},       {&limits->msg_content_max, 2000},
        {&limits->friendDelByList_max, 50},   {&limits->msgSendByList_max, 1000},
        {&limits->groupMembersAdd_max, 1000}, {&limits->groupMembersSub_max, 1000},
        {&limits->groupBanListSet_max, 1000},
    };
    for (auto [field, value] : defaults) EXPECT_EQ(ZVBaseConfigGModel::limitValue(*field), value);

    // A reply holding only friend_max (as a number) is kept as it came.
    auto reply = RXJSONModel::modelWithDictionary<ZVBaseConfigGModel>(
        JsonValue{{"s", "1"}, {"m", "ok"}, {"d", {{"friend_max", 500}}}});
    ASSERT_NE(reply, nullptr);
    reply->saveData();
    platform::Runtime::current().clear();  // as after a relaunch
    auto cached = ZVBaseConfigGModel::getData();
    // The reply held the number 500, and the mapping turns it into text.
    EXPECT_EQ(cached->friend_max, "500");
    // Defaults stand in for a missing record, not for missing fields. A limit that the reply left
    // out stays absent, and limitValue reads it as 0 rather than 1000.
    EXPECT_FALSE(cached->groupBanListSet_max.has_value());
    EXPECT_EQ(ZVBaseConfigGModel::limitValue(cached->groupBanListSet_max), 0);
}

// The limits are cached as the record, in memory and on disk; what an
// older version stored (the reply dictionary) still reads, and anything
// else counts as no cached limits.
TEST_F(ZVBaseConfigGModelTest, CachedAsTheRecordAndOlderFormsStillRead) {
    const std::string key = JTCacheKeys::kConfligforDataKey;
    auto reply = RXJSONModel::modelWithDictionary<ZVBaseConfigGModel>(
        JsonValue{{"s", "1"}, {"m", "ok"}, {"d", {{"friend_max", "500"}}}});
    ASSERT_NE(reply, nullptr);
    reply->saveData();
    // Changing the record after the save must not reach the cache, so both rounds below still
    // expect 500.
    reply->friend_max = "1";  // the cache keeps what was saved
    // The first round reads what is held in memory; the second clears the runtime first, so the
    // record has to come back from disk.
    for (bool relaunched : {false, true}) {
        SCOPED_TRACE(relaunched ? "from disk" : "in memory");
        if (relaunched) platform::Runtime::current().clear();
        EXPECT_TRUE(JTCache::sharedCache()->objectForKey(key).recordAs<ZVBaseConfigGModel>());
        auto cached = ZVBaseConfigGModel::getData();
        EXPECT_EQ(cached->friend_max, "500");
        EXPECT_FALSE(cached->tag_max.has_value());
    }

    struct Case {
        const char* what;
        JsonValue stored;
        std::string friendMax;  // "3000": the defaults
    };
    // The first two rows show that the limits are read from the "d" part, with or without the
    // status fields around it. In the last row one field holds an object where text is needed, and
    // that rejects the whole record, so the defaults come back.
    const Case cases[] = {
        {"reply dictionary", {{"s", "1"}, {"m", "ok"}, {"d", {{"friend_max", "42"}}}}, "42"},
        {"without envelope status", {{"d", {{"friend_max", "43"}}}}, "43"},
        {"text", "friend_max", "3000"},
        {"list", JsonValue::array({1, 2}), "3000"},
        {"unmappable field",
         {{"s", "1"}, {"m", "ok"}, {"d", {{"friend_max", {{"x", 1}}}}}},
         "3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JTCache::sharedCache()->setObject(kits::KVObject(c.stored), key);
        // Drops the shared cache object, so the stored form is read from disk as it would be after
        // an update of the application.
        platform::Runtime::current().clear();
        auto limits = ZVBaseConfigGModel::getData();
        ASSERT_NE(limits, nullptr);
        EXPECT_EQ(limits->friend_max, c.friendMax);
    }
}

}  // namespace
