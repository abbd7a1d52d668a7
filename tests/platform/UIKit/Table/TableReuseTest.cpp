// Only the rows on screen have cells; cells that scroll away are handed
// out again after prepareForReuse; registration, both dequeue forms and
// the queries about what is shown.
#include <set>

#include "UIKit/UINib.h"

#include "TableTestSupport.h"

namespace tabletest {
namespace {

// Scrolls 1000 rows in small steps and counts distinct cells. The number on screen has to stay
// bounded, and so does the number ever created.
TEST_F(TableTest, OnlyVisibleRowsHaveCellsWhileScrolling) {
    source->rows = {1000};
    // The pointers serve as identities and do not keep the cells alive. A cell that is handed out
    // again is already in the set and adds nothing.
    std::set<UITableViewCell*> made;
    source->make = [&](UITableView& t, const NSIndexPath& p) {
        auto cell = t.dequeueReusableCellWithIdentifier("cell", p);
        made.insert(cell.get());
        return cell;
    };
    makeTable();
    // 667 / 44: rows 0 to 15.
    EXPECT_EQ(table->visibleCells().size(), 16u);
    // Counts the cells among the table's real subviews, so one left behind outside visibleCells
    // would show up here.
    size_t children = 0;
    for (const auto& v : table->subviews())
        children += v->isKindOfClass(UITableViewCell::classInfo());
    EXPECT_EQ(children, 16u);
    // Steps of 37 do not line up with the 44 pt rows, so many partial positions occur. At an
    // offset of 40, for example, the view spans 40 to 707 and touches rows 0 to 16, which is 17
    // cells.
    for (CGFloat y = 0; y <= 20000; y += 37) {
        table->setContentOffset(CGPointMake(0, y));
        EXPECT_LE(table->visibleCells().size(), 17u);
    }
    // A cell for every row that showed would be hundreds.
    EXPECT_LE(made.size(), 18u);
    // The table's delegate hears the scrolling too.
    EXPECT_GT(delegate->scrolls, 500);
    const auto rows = table->indexPathsForVisibleRows();
    // The last offset reached is 540 * 37 = 19980, not 20000. Divided by 44 as integers that gives
    // row 454.
    EXPECT_EQ(rows.front(), (NSIndexPath{0, 19980 / 44}));
}

TEST_F(TableTest, AScrolledAwayCellIsReusedAfterPrepareForReuse) {
    source->rows = {100};
    makeTable();
    auto first = std::dynamic_pointer_cast<CountingCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    // Leaves some state on the cell, so that the reuse below has something to clear.
    first->setHighlighted(true);
    // Switched on after the first layout, so the log holds just the rows that the scroll changes.
    delegate->logDisplay = true;
    table->setContentOffset(CGPointMake(0, 44));
    // At offset 44 the view spans 44 to 711: row 0 has just left and row 16, starting at 704,
    // comes in. Row 0 has to end first, because its cell is the one that row 16 receives.
    EXPECT_EQ(log, (Log{"endDisplay 0.0", "willDisplay 0.16"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 16}), first);
    EXPECT_EQ(first->reuses, 1);
    EXPECT_FALSE(first->isHighlighted());
    EXPECT_EQ(first->textLabel()->text(), "row 0.16");
    EXPECT_EQ(table->indexPathForCell(first), (NSIndexPath{0, 16}));
}

TEST_F(TableTest, QueriesAnswerInContentCoordinates) {
    source->rows = {3, 50};
    makeTable();
    table->setContentOffset(CGPointMake(0, 100));
    // Section 0 ends at 3 * 44 = 132, so 133 falls in the first row of section 1 and 131.9 still
    // in row 0.2. The offset of 100 must not be added to either point.
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 3 * 44 + 1)), (NSIndexPath{1, 0}));
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 131.9)), (NSIndexPath{0, 2}));
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, -5)), std::nullopt);
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 53 * 44 + 1)), std::nullopt);
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}), CGRectMake(0, 5 * 44, 375, 44));
    // Section 1 has rows 0 to 49, so row 50 is one past the end and gets an empty rect.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 50}), CGRectZero);
    // Row 0.2 (88…132) is the first one in view at 100.
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (NSIndexPath{0, 2}));
    auto cells = table->visibleCells();
    for (size_t i = 1; i < cells.size(); ++i)
        EXPECT_LT(cells[i - 1]->frame().origin.y, cells[i]->frame().origin.y);
}

