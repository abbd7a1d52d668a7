// Row, header and table-header heights: asked at reload or estimated until
// shown, from the delegate, from constraints or fixed; counts read lazily.
#include <set>

#include "TableTestSupport.h"

namespace tabletest {
namespace {

// One way of deciding row heights and the geometry it must give. setUp receives the table, source
// and delegate, so a case can combine settings on all three.
struct HeightCase {
    std::string name;
    std::function<void(UITableView&, Source&, Delegate&)> setUp;
    CGRect row3;            // rect of row 3 after the first layout
    // Row 29 lies below the first screen in every case, so where an estimate is used this is still
    // the estimate.
    CGFloat lastRow;        // height of row 29 after the first layout
    // Looked at only when the case installs a delegate height function; for the other cases the
    // value has no effect.
    bool allAskedAtReload;  // the delegate was asked for every row
};

class RowHeights : public TableTest, public ::testing::WithParamInterface<HeightCase> {};

// Builds a table of 30 rows through the case's setUp, then checks row 3, which is on screen,
// against row 29, which is not. The two differ exactly when heights are estimated first and
// measured on display.
TEST_P(RowHeights, FollowTheRules) {
    const HeightCase& c = GetParam();
    source->rows = {30};
    makeTable(UITableViewStyle::Plain, [&](UITableView& t) { c.setUp(t, *source, *delegate); });
    const CGRect r = table->rectForRowAtIndexPath({0, 3});
    EXPECT_DOUBLE_EQ(r.origin.y, c.row3.origin.y);
    EXPECT_DOUBLE_EQ(r.size.height, c.row3.size.height);
    EXPECT_DOUBLE_EQ(r.size.width, 375);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 29}).size.height, c.lastRow);
    // Without a height function there is nothing to count. With one, 30 asks mean that every row
    // was asked for at reload, and fewer mean that rows off screen were left at their estimate.
    if (delegate->height) {
        if (c.allAskedAtReload)
            EXPECT_EQ(delegate->heightAsks.size(), 30u);
        else
            EXPECT_LT(delegate->heightAsks.size(), 30u);
    }
    // The content is exactly the rows.
    CGFloat sum = 0;
    // The sum mixes measured and estimated rows in the estimate cases, so the content size has to
    // be corrected whenever a row's real height replaces its estimate.
    for (int64_t i = 0; i < 30; ++i) sum += table->rectForRowAtIndexPath({0, i}).size.height;
    EXPECT_DOUBLE_EQ(table->contentSize().height, sum);
}

// Automatic rows: a 30 pt block with 10 pt above and below, plus half a
// point (one pixel at scale 2) for the separator.
Ref<UITableViewCell> autoCell(UITableView& t, const NSIndexPath& p) {
    // The identifier "auto" must be registered for AutoCell. The cast gives null for another
    // class, and the next line uses the result unchecked.
    auto cell = std::dynamic_pointer_cast<AutoCell>(t.dequeueReusableCellWithIdentifier("auto", p));
    cell->block->height = 30;
    // The constraints take the block's height from its intrinsic size, so the block has to
    // announce the change before the cell is measured.
    cell->block->invalidateIntrinsicContentSize();
    return cell;
}

