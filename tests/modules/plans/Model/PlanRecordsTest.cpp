// Reading plan bodies on their three levels, and the number readings that
// plan and share bodies share.
#include "modules/plans/Model/KBPlanNumbers.h"
#include "modules/plans/Model/KBPlanRecords.h"

#include <gtest/gtest.h>

namespace {

// A body whose lists are given as lists of objects, encoded as the service
// sends them: each list a JSON text of a list of JSON texts.
std::string encoded(JsonValue body) {
    // Turns an element such as {"issue":"1"} into its text, then the list of such texts into one
    // text again. The body came in by value, so the caller's lists stay as they were.
    for (const char* key : {"betPlay", "playHistory"}) {
        // A key that is absent or already holds text is left alone.
        if (!body.contains(key) || !body[key].is_array()) continue;
        JsonValue texts = JsonValue::array();
        // Elements that are already text are not dumped again, which would wrap them in a second
        // pair of quotes.
        for (const JsonValue& e : body[key])
            texts.push_back(e.is_string() ? e : JsonValue(e.dump()));
        body[key] = texts.dump();
    }
    return body.dump();
}

// Only the issue varies, so it serves to tell entries apart when order is checked.
JsonValue entry(const char* issue) {
    return JsonValue{
        {"isPrize", "1"}, {"issue", issue}, {"predictionResult", "1 2"}, {"playType", "定位胆"}};
}

TEST(PlanRecords, ThreeLevelsDecodeIntoTheRecords) {
    JsonValue body{
        {"playId", "P1"},
        {"playName", "稳中求胜"},
        {"totalWinRate", 68},
        {"todayWinRate", "75"},
        {"describePlay", "两行\n说明"},
        {"betPlay", JsonValue::array({JsonValue{{"lotteryName", "甲"}},
                                      JsonValue{{"lotteryName", "乙"}, {"bettingCount", 2.5}}})},
        {"playHistory", JsonValue::array({entry("1"), entry("2"), entry("3")})}};
    // Three parses follow one another: the body, the text of each list, and the text of each
    // element.
    auto plan = KBPlanDataModel::cofigJson(encoded(body));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->playId, "P1");
    EXPECT_EQ(plan->playName, "稳中求胜");
    EXPECT_EQ(plan->totalWinRate, "68");  // a number becomes its text
    EXPECT_EQ(plan->describePlay, "两行\n说明");
    ASSERT_EQ(plan->betPlay.size(), 2u);
    EXPECT_EQ(plan->betPlay.back().lotteryName, "乙");
    EXPECT_EQ(plan->betPlay.back().bettingCount, "2.5");
    ASSERT_EQ(plan->playHistory.size(), 3u);
    EXPECT_EQ(plan->playHistory[2].issue, "3");
    // A key the body lacks leaves an empty optional, not an empty text.
    EXPECT_FALSE(plan->nickname);
}

// Two kinds of damage are kept apart. A body that is no object, lacks either list key, or has an
// object or list where a plain value belongs gives no record, even when that value sits inside an
// entry. A list or element that cannot be read only costs rows.
TEST(PlanRecords, MalformedBodiesTable) {
    // The smallest body that is accepted; the cases below change one key of it at a time.
    JsonValue good{{"betPlay", "[]"}, {"playHistory", "[]"}};
    struct Case {
        const char* name;
        std::string text;
        bool record;
        size_t history, bets;
    };
    // Works on a copy of the good body, so no case sees the change made for another.
    auto with = [&](const char* key, JsonValue v) {
        JsonValue b = good;
        b[key] = std::move(v);
        return b.dump();
    };
    auto without = [&](const char* key) {
        JsonValue b = good;
        b.erase(key);
        return b.dump();
    };
    const std::string e1 = entry("1").dump(), e3 = entry("3").dump();
    // The list keys must be present, but their type is forgiven: 5 or null in betPlay gives an
    // empty list. In the mixed list, "1", "\"x\"" and "[1]" all parse, yet none is an object, so
    // just the entry e1 is counted.
    const Case cases[] = {
        {"empty lists", good.dump(), true, 0, 0},
        {"not JSON", "plan{", false, 0, 0},
        {"empty text", "", false, 0, 0},
        {"a list body", "[1,2]", false, 0, 0},
        {"no betPlay", without("betPlay"), false, 0, 0},
        {"no playHistory", without("playHistory"), false, 0, 0},
        {"broken betPlay text", with("betPlay", "[{"), true, 0, 0},
        {"broken middle element", with("playHistory", JsonValue::array({e1, "{broken", e3}).dump()),
         true, 2, 0},
        {"element given as object", with("playHistory", JsonValue::array({entry("1")}).dump()),
         true, 1, 0},
        {"list given directly", with("playHistory", JsonValue::array({e1, entry("2")})), true, 2,
         0},
        {"number in place of list", with("betPlay", 5), true, 0, 0},
        {"null in place of list", with("betPlay", nullptr), true, 0, 0},
        {"text holding an object", with("betPlay", "{\"a\":1}"), true, 0, 0},
        {"elements that are not objects",
         with("playHistory", JsonValue::array({"1", "\"x\"", "[1]", e1}).dump()), true, 1, 0},
        {"object as playName", with("playName", JsonValue{{"a", 1}}), false, 0, 0},
        {"list as todayWinRate", with("todayWinRate", JsonValue::array()), false, 0, 0},
        {"object inside an entry",
         with("playHistory",
              JsonValue::array({JsonValue{{"issue", JsonValue::object()}}.dump()}).dump()),
         false, 0, 0},
    };
    for (const Case& c : cases) {
        auto plan = KBPlanDataModel::cofigJson(c.text);
        // Fatal because the checks below read through the optional. A case that is rightly refused
        // has nothing more to check and moves on.
        ASSERT_EQ(plan.has_value(), c.record) << c.name;
        if (!plan) continue;
        EXPECT_EQ(plan->playHistory.size(), c.history) << c.name;
        EXPECT_EQ(plan->betPlay.size(), c.bets) << c.name;
    }
}