TEST_F(TableTest, DequeueWithoutPathIsNilForAnUnknownIdentifier) {
    makeTable();
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("nobody"), nullptr);
    // A registered identifier gives a cell even though none was handed back first: the table makes
    // one of the registered class and sets its identifier.
    auto made = table->dequeueReusableCellWithIdentifier("cell");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKindOfClass(CountingCell::classInfo()));
    EXPECT_EQ(made->reuseIdentifier(), "cell");
    // In this form an unknown identifier is an ordinary nil and not an assertion, unlike the form
    // that takes a path.
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(TableTest, DequeueWithPathOfAnUnknownIdentifierIsReported) {
    source->rows = {2};
    // The source dequeues with this name and a path, and nothing is registered under it. The
    // report must name the identifier so that the mistake can be found.
    source->identifier = "nobody";
    makeTable();
    const auto failures = takeAssertions();
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures.front().find("nobody"), std::string::npos);
    // The table still shows its rows.
    EXPECT_EQ(table->visibleCells().size(), 2u);
}

// Records the order in which a nib cell hears its set-up.
class NibCell : public UITableViewCell {
    PF_CLASS(NibCell, UITableViewCell)
  public:
    std::vector<std::string> heard;
    void awakeFromNib() override { heard.push_back("awake"); }
    void setReuseIdentifier(const std::string& id) override {
        // The base class still has to store the identifier; the override adds only the record.
        UITableViewCell::setReuseIdentifier(id);
        heard.push_back("id " + id);
    }
};

TEST_F(TableTest, NibCellsAwakeBeforeTheyGetTheirIdentifier) {
    // Stands in for a nib file: the builder runs when the nib is loaded and returns the cell as
    // its top-level object. The name must match the one passed to nibWithNibName.
    UINib::registerBuilder("TableTestNibCell", [](const Ref<NSObject>&) {
        auto cell = alloc<NibCell>();
        cell->initWithFrame(CGRectMake(0, 0, 320, 44));
        return UINib::TopLevelObjects{cell};
    });
    source->rows = {1};
    source->identifier = "nib";
    // The nib is registered in the set-up callback, so that it is known when the table first asks
    // for its row.
    makeTable(UITableViewStyle::Plain, [](UITableView& t) {
        t.registerNib(UINib::nibWithNibName("TableTestNibCell"), "nib");
    });
    auto cell = std::dynamic_pointer_cast<NibCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->heard, (std::vector<std::string>{"awake", "id nib"}));
}

TEST_F(TableTest, HeaderFooterViewsAreReusedByIdentifier) {
    source->rows = {30, 30, 30};
    makeTable(UITableViewStyle::Plain, [](UITableView& t) {
        t.registerClassForHeaderFooterViewReuseIdentifier(UITableViewHeaderFooterView::classInfo(),
                                                          "h");
    });
    std::set<UIView*> made;
    // Installed after makeTable, so the reload below is needed for the table to ask for its
    // headers through it.
    delegate->headerView = [&](int64_t s) -> Ref<UIView> {
        auto v = table->dequeueReusableHeaderFooterViewWithIdentifier("h");
        v->textLabel()->setText("section " + std::to_string(s));
        made.insert(v.get());
        return v;
    };
    table->reloadData();
    layout();
    // Twenty offsets are visited, so a table that made a new header on each update would soon go
    // past one view for each of the three sections.
    for (CGFloat y = 0; y < 3 * 30 * 44; y += 200) table->setContentOffset(CGPointMake(0, y));
    EXPECT_LE(made.size(), 3u);
    EXPECT_EQ(table->dequeueReusableHeaderFooterViewWithIdentifier("unknown"), nullptr);
}

// A table that is its own data source and delegate, as some screens are.
class SelfServingTable : public UITableView,
                         public UITableViewDataSource,
                         public UITableViewDelegate {
    PF_CLASS(SelfServingTable, UITableView)
  public:
    int64_t numberOfRowsInSection(UITableView&, int64_t) override { return 50; }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& t, const NSIndexPath& p) override {
        return t.dequeueReusableCellWithIdentifier("cell", p);
    }
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return 60;
    }
};

TEST_F(TableTest, ATableServingItselfIsReleasedWithItsView) {
    Weak<SelfServingTable> weak;
    {
        auto t = alloc<SelfServingTable>();
        t->initWithFrame(window->bounds());
        t->registerClassForCellReuseIdentifier(CountingCell::classInfo(), "cell");
        // The table is handed to itself in both roles. If it held either one strongly it would own
        // itself, and the weak reference below could not expire.
        t->setDataSource(t);
        t->setDelegate(t);
        window->addSubview(t);
        layout();
        EXPECT_EQ(t->visibleCells().size(), 12u);  // 667 / 60
        EXPECT_DOUBLE_EQ(t->contentSize().height, 50 * 60);
        t->removeFromSuperview();
        weak = t;
    }
    // Work still queued may hold the table for a moment, so the queue is drained before the check
    // that it is gone.
    platform::testing::runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace tabletest
