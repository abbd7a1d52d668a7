// The stake arithmetic of a shared slip: totals as they will be sent, the
// rows' steps in both modes, the recount, and the follow request's lines.
#include "modules/plans/Model/KBStakeEditing.h"

#include <gtest/gtest.h>

namespace {

// Builds a line whose amount, count, multiple and unit matter to the arithmetic. The point of 7
// differs from the -1 that the request lines carry, so a point copied through would be noticed.
KBShareZDItemModel line(const char* amount, const char* count, const char* multiple = "1",
                        const char* unit = "1") {
    KBShareZDItemModel l;
    l.lotteryCode = "CQSSC";
    l.playDetailCode = "058";
    l.bettingNumber = "1,3";
    l.bettingCount = count;
    l.bettingAmount = amount;
    l.bettingPoint = "7";
    l.bettingUnit = unit;
    l.bettingIssue = "20261217058";
    l.graduationCount = multiple;
    l.lotteryType = "ssc";
    l.lotteryName = "重庆时时彩";
    return l;
}

// Gives each line one title, as a row takes its title from betDetail and its numbers from
// itemDatas at the same index.
KBShareZDModel slip(std::vector<KBShareZDItemModel> lines, const char* betType) {
    KBShareZDModel s;
    s.betType = betType;
    s.lotteryName = "重庆时时彩";
    s.bettingIssue = "20261217058";
    // The titles are made before the lines are moved away, since their count can no longer be
    // relied on after the move.
    for (size_t i = 0; i < lines.size(); ++i) s.betDetail.push_back("第" + std::to_string(i + 1));
    s.itemDatas = std::move(lines);
    return s;
}

// Amounts that are empty or unreadable add nothing, and a slip with no lines shows 0.00. 1.005 and
// 0.004 add up to 1.009 and show as 1.01.
TEST(StakeEditing, TotalsAreTheSumOfTheAmountsAsSent) {
    struct Case {
        std::vector<const char*> amounts;
        const char* shown;
    } cases[] = {
        {{"10.5", "2"}, "12.50元"}, {{"10", "6"}, "16.00元"}, {{"0.2"}, "0.20元"},
        {{"", "x"}, "0.00元"},      {{}, "0.00元"},           {{"1.005", "0.004"}, "1.01元"},
    };
    for (const Case& c : cases) {
        std::vector<KBShareZDItemModel> lines;
        for (const char* a : c.amounts) lines.push_back(line(a, "1"));
        EXPECT_EQ(kb_yuanText(kb_slipTotalCents(slip(lines, "1"))), c.shown);
    }
    EXPECT_EQ(kb_confirmLineText(1650), "确认:  (16.50元)");
    EXPECT_EQ(kb_confirmAmountText(1200), " (12.00元)");
}

// The slip's own name and issue are emptied in the copy, while each line keeps its own. The step
// at the end shows that the lines are copies too and not shared with the original.
TEST(StakeEditing, WorkingCopyKeepsLinesAndDropsTheHeader) {
    KBShareZDModel original = slip({line("10", "2"), line("6", "3")}, "1");
    KBShareZDModel copy = kb_workingCopy(original);
    EXPECT_FALSE(copy.lotteryName);
    EXPECT_FALSE(copy.bettingIssue);
    EXPECT_EQ(copy.betType, "1");
    EXPECT_EQ(copy.betDetail, original.betDetail);
    ASSERT_EQ(copy.itemDatas.size(), 2u);
    EXPECT_EQ(copy.itemDatas[1].lotteryName, "重庆时时彩");
    KBStakeRow row;
    row.fill(copy, 0);
    row.add(copy, 0);
    EXPECT_EQ(original.itemDatas[0].bettingAmount, "10") << "the slip handed in never changes";
}

TEST(StakeEditing, StakeModeRowSteps) {
    // Amount 10 and count 3 show 3 a bet; "+" 4 → 12; "-" twice → 9, 6.
    KBShareZDModel copy = kb_workingCopy(slip({line("10", "3")}, "1"));
    // In stake mode the row shows the amount divided by the count, cut to a whole number: 10 / 3
    // gives 3. A step then stores the new value times the count, so the odd 1 of the 10 is gone
    // after the first "+".
    KBStakeRow row;
    row.fill(copy, 0);
    EXPECT_EQ(row.value, "3");
    struct Step {
        bool plus;
        const char* value;
        const char* amount;
    } steps[] = {{true, "4", "12"}, {false, "3", "9"}, {false, "2", "6"}, {false, "1", "3"}};
    for (const Step& s : steps) {
        EXPECT_TRUE(s.plus ? row.add(copy, 0) : row.less(copy, 0));
        EXPECT_EQ(row.value, s.value);
        EXPECT_EQ(copy.itemDatas[0].bettingAmount, s.amount);
        // In this mode the recount rewrites no amount, so it must agree with the plain sum after
        // each step.
        EXPECT_EQ(kb_recount(copy, "1"), kb_slipTotalCents(copy));
    }
    // At 1 "-" is refused: nothing stored, nothing reported, "-" turns grey.
    EXPECT_FALSE(row.less(copy, 0));
    EXPECT_FALSE(row.lessDark);
    EXPECT_EQ(copy.itemDatas[0].bettingAmount, "3");
    EXPECT_TRUE(row.add(copy, 0));
    EXPECT_TRUE(row.lessDark);
}

// The shown value is the whole part of amount / count, and 0 when the count is zero or missing.
// "+" adds one and stores value times count: -6 over 3 shows -2, then -1 times 3 stores -3. With a
// count of 0 the product stays 0, whatever the value.
TEST(StakeEditing, StakeModeRowValuesTable) {
    struct Case {
        const char* amount;
        const char* count;
        const char* shown;
        const char* afterPlus;  // the amount "+" stores
    } cases[] = {
        {"10", "3", "3", "12"}, {"10.5", "2", "5", "12"}, {"5", "0", "0", "0"},
        {"x", "2", "0", "2"},   {"-6", "3", "-2", "-3"},  {"", "", "0", "0"},
    };
    for (const Case& c : cases) {
        KBShareZDModel copy = kb_workingCopy(slip({line(c.amount, c.count)}, "1"));
        KBStakeRow row;
        row.fill(copy, 0);
        EXPECT_EQ(row.value, c.shown) << c.amount << "/" << c.count;
        row.add(copy, 0);
        EXPECT_EQ(copy.itemDatas[0].bettingAmount, c.afterPlus) << c.amount << "/" << c.count;
    }
}

TEST(StakeEditing, StakeModeOpensAtTheStoredTotalAndPlusGivesThePartsValue) {
    // Amounts 10 and 6: 16.00; with 10.5 and 6 it opens at 16.50 (what is sent).
    EXPECT_EQ(kb_slipTotalCents(kb_workingCopy(slip({line("10", "2"), line("6", "3")}, "1"))),
              1600);
    // The row shows 5 for 10.5 over 2, but showing it stores nothing, so the total keeps the half
    // yuan until a step is made.
    KBShareZDModel copy = kb_workingCopy(slip({line("10.5", "2"), line("6", "3")}, "1"));
    EXPECT_EQ(kb_slipTotalCents(copy), 1650);
    KBStakeRow row;
    row.fill(copy, 0);
    EXPECT_EQ(row.value, "5");
    row.add(copy, 0);
    // 6 times 2 replaces 10.5. With the untouched 6 of the other line the total is 18.00, not
    // 16.50 plus 2.
    EXPECT_EQ(copy.itemDatas[0].bettingAmount, "12");
    EXPECT_EQ(kb_recount(copy, "1"), 1800);
}

TEST(StakeEditing, MultipleModeRecountRewritesEveryLine) {
    struct Case {
        const char* name;
        std::vector<KBShareZDItemModel> lines;
        std::vector<const char*> amounts;  // after the recount
        int64_t total;
    } cases[] = {
        {"3 x 0.1 x 5", {line("9", "5", "3", "0.1")}, {"3.00"}, 300},
        {"1 x 1 x 5", {line("10", "5", "1", "1")}, {"10.00"}, 1000},
        {"1 x 0.01 x 7", {line("1", "7", "1", "0.01")}, {"0.14"}, 14},
        {"two lines",
         {line("0", "2", "3", "1"), line("0", "5", "2", "0.1")},
         {"12.00", "2.00"},
         1400},
        {"unknown unit text", {line("0", "1", "1", "x")}, {"0.00"}, 0},
        {"empty multiple", {line("4", "1", "", "1")}, {"0.00"}, 0},
    };
    for (Case& c : cases) {
        KBShareZDModel copy = kb_workingCopy(slip(c.lines, "2"));
        EXPECT_EQ(kb_recount(copy, "2"), c.total) << c.name;
        for (size_t i = 0; i < c.amounts.size(); ++i)
            EXPECT_EQ(copy.itemDatas[i].bettingAmount, c.amounts[i]) << c.name << " " << i;
    }
}

TEST(StakeEditing, MultipleModeRowStepsAndUnits) {
    // Two lines; the multiple of the first raised, the second's unit moved to 角.
    KBShareZDModel copy =
        kb_workingCopy(slip({line("12.00", "3", "2", "1"), line("20.00", "1", "10", "1")}, "2"));
    EXPECT_EQ(kb_slipTotalCents(copy), 3200) << "the opening total is what is stored";
    KBStakeRow first, second;
    // The mode is set before fill, which depends on it: the first row shows its multiple of 2,
    // where stake mode would show 12 / 3 = 4.
    first.multiple = second.multiple = true;
    first.fill(copy, 0);
    second.fill(copy, 1);
    EXPECT_EQ(first.value, "2");
    EXPECT_EQ(first.unit, KBStakeRow::Yuan);
    EXPECT_TRUE(first.add(copy, 0));
    EXPECT_EQ(copy.itemDatas[0].graduationCount, "3");
    EXPECT_EQ(copy.itemDatas[0].bettingAmount, "12.00")
        << "the row leaves the amount to the recount";
    // The first line is now 3 × 1 × 3 × 2 = 18.00 and the second 10 × 1 × 1 × 2 = 20.00. A caller
    // has to recount after each step, because the row itself changed just the multiple.
    EXPECT_EQ(kb_recount(copy, "2"), 1800 + 2000);
    EXPECT_TRUE(second.pickUnit(copy, 1, KBStakeRow::Jiao));
    EXPECT_EQ(copy.itemDatas[1].bettingUnit, "0.1");
    // The unit 0.1 brings the second line down from 20.00 to 2.00; the first keeps its 18.00.
    EXPECT_EQ(kb_recount(copy, "2"), 1800 + 200);
    EXPECT_EQ(copy.itemDatas[1].bettingAmount, "2.00");
    // The selected unit tapped again still reports.
    EXPECT_TRUE(second.pickUnit(copy, 1, KBStakeRow::Jiao));
    EXPECT_EQ(kb_confirmLineText(kb_recount(copy, "2")), "确认:  (20.00元)");
}

// Units are matched as text, not as numbers: "0.10" is not "0.1" and falls back to Yuan, as an
// absent unit does.
TEST(StakeEditing, UnitSelectionTable) {
    struct Case {
        std::optional<std::string> unit;
        KBStakeRow::Unit selected;
    } cases[] = {{"1", KBStakeRow::Yuan},
                 {"0.1", KBStakeRow::Jiao},
                 {"0.01", KBStakeRow::Fen},
                 {"0.10", KBStakeRow::Yuan},
                 {std::nullopt, KBStakeRow::Yuan}};
    for (const Case& c : cases) EXPECT_EQ(kb_unitOf(c.unit), c.selected) << c.unit.value_or("none");
    EXPECT_STREQ(kb_unitText(KBStakeRow::Yuan), "1");
    EXPECT_STREQ(kb_unitText(KBStakeRow::Jiao), "0.1");
    EXPECT_STREQ(kb_unitText(KBStakeRow::Fen), "0.01");
}

// A title with no line behind it must still give a working row. It opens with an empty value, "+"
// counts from 0 to 1 and reports the change, but there is no line to store it in.
TEST(StakeEditing, RowWithoutALineShowsItsTextAndStoresNothing) {
    KBShareZDModel copy = kb_workingCopy(slip({line("10", "2")}, "2"));
    copy.betDetail.push_back("多出的一行");
    KBStakeRow row;
    row.multiple = true;
    row.fill(copy, 1);
    EXPECT_EQ(row.title, "多出的一行");
    EXPECT_EQ(row.value, "");
    EXPECT_TRUE(row.add(copy, 1));
    EXPECT_EQ(row.value, "1");
    EXPECT_TRUE(row.pickUnit(copy, 1, KBStakeRow::Fen));
    // Neither step may append a line or write to the one that exists.
    EXPECT_EQ(copy.itemDatas.size(), 1u);
    EXPECT_EQ(copy.itemDatas[0].graduationCount, "1");
}

// Follows edits into the request: the first line through its multiple, the second through its
// unit, the third untouched.
TEST(StakeEditing, BettingDataOfAnEditedThreeLineSlip) {
    KBShareZDModel copy =
        kb_workingCopy(slip({line("12.00", "3", "2", "1"), line("1.00", "5", "1", "0.1"),
                             line("20.00", "1", "10", "1")},
                            "2"));
    copy.itemDatas[2].lotteryCode.reset();  // an absent field leaves its key out
    KBStakeRow a, b;
    a.multiple = b.multiple = true;
    a.fill(copy, 0);
    b.fill(copy, 1);
    a.add(copy, 0);
    b.pickUnit(copy, 1, KBStakeRow::Fen);
    // The rows changed only a multiple and a unit, so this has to come before the request is
    // built; without it the old 12.00 and 1.00 would be sent. The amounts become 3 × 1 × 3 × 2 =
    // 18.00 and 1 × 0.01 × 5 × 2 = 0.10, and the third line comes out at 20.00 again.
    kb_recount(copy, "2");
    // The lines carry a point of -1 instead of their own 7, and neither lotteryType nor
    // lotteryName is sent.
    const JsonValue expected = JsonValue::parse(R"([
      {"lotteryCode":"CQSSC","playDetailCode":"058","bettingNumber":"1,3","bettingCount":"3",
       "bettingAmount":"18.00","bettingPoint":"-1","bettingUnit":"1","bettingIssue":"20261217058",
       "graduationCount":"3"},
      {"lotteryCode":"CQSSC","playDetailCode":"058","bettingNumber":"1,3","bettingCount":"5",
       "bettingAmount":"0.10","bettingPoint":"-1","bettingUnit":"0.01","bettingIssue":"20261217058",
       "graduationCount":"1"},
      {"playDetailCode":"058","bettingNumber":"1,3","bettingCount":"1",
       "bettingAmount":"20.00","bettingPoint":"-1","bettingUnit":"1","bettingIssue":"20261217058",
       "graduationCount":"10"}])");
    EXPECT_EQ(kb_bettingLines(copy), expected);
    const JsonValue params = kb_bettingParameters(copy);
    ASSERT_TRUE(params["bettingData"].is_string());
    // The parameter is the list as one JSON text, not a nested list. It is parsed before
    // comparing, so the order of keys does not matter.
    EXPECT_EQ(JsonValue::parse(params["bettingData"].get<std::string>()), expected);
    // Works as a test for compact text because no value in these lines holds a space.
    EXPECT_EQ(params["bettingData"].get<std::string>().find(' '), std::string::npos)
        << "compact text";
}

}  // namespace