// The unfinished "{" leaves no gap: entry 3 moves up to index 1 and the list has two elements.
TEST(PlanRecords, BrokenElementLeavesTheOthersInOrder) {
    JsonValue body{
        {"betPlay", "[]"},
        {"playHistory", JsonValue::array({entry("1").dump(), "{", entry("3").dump()}).dump()}};
    auto plan = KBPlanDataModel::cofigJson(body.dump());
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->playHistory.size(), 2u);
    EXPECT_EQ(plan->playHistory[0].issue, "1");
    EXPECT_EQ(plan->playHistory[1].issue, "3");
}

// Numbers and texts both end as text, 2.5 included. A null reads as absent and does not refuse the
// entry.
TEST(PlanRecords, PrizeValueForms) {
    struct Case {
        JsonValue value;
        std::optional<std::string> read;
    } cases[] = {{1, "1"}, {"2", "2"}, {nullptr, std::nullopt}, {2.5, "2.5"}};
    for (const Case& c : cases) {
        JsonValue e{{"isPrize", c.value}};
        JsonValue body{{"betPlay", "[]"}, {"playHistory", JsonValue::array({e.dump()}).dump()}};
        auto plan = KBPlanDataModel::cofigJson(body.dump());
        ASSERT_TRUE(plan);
        ASSERT_EQ(plan->playHistory.size(), 1u);
        EXPECT_EQ(plan->playHistory[0].isPrize, c.read) << c.value.dump();
    }
}

// Each of the 5000 entries is escaped twice on its way in, once as an element and once within the
// list text, and none may be lost.
TEST(PlanRecords, ThousandsOfEntriesAndDeepNestingStayReadable) {
    JsonValue body{{"betPlay", JsonValue::array()}, {"playHistory", JsonValue::array()}};
    for (int i = 0; i < 5000; ++i) body["playHistory"].push_back(entry("x"));
    body["describePlay"] = std::string(20000, 'a');
    auto plan = KBPlanDataModel::cofigJson(encoded(body));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->playHistory.size(), 5000u);
    // Nesting past any sane depth is refused as a whole, not recursed into.
    EXPECT_FALSE(KBPlanDataModel::cofigJson(std::string(100000, '[')));
}

// Leading spaces are skipped and reading stops at the first character that does not fit, so "  7x"
// is 7 and "x12" is 0. The integer reading cuts toward zero, -3.5 to -3, and stops at the e of
// 1e3, which the floating one reads as 1000. Integers out of range stay at the limits of int64_t.
TEST(PlanNumbers, IntegerAndFloatingReadings) {
    struct Case {
        const char* text;
        int64_t integer;
        double floating;
    } cases[] = {
        {"12.9", 12, 12.9},
        {"  7x", 7, 7},
        {"-3.5", -3, -3.5},
        {"+4", 4, 4},
        {"x12", 0, 0},
        {"", 0, 0},
        {".5", 0, 0.5},
        {"1e3", 1, 1000},
        {"0.1", 0, 0.1},
        {"0.01", 0, 0.01},
        {"-", 0, 0},
        {"1,5", 1, 1},
        {"99999999999999999999999", INT64_MAX, 1e23},
        {"-99999999999999999999999", INT64_MIN, -1e23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kb_integerValue(c.text), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(kb_floatValue(c.text), c.floating) << c.text;
    }
    // An absent value counts as 0, the same as empty text.
    EXPECT_EQ(kb_integerValue(std::optional<std::string>()), 0);
}

TEST(PlanNumbers, CentsAndFixedTexts) {
    EXPECT_EQ(kb_centsValue(std::string("10.5")), 1050);
    // 1.5 cents become 2; cutting the fraction off would give 1.
    EXPECT_EQ(kb_centsValue(std::string("0.015")), 2);
    EXPECT_EQ(kb_centsValue(std::string("abc")), 0);
    EXPECT_EQ(kb_centsText(1250), "12.50");
    // The sign stands once, before the whole amount, and the cents after the point carry none.
    EXPECT_EQ(kb_centsText(-31950), "-319.50");
    EXPECT_EQ(kb_fixed2(3.0), "3.00");
    EXPECT_EQ(kb_fixed2(1.0000000149), "1.00");
}

}  // namespace