// The y of row 3 is the sum of the three rows above it, so it checks those heights too: 3 * 50 =
// 150 for fixed rows and 3 * 50.5 = 151.5 for automatic ones with a separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowHeights,
    ::testing::Values(HeightCase{"fixed",
                                 [](UITableView& t, Source&, Delegate&) { t.setRowHeight(50); },
                                 CGRectMake(0, 150, 375, 50), 50, true},
                      HeightCase{"delegate",
                                 [](UITableView&, Source&, Delegate& d) {
                                     d.height = [](const NSIndexPath& p) {
                                         // Heights cycle through 30, 40 and 50. Rows 0 to 2 add up
                                         // to 120, row 3 is 30 again, and row 29 gets 50 because
                                         // 29 % 3 is 2.
                                         return 30 + 10 * CGFloat(p.row % 3);
                                     };
                                 },
                                 CGRectMake(0, 120, 375, 30), 50, true},
                      HeightCase{"automatic",
                                 [](UITableView& t, Source& s, Delegate&) {
                                     t.setRowHeight(UITableViewAutomaticDimension);
                                     s.make = autoCell;
                                 },
                                 CGRectMake(0, 151.5, 375, 50.5), 50.5, true},
                      HeightCase{"automaticWithoutSeparators",
                                 [](UITableView& t, Source& s, Delegate&) {
                                     t.setRowHeight(UITableViewAutomaticDimension);
                                     t.setSeparatorStyle(UITableViewCellSeparatorStyle::None);
                                     s.make = autoCell;
                                 },
                                 CGRectMake(0, 150, 375, 50), 50, true},
                      HeightCase{"estimatedThenDelegate",
                                 [](UITableView& t, Source&, Delegate& d) {
                                     // The estimate stands for rows not yet shown. Rows 0 to 2 are
                                     // on screen and measured at 40, which puts row 3 at 120 and
                                     // not at 300, while row 29 still counts as 100.
                                     t.setEstimatedRowHeight(100);
                                     d.height = [](const NSIndexPath&) { return CGFloat(40); };
                                 },
                                 CGRectMake(0, 120, 375, 40), 100, false},
                      HeightCase{"estimatedThenAutomatic",
                                 [](UITableView& t, Source& s, Delegate&) {
                                     t.setEstimatedRowHeight(100);
                                     t.setRowHeight(UITableViewAutomaticDimension);
                                     s.make = autoCell;
                                 },
                                 CGRectMake(0, 151.5, 375, 50.5), 100, false},
                      HeightCase{"delegateEstimate",
                                 [](UITableView&, Source&, Delegate& d) {
                                     // The estimate comes from the delegate here, row by row, with
                                     // no estimated height set on the table. Row 3 sits at 3 * 44
                                     // = 132 and row 29 keeps 80.
                                     d.estimated = [](const NSIndexPath&) { return CGFloat(80); };
                                     d.height = [](const NSIndexPath&) { return CGFloat(44); };
                                 },
                                 CGRectMake(0, 132, 375, 44), 80, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(TableTest, EstimatedRowsAreMeasuredWhenScrolledTo) {
    source->rows = {30};
    makeTable(UITableViewStyle::Plain, [&](UITableView& t) {
        t.setEstimatedRowHeight(100);
        delegate->height = [](const NSIndexPath&) { return CGFloat(40); };
    });
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 29}).size.height, 100);
    // The row still has its estimated height of 100 when the scroll is asked for, and 40 once it
    // has been laid out. The offset must agree with the measured height, or the row would not end
    // at the bottom edge.
    table->scrollToRowAtIndexPath({0, 29}, UITableViewScrollPosition::Bottom, false);
    layout();
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 29}).size.height, 40);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 29}), nullptr);
    // The last row rests on the bottom edge.
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(table->rectForRowAtIndexPath({0, 29})),
                     table->contentOffset().y + 667);
}

// Rows measured as they come on screen each keep the cell configured for
// them: a cell measured for one row is not handed to the next row while
// it waits to show.
TEST_F(TableTest, EstimatedSelfSizingRowsShowTheirOwnCells) {
    source->rows = {300};
    source->make = [](UITableView& t, const NSIndexPath& p) {
        auto cell =
            std::static_pointer_cast<AutoCell>(t.dequeueReusableCellWithIdentifier("auto", p));
        // The tag records which row the cell was configured for, so a cell handed to another row
        // without being configured again can be told apart below.
        cell->setTag(p.row);
        // Blocks of 40, 80 and 120 pt average 80, so about 8 rows fill the 667 pt where the
        // estimate of 44 allows for 16. Measuring therefore changes which rows fit, and cells can
        // be made for rows that end up off screen.
        cell->block->height = 40 + CGFloat(p.row % 3) * 40;
        return Ref<UITableViewCell>(cell);
    };
    makeTable(UITableViewStyle::Plain, [](UITableView& t) {
        t.setRowHeight(UITableViewAutomaticDimension);
        t.setEstimatedRowHeight(44);
    });
    // The jumps cover the start, an unmeasured middle, the end, and then a way back to row 40,
    // which lies between stretches already measured.
    for (const int64_t row : {0, 150, 299, 40}) {
        SCOPED_TRACE(row);
        table->scrollToRowAtIndexPath({0, row}, UITableViewScrollPosition::Middle, false);
        layout();
        const auto rows = table->indexPathsForVisibleRows();
        ASSERT_FALSE(rows.empty());
        // No gaps: every row between the first and the last shows.
        EXPECT_EQ(rows.back().row - rows.front().row + 1, int64_t(rows.size()));
        std::set<UITableViewCell*> cells;
        for (const auto& p : rows) {
            const auto cell = table->cellForRowAtIndexPath(p);
            ASSERT_NE(cell, nullptr) << str(p);
            EXPECT_EQ(cell->tag(), p.row) << str(p);
            // A cell kept from measuring could carry the right tag without being shown, so its
            // place in the table is checked as well.
            EXPECT_EQ(cell->superview(), table) << str(p);
            // Inserting a pointer that is already in the set reports false, which exposes two rows
            // sharing one cell.
            EXPECT_TRUE(cells.insert(cell.get()).second) << str(p) << " shares its cell";
        }
    }
}

