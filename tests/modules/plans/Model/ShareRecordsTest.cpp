// Reading shared slips and reports, and the sharer and issue texts of the
// slip popup.
#include "modules/plans/Model/KBShareRecords.h"

#include <gtest/gtest.h>

namespace {

// The amount may be given as text or as a number, so that both forms pass through the reader. A
// line made here has no betDetail and no betType.
JsonValue slipLine(const char* number, JsonValue amount = "10") {
    return JsonValue{
        {"lotteryCode", "CQSSC"}, {"playDetailCode", "058期号"},   {"bettingNumber", number},
        {"bettingCount", "3"},    {"bettingAmount", amount},       {"bettingPoint", "0"},
        {"bettingUnit", "1"},     {"bettingIssue", "20261217058"}, {"graduationCount", "2"},
        {"lotteryType", "ssc"},   {"lotteryName", "重庆时时彩"}};
}

// betType stands on both levels with different values, 2 at the top and 1 in the first line, so a
// test can see which was taken. The details number three, as the lines do.
JsonValue slipBody() {
    JsonValue first = slipLine("1,3,5");
    first["betDetail"] = JsonValue::array({"甲", "乙", "丙"});
    first["betType"] = "1";
    return JsonValue{{"type", 1},
                     {"username", "Eve"},
                     {"betType", 2},
                     {"data", JsonValue::array({first, slipLine("大", 2.5), slipLine("2,4")})}};
}

// The slip's own number, code and name are copies of the first line's values; that line also stays
// in itemDatas, which therefore holds all three. The amount 2.5 given as a number comes out as
// text.
TEST(ShareRecords, SlipTakesItsHeaderFromTheFirstLine) {
    auto slip = KBShareZDModel::cofigJson(slipBody().dump());
    ASSERT_TRUE(slip);
    EXPECT_EQ(slip->bettingNumber, "1,3,5");
    EXPECT_EQ(slip->playDetailCode, "058期号");
    EXPECT_EQ(slip->lotteryName, "重庆时时彩");
    EXPECT_EQ(slip->betType, "2");  // the top level wins over the first line
    ASSERT_EQ(slip->itemDatas.size(), 3u);
    EXPECT_EQ(slip->itemDatas[1].bettingNumber, "大");
    EXPECT_EQ(slip->itemDatas[1].bettingAmount, "2.5");
    EXPECT_EQ(slip->betDetail, (std::vector<std::string>{"甲", "乙", "丙"}));
    EXPECT_TRUE(slip->followable());
    EXPECT_TRUE(slip->editable());
}

// A usable top-level value wins. Empty text and the text "7" fall back to the first line, while
// the number 3 is taken as it is and leaves the slip uneditable. In these cases a slip is editable
// just when the result is "1" or "2".
TEST(ShareRecords, BetTypeForms) {
    struct Case {
        const char* name;
        JsonValue top;  // null: no top-level key
        JsonValue line;
        std::optional<std::string> betType;
        bool editable;
    } cases[] = {
        {"top 1 over line 2", 1, "2", "1", true},
        {"line only", nullptr, "2", "2", true},
        {"neither", nullptr, nullptr, std::nullopt, false},
        {"top text 2", "2", "1", "2", true},
        {"top text 1", "1", nullptr, "1", true},
        {"top empty text", "", "1", "1", true},
        {"top text 7 ignored", "7", "2", "2", true},
        {"top number 3", 3, "1", "3", false},
        {"line number 2", nullptr, 2, "2", true},
    };
    for (const Case& c : cases) {
        JsonValue body = slipBody();
        // slipBody sets both values, so each is erased before the case puts in its own; otherwise
        // a null case would still find the old one.
        body.erase("betType");
        if (!c.top.is_null()) body["betType"] = c.top;
        body["data"][0].erase("betType");
        if (!c.line.is_null()) body["data"][0]["betType"] = c.line;
        auto slip = KBShareZDModel::cofigJson(body.dump());
        ASSERT_TRUE(slip) << c.name;
        EXPECT_EQ(slip->betType, c.betType) << c.name;
        EXPECT_EQ(slip->editable(), c.editable) << c.name;
    }
    // A top-level null leaves the first line's value.
    JsonValue body = slipBody();
    body["betType"] = nullptr;
    EXPECT_EQ(KBShareZDModel::cofigJson(body.dump())->betType, "1");
}

TEST(ShareRecords, UnreadableSlipsAndLines) {
    // An object in place of the number makes one line unreadable. At index 1 that costs the line;
    // at index 0, where the header comes from, it costs the whole slip.
    auto broken = [](size_t index) {
        JsonValue body = slipBody();
        body["data"][index]["bettingNumber"] = JsonValue{{"a", 1}};
        return body.dump();
    };
    auto second = KBShareZDModel::cofigJson(broken(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->itemDatas.size(), 2u);
    EXPECT_EQ(second->itemDatas[1].bettingNumber, "2,4");
    EXPECT_FALSE(second->followable()) << "a dropped line would bet other lines than shown";

    JsonValue noDetail = slipBody();
    noDetail["data"][0].erase("betDetail");
    // Without betDetail the slip can still be read and shown, but not followed.
    EXPECT_FALSE(KBShareZDModel::cofigJson(noDetail.dump())->followable());

    JsonValue badDetail = slipBody();
    // A betDetail that is present but no list refuses the slip, unlike one that is absent.
    badDetail["data"][0]["betDetail"] = "甲";
    const std::string none[] = {broken(0),         "not json",         "{}",  R"({"data": {}})",
                                R"({"data": []})", R"({"data": [1]})", "[1]", badDetail.dump()};
    for (const std::string& text : none) EXPECT_FALSE(KBShareZDModel::cofigJson(text)) << text;
}

// The second element's betAmount of 1 must not show up anywhere. The number 960.5 becomes text,
// and getAmount, which the element lacks, stays empty.
TEST(ShareRecords, ReportReadsTheFirstElementOnly) {
    JsonValue body{
        {"type", 2},
        {"data",
         JsonValue::array(
             {JsonValue{{"betAmount", "1280.00"}, {"returnAmount", 960.5}, {"profit", "-319.50"}},
              JsonValue{{"betAmount", "1"}}})}};
    auto report = KBShareDataModel::cofigJson(body.dump());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->betAmount, "1280.00");
    EXPECT_EQ(report->returnAmount, "960.5");
    EXPECT_EQ(report->profit, "-319.50");
    EXPECT_FALSE(report->getAmount);
    for (const char* text : {"{}", "x", R"({"data": "a"})", R"({"data": [[1]]})"})
        EXPECT_FALSE(KBShareDataModel::cofigJson(text)) << text;
}

// The first two characters stay, then three stars, then the last character if there are at least
// three. Counting goes by whole characters: "A🐼" is two, though three UTF-16 units, so it gets no
// tail.
TEST(ShareRecords, SharerMaskKeepsWholeCharacters) {
    struct Case {
        const char* name;
        const char* masked;
    } cases[] = {
        {"AB", "AB***"}, {"ABC", "AB***C"},   {"ABCDE", "AB***E"},
        {"", "***"},     {"Eve", "Ev***e"},   {"🐼熊猫", "🐼熊***猫"},
        {"A🐼", "A🐼***"}, {"李雷", "李雷***"}, {"熊猫🐼", "熊猫***🐼"},
    };
    for (const Case& c : cases) EXPECT_EQ(kb_maskedSharer(c.name), c.masked) << c.name;
}

// 20261217058 loses 2026 and becomes 1217058. A text of exactly four units is kept, as cutting it
// would leave nothing.
TEST(ShareRecords, IssueLosesItsFirstFourUnitsWhenLonger) {
    EXPECT_EQ(kb_trimmedIssue("20261217058"), "1217058");
    EXPECT_EQ(kb_trimmedIssue("2026"), "2026");
    EXPECT_EQ(kb_trimmedIssue("12345"), "5");
    EXPECT_EQ(kb_trimmedIssue(""), "");
}

}  // namespace
