// What the engine accepts from the service: ids of digits only, content
// below the cap, and text made safe for a log line.
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"

#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"

namespace {

// An id must be digits throughout and fit a signed 64-bit integer. Leading zeros are allowed and
// do not change the number, so "00042" and "42" both give 42.
TEST(KBMsgIdCheckTest, ServiceIdsAreOneToTwentyDigits) {
    struct Case {
        std::string id;
        std::optional<int64_t> number;  // nullopt: not a service id
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"00042", 42},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},  // does not fit 64 bits
        {"123456789012345678901", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {" 1", std::nullopt},
        {"1\n", std::nullopt},
        {"0x1f", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},  // a full-width digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kb_logSafe(c.id));
        EXPECT_EQ(kb_messageIdNumber(c.id), c.number);
    }
    // The length limit is separate from the value limit: this text has 20 digits and passes, while
    // one more zero makes 21 and is refused although the number is the same.
    EXPECT_TRUE(kb_isServiceMessageId("09223372036854775807"));
    EXPECT_FALSE(kb_isServiceMessageId("009223372036854775807"));
}

// The backslash is escaped as well, so a literal "\x0a" in the input cannot be mistaken for an
// escaped line break. Bytes outside ASCII are written out one by one.
TEST(KBMsgIdCheckTest, LogTextIsPrintableAndShort) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"701", "701"},
        {"7\n[ERROR] x", "7\\x0a[ERROR] x"},
        {"a\\b", "a\\x5cb"},
        {"\x1b[31m", "\\x1b[31m"},
        {"\xe4\xbd\xa0", "\\xe4\\xbd\\xa0"},
        {std::string(40, '9'), std::string(32, '9') + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(kb_logSafe(c.in), c.out);
}

TEST(KBMsgIdCheckTest, RecordsWithForeignIdsOrOversizedContentAreRefused) {
    auto record = alloc<KBMsgListItemModel>();
    record->msg_id = "12";
    // The cap itself is still accepted; the first refused size is one byte more.
    record->msg = std::string(kKBMsgContentMaxBytes, 'x');
    EXPECT_EQ(kb_refusalOf(*record), std::nullopt);
    record->msg = std::string(kKBMsgContentMaxBytes + 1, 'x');
    ASSERT_TRUE(kb_refusalOf(*record));
    EXPECT_NE(kb_refusalOf(*record)->find("exceeds"), std::string::npos);
    // The content is made valid again, so the refusals below can only come from the id.
    record->msg = "ok";
    record->msg_id = "12; DROP";
    ASSERT_TRUE(kb_refusalOf(*record));
    record->msg_id = std::nullopt;
    ASSERT_TRUE(kb_refusalOf(*record));
}

}  // namespace
