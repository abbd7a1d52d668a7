// The bottom list sheet: its scaled geometry, what a tap does in each zone
// (rows, the cancel row, the dim and the dead strip above the list), and
// the rows' own lines.
#include "ui/Popup/ZVMoreView.h"

#include "PopupTestSupport.h"
#include "ui/Category/UIColorHex.h"

namespace popuptest {
namespace {

// The expected list height follows from rows of 51, a cancel row of 51 and a gap of 7: two titles
// give 51 × 2 + 58 = 160 and three give 211, and each is then multiplied by width / 375.
TEST(ZVMoreViewGeometryTest, ListAndTapAreaScaleWithTheScreen) {
    struct Row {
        const platform::ScreenPreset& screen;
        size_t titles;
        CGFloat list;  // (51 n + 58) × W / 375
    };
    const Row rows[] = {
        {platform::Screen375x667, 2, 160},
        {platform::Screen375x667, 1, 109},
        {platform::Screen414x736, 2, 160 * 414 / 375.0},
        {platform::Screen414x896, 3, 211 * 414 / 375.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.screen.name);
        // Each row gets its own harness, and the screen is set before the sheet exists because the
        // sheet is given no frame and must take its size from the screen.
        platform::testing::Harness harness;
        platform::testing::setScreen(r.screen);
        const CGFloat w = r.screen.width, h = r.screen.height, unit = w / 375;
        auto sheet = alloc<ZVMoreView>();
        sheet->initWithDataArrary(std::vector<std::string>(r.titles, "项"), nullptr);
        expectRect(sheet->frame(), CGRectMake(0, 0, w, h));
        EXPECT_EQ(sheet->backgroundColor(), UIColor::colorWithWhite(0, 0.3));
        expectRect(sheet->tableView()->frame(), CGRectMake(0, h - r.list, w, r.list));
        // The tap area ends 5 units above the list. On 375 × 667 with two titles that is 667 - 160
        // - 5 = 502, which leaves y 502 to 507 outside both views.
        expectRect(sheet->tapView()->frame(), CGRectMake(0, 0, w, h - r.list - 5 * unit));
        EXPECT_EQ(sheet->tableView()->separatorStyle(), UITableViewCellSeparatorStyle::None);
    }
}

class ZVMoreViewTest : public PopupTest {
  public:
    // Puts a two-row sheet on the first window and settles it, so that taps land on final frames.
    // Without a block, an empty function is passed.
    Ref<ZVMoreView> present(bool withBlock) {
        auto sheet = alloc<ZVMoreView>();
        ZVMoreView::Block block;
        if (withBlock)
            block = [this](int32_t index, const Ref<NSObject>& object) {
                // Keeps the index and whether an object came with it, so one string checks both
                // arguments.
                heard.push_back(std::to_string(index) + (object ? " object" : " nil"));
            };
        sheet->initWithDataArrary({"添加佐友", "批量删除好友"}, block);
        UIApplication::sharedApplication()->windows().at(0)->addSubview(sheet);
        settle();
        return sheet;
    }
    std::vector<std::string> heard;
};

TEST_F(ZVMoreViewTest, WhatATapDoesInEachZone) {
    // Two rows on 375 × 667: the list spans y 507 … 667 — rows 507 and
    // 558, the grey gap 609 … 616, "取消" 616 … 667; the dim reacts above
    // y 502 only.
    struct Row {
        const char* zone;
        CGFloat y;
        bool withBlock;
        std::vector<std::string> heard;
        bool removed;
    };
    const Row rows[] = {
        {"first row", 532, true, {"0 nil"}, true},
        {"second row", 583, true, {"1 nil"}, true},
        {"cancel row", 641, true, {}, true},
        {"dim", 300, true, {}, true},
        {"just above the dead strip", 501, true, {}, true},
        {"dead strip", 504, true, {}, false},
        {"row without a block", 532, false, {}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zone);
        // The fixture's list is shared by all rows of the table, so what an earlier tap reported
        // must go first.
        heard.clear();
        auto sheet = present(r.withBlock);
        tapAt(CGPointMake(187, r.y));
        settle();
        EXPECT_EQ(heard, r.heard);
        EXPECT_EQ(sheet->superview() == nullptr, r.removed);
        // The dead strip leaves its sheet on the window. Removing it here keeps it from staying
        // under the next row's sheet.
        sheet->removeFromSuperview();
    }
}

TEST_F(ZVMoreViewTest, EveryRowCarriesItsOwnLine) {
    auto sheet = present(true);
    auto& table = sheet->tableView();
    // Paths are given as row, then section: "取消" is row 0 of section 1, apart from the titles in
    // section 0.
    const std::vector<std::pair<NSIndexPath, std::string>> rows = {
        {NSIndexPath::indexPathForRow(0, 0), "添加佐友"},
        {NSIndexPath::indexPathForRow(1, 0), "批量删除好友"},
        {NSIndexPath::indexPathForRow(0, 1), "取消"},
    };
    for (const auto& [path, text] : rows) {
        SCOPED_TRACE(text);
        // The cast gives null for a missing cell or one of another class, and the assertion then
        // ends the test before the label is read.
        auto cell = std::dynamic_pointer_cast<ZVMoreViewCell>(table->cellForRowAtIndexPath(path));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
        const auto& label = cell->nameLabel();
        EXPECT_EQ(label->text(), text);
        expectRect(label->frame(), CGRectMake(0, 0, 375, 51));
        EXPECT_EQ(label->textColor(), ColorWithHexString("#5C5C5D"));
        ASSERT_EQ(label->subviews().size(), 1u);
        // The separator is a subview of the label, not the table's own: one point high at y 50, it
        // fills the last point of the 51-point row.
        expectRect(label->subviews()[0]->frame(), CGRectMake(0, 50, 375, 1));
        EXPECT_EQ(label->subviews()[0]->backgroundColor(), ColorWithHexString("#F2F3F4"));
    }
    // The grey gap is the cancel section's header.
    expectRect(table->rectForHeaderInSection(1), CGRectMake(0, 102, 375, 7));
}

TEST_F(ZVMoreViewTest, ChoosingARowByItsText) {
    auto sheet = present(true);
    tapText("批量删除好友");
    EXPECT_EQ(heard, std::vector<std::string>{"1 nil"});
    EXPECT_EQ(sheet->superview(), nullptr);
    // The cancel line must be gone as well, which shows that the whole sheet left and not just the
    // chosen row.
    EXPECT_EQ(shown("取消", false), nullptr);
}

}  // namespace
}  // namespace popuptest
