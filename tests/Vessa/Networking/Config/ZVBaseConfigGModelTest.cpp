#include <gtest/gtest.h>

#include "Core/TestHooks.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"

namespace {

class ZVBaseConfigGModelTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(ZVBaseConfigGModelTest, DefaultsUntilARepliedRecordIsSaved) {
    auto limits = ZVBaseConfigGModel::getData();
    ASSERT_NE(limits, nullptr);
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
    platform::testing::runResetHooks();  // as after a relaunch
    auto cached = ZVBaseConfigGModel::getData();
    EXPECT_EQ(cached->friend_max, "500");
    EXPECT_FALSE(cached->groupBanListSet_max.has_value());
    EXPECT_EQ(ZVBaseConfigGModel::limitValue(cached->groupBanListSet_max), 0);
}

}  // namespace
