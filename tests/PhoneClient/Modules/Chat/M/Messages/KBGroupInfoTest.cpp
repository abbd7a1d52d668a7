// The group summary record and the converter's shared instance.
#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"

namespace {

// The flags are compared as numbers, and is_allow_card is 0 on purpose: a zero that was sent must
// stay 0 and not turn into an absent value.
TEST(KBGroupInfoTest, MapsADictionaryWithEveryFieldOptional) {
    auto full = KBGroupInfo::cofigJsonDic(JsonValue{{"group_id", "2000000001"},
                                                    {"group_no", "600001"},
                                                    {"group_name", "开发群"},
                                                    {"is_allow_add", 1},
                                                    {"is_allow_card", 0},
                                                    {"is_allow_share", 1},
                                                    {"status", 1}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->group_id, "2000000001");
    EXPECT_EQ(full->group_no, "600001");
    EXPECT_EQ(full->group_name, "开发群");
    EXPECT_EQ(full->is_allow_add, 1);
    EXPECT_EQ(full->is_allow_card, 0);
    EXPECT_EQ(full->is_allow_share, 1);
    EXPECT_EQ(full->status, 1);

    // Keys missing from the dictionary stay nullopt, so a caller can tell "not sent" from 0 or an
    // empty text.
    auto sparse = KBGroupInfo::cofigJsonDic(JsonValue{{"group_name", "只有名字"}});
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->group_name, "只有名字");
    EXPECT_EQ(sparse->group_id, std::nullopt);
    EXPECT_EQ(sparse->status, std::nullopt);

    // Anything but a JSON object gives null instead of an empty record, so callers have to test
    // the result.
    EXPECT_FALSE(KBGroupInfo::cofigJsonDic(JsonValue::array({"not", "an", "object"})));
    EXPECT_FALSE(KBGroupInfo::cofigJsonDic(JsonValue("text")));
}

TEST(KBGroupInfoTest, TheConverterIsOneInstance) {
    auto a = KBConverterMessage::shared();
    ASSERT_TRUE(a);
    // Compares the references themselves: a second call must return the same object, not an equal
    // one.
    EXPECT_EQ(a, KBConverterMessage::shared());
}

}  // namespace