// What section 1 has for a header. An unset delegateHeight means that the delegate gives no height
// and the standard one applies.
struct HeaderCase {
    std::string name;
    UITableViewStyle style;
    std::optional<std::string> title;
    std::optional<CGFloat> delegateHeight;
    bool view;
    CGFloat expected;
};

class HeaderHeights : public TableTest, public ::testing::WithParamInterface<HeaderCase> {};

// Section 1 is the one measured, so the rows of section 0 lie above it and its header does not
// start the table.
TEST_P(HeaderHeights, ComeFromTheDelegateOrTheStandardHeight) {
    const HeaderCase& c = GetParam();
    source->rows = {3, 3};
    if (c.title) source->headerTitles[1] = *c.title;
    delegate->headerHeight = c.delegateHeight;
    if (c.view)
        delegate->headerView = [](int64_t s) -> Ref<UIView> {
            if (s != 1) return nullptr;
            auto v = alloc<UIView>();
            // A view made with plain init has an empty frame, so the 28 pt expected in plainView
            // cannot come from the view's own size.
            v->init();
            return v;
        };
    makeTable(c.style);
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(1).size.height, c.expected);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({1, 0}).origin.y,
                     table->rectForHeaderInSection(1).origin.y + c.expected);
}

// A title or a view brings the standard 28 pt in a plain table, and a delegate height of 40 wins
// over it. With neither, a plain header takes no space, but a grouped section keeps 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderHeights,
    ::testing::Values(HeaderCase{"plainNothing", UITableViewStyle::Plain, {}, {}, false, 0},
                      HeaderCase{"plainTitle", UITableViewStyle::Plain, "B", {}, false, 28},
                      HeaderCase{"plainView", UITableViewStyle::Plain, {}, {}, true, 28},
                      HeaderCase{"delegate", UITableViewStyle::Plain, "B", 40, false, 40},
                      HeaderCase{"groupedNothing", UITableViewStyle::Grouped, {}, {}, false, 18}),
    [](const auto& info) { return info.param.name; });

TEST_F(TableTest, CountsAreCurrentRightAfterReload) {
    source->rows = {5};
    makeTable();
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    source->rows = {7, 2};
    // Not yet told: the table still shows what it read.
    EXPECT_EQ(table->numberOfSections(), 1);
    table->reloadData();
    // No layout runs between the reload and these counts, so asking for a count must itself read
    // the source again.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 7);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    // A section past the end answers 0 and does not fail.
    EXPECT_EQ(table->numberOfRowsInSection(2), 0);
}

TEST_F(TableTest, TableHeaderHeightIsReadWhenAssigned) {
    makeTable();
    auto header = alloc<UIView>();
    // The width of 10 is deliberately wrong: the table stretches the header to its own 375 and
    // takes only the height from the frame.
    header->initWithFrame(CGRectMake(0, 0, 10, 100));
    table->setTableHeaderView(header);
    layout();
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).origin.y, 100);
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 375, 100));
    // Growing the view alone changes nothing until it is assigned again.
    header->setFrame(CGRectMake(0, 0, 375, 150));
    layout();
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).origin.y, 100);
    // The same view is assigned again, so the table must not skip this as no change: it is the
    // step that reads the new height of 150.
    table->setTableHeaderView(header);
    layout();
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).origin.y, 150);
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 375, 150));
    EXPECT_DOUBLE_EQ(table->contentSize().height, 150 + 20 * 44);
}

}  // namespace
}  // namespace tabletest
