// The list labels on two screen widths: the badge's shown and hidden
// states with their widths and texts, the section header taken from a
// table, and the count line under a list.
#include "ui/Labels/ZVListLabels.h"

#include <gtest/gtest.h>

#include "Testing/Harness.h"
#include "UIKit/UIScreen.h"

namespace {

// Pairs a screen preset with its width written out by hand, so the expected sizes come from a
// plain number and not from the code under test. The preset is held by reference and must outlive
// the table.
struct Width {
    const platform::ScreenPreset& screen;
    CGFloat w;
};
const Width kWidths[] = {{platform::Screen375x667, 375}, {platform::Screen414x896, 414}};

// Scaled sizes are computed in another order than the test's own sums.
void expectNear(CGRect a, CGRect b) {
    EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
    EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
    EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

TEST(ZVListLabelsTest, TheBadgeShowsPositiveCountsAndKeepsItsTextWhenHidden) {
    struct Row {
        std::optional<std::string> number;
        bool shown;
        CGFloat width;  // at 375, when shown
        const char* text;
    };
    // The width follows the parsed count, not the length of the text: "08" reads as 8 and gets the
    // one-digit 20, and " 5x" reads as 5. From 100 up the text becomes "99+" with width 35.
    // Missing, empty, zero, negative and non-numeric input hides the badge.
    const Row rows[] = {
        {"7", true, 20, "7"},       {"42", true, 27, "42"},
        {"99", true, 27, "99"},     {"100", true, 35, "99+"},
        {"12345", true, 35, "99+"}, {"08", true, 20, "08"},  // shown as written
        {" 5x", true, 20, " 5x"},   {std::nullopt, false, 0, "12"},
        {"", false, 0, "12"},       {"0", false, 0, "12"},
        {"-3", false, 0, "12"},     {"abc", false, 0, "12"},
    };
    for (const Width& size : kWidths) {
        platform::testing::Harness harness;
        // The screen is set before the badge is made, so sizes scaled at creation already use this
        // width.
        platform::testing::setScreen(size.screen);
        // The scale is 1 at 375 and 1.104 at 414, where a width of 20 becomes 22.08.
        const CGFloat k = size.w / 375;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.number.value_or("(nil)") + " at " + std::to_string(int(size.w)));
            auto badge = alloc<ZVNumberLabel>();
            // The starting width of 30 equals none of the expected widths on either screen, so a
            // badge that kept its first frame would fail.
            badge->initWithFrame(CGRectMake(10, 5, 30, 20 * k));
            // This leaves text "12" and width 27 behind. The hidden rows expect exactly these to
            // remain, with only alpha going to 0.
            badge->setNumber("12");  // an earlier count
            badge->setNumber(r.number);
            EXPECT_EQ(badge->alpha(), r.shown ? 1 : 0);
            EXPECT_EQ(badge->text(), r.text);
            const CGRect f = badge->frame();
            EXPECT_NEAR(f.size.width, r.shown ? r.width * k : 27 * k, 1e-9);
            EXPECT_DOUBLE_EQ(f.origin.x, 10);
            EXPECT_NEAR(f.size.height, 20 * k, 1e-9);
            EXPECT_NEAR(badge->layer()->cornerRadius(), 10 * k, 1e-9);
        }
    }
}

TEST(ZVListLabelsTest, SectionHeaderAndCountLineTakeTheirScaledFrames) {
    for (const Width& size : kWidths) {
        SCOPED_TRACE(size.w);
        platform::testing::Harness harness;
        platform::testing::setScreen(size.screen);
        const CGFloat k = size.w / 375;
        auto table = alloc<UITableView>();
        table->initWithFrame(CGRectMake(0, 0, size.w, 600), UITableViewStyle::Plain);
        // The result is dropped on purpose of the lookup below: the header must come back from the
        // table under its identifier, which needs this call first.
        ZVSectionTitleView::sectionHeaderViewWith(table);
        auto header = std::dynamic_pointer_cast<ZVSectionTitleView>(
            table->dequeueReusableHeaderFooterViewWithIdentifier("ZVSectionTitleView"));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->reuseIdentifier(), "ZVSectionTitleView");
        const auto& label = header->titleLabel();
        ASSERT_TRUE(label);
        // The label keeps a margin of 15 on both sides, so 375 gives a width of 345 and 414 gives
        // 16.56 and 380.88.
        expectNear(label->frame(), CGRectMake(15 * k, 0, size.w - 30 * k, 24 * k));
        expectNear(label->superview()->frame(), CGRectMake(0, 0, size.w, 24 * k));
        EXPECT_NEAR(label->font().pointSize(), 15 * k, 1e-9);

        auto line = alloc<ZVListBottomNumberLa>();
        // No frame is passed in, so the label has to take its size from the screen: 63 high at
        // 375, 69.552 at 414.
        line->init();
        expectNear(line->frame(), CGRectMake(0, 0, size.w, 63 * k));
        EXPECT_NEAR(line->font().pointSize(), 13 * k, 1e-9);
        EXPECT_EQ(line->textAlignment(), NSTextAlignment::Center);
    }
}

}  // namespace
