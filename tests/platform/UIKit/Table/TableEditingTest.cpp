// Swipe-to-delete (offered only by a data source that commits edits, with
// the delegate's title), the section index and the control socket's table
// commands.
#include "Automation/ControlCommands.h"
#include "Core/Json.h"
#include "Automation/Query.h"
#include "UIKit/UIButton.h"

#include "TableTestSupport.h"

namespace tabletest {
namespace {

// One swipe on row 0.3: what the data source and delegate are set to answer, and what the button
// must then read. With title unset the delegate gives none, and the button falls back to "Delete".
struct SwipeCase {
    std::string name;
    bool commits;
    std::optional<std::string> title;
    std::optional<std::string> shown;  // the button's title, nullopt: no button
    // The data source says it commits at run time instead of declaring it.
    bool decidedAtRunTime = false;
};

// Overrides the question as well as the commit, so the answer comes from a call made while the
// table runs. The commit itself follows the order a table expects: change the model, then tell the
// table.
class RunTimeDeletingSource : public Source {
    PF_CLASS(RunTimeDeletingSource, Source)
  public:
    bool answersCommitEditingStyle() override { return true; }
    void commitEditingStyle(UITableView& t, UITableViewCellEditingStyle style,
                            const NSIndexPath& p) override {
        if (log) log->push_back("commit(" + std::to_string(int(style)) + ") " + str(p));
        // The count drops before the table is told. After the deletion the table compares its rows
        // with the source, so 20 rows must already read as 19 here.
        rows[size_t(p.section)] -= 1;
        t.deleteRowsAtIndexPaths({p}, UITableViewRowAnimation::Left);
    }
};

class SwipeToDelete : public TableTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeToDelete, ShowsTheButtonOnlyWhenTheDataSourceCommits) {
    const SwipeCase& c = GetParam();
    if (c.commits) {
        // Both branches are wrapped in Ref<Source> because the conditional operator needs one
        // common type. The source is replaced before makeTable, so the table is built with the one
        // under test.
        source = c.decidedAtRunTime ? Ref<Source>(alloc<RunTimeDeletingSource>())
                                    : Ref<Source>(alloc<DeletingSource>());
        source->log = &log;
    }
    delegate->deleteTitle = c.title;
    makeTable();
    const NSIndexPath row{0, 3};
    // The helper's result says whether a delete button came up, so in the noCommit case false is
    // the expected answer and not a failed swipe.
    EXPECT_EQ(automation::swipeToDelete(table, row), c.shown.has_value());
    auto cell = table->cellForRowAtIndexPath(row);
    ASSERT_NE(cell, nullptr);
    // The swipe was no tap.
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    if (!c.shown) {
        EXPECT_EQ(cell->deleteConfirmationButton(), nullptr);
        return;
    }
    auto button = cell->deleteConfirmationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), c.shown);
    // Found by its title like any button, and tapped.
    automation::Query q;
    q.text = *c.shown;
    // The query looks through what is on screen by text alone, so getting this very button back
    // shows that it can be reached by its title and that the title is not taken by another match.
    ASSERT_EQ(automation::find(q), button);
    ASSERT_TRUE(automation::tap(button));
    // The 1 is the numeric value of the delete style and 0.3 is section 0, row 3. Comparing the
    // whole log also proves that one tap commits once.
    EXPECT_EQ(log, (Log{"commit(1) 0.3"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 19);
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), std::nullopt);
    EXPECT_TRUE(takeAssertions().empty());
}

// Empty braces leave the delegate's title unset. The last case differs from defaultTitle in its
// source class alone, so both ways of saying that edits are committed must give the same button.
INSTANTIATE_TEST_SUITE_P(Cases, SwipeToDelete,
                         ::testing::Values(SwipeCase{"noCommit", false, {}, std::nullopt},
                                           SwipeCase{"defaultTitle", true, {}, "Delete"},
                                           SwipeCase{"delegateTitle", true, "删除", "删除"},
                                           SwipeCase{"decidedAtRunTime", true, {}, "Delete", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TableTest, ATapElsewhereHidesTheDeleteButtonWithoutSelecting) {
    source = alloc<DeletingSource>();
    source->log = &log;
    makeTable();
    ASSERT_TRUE(automation::swipeToDelete(table, {0, 1}));
    automation::tap(centreOfRow({0, 6}));
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), std::nullopt);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->deleteConfirmationButton(), nullptr);
    // The source writes its commits to this log, so an empty log shows that putting the button
    // away deleted nothing.
    EXPECT_TRUE(log.empty());
}

// A table on the first page of a sideways pager: a sideways swipe over a
// row that deletes is the table's (its button shows, the pager stays);
// over a row that does not, the pager turns the page. Neither selects.
struct PagerCase {
    const char* name;
    bool commits;
    // Where the pager rests afterwards: 0 is still the first page, 375 is one full page width on.
    CGFloat pagerOffset;
};

class TableInPager : public TableTest, public ::testing::WithParamInterface<PagerCase> {};

TEST_P(TableInPager, ASidewaysSwipeGoesToTheDeleteButtonOrThePager) {
    const PagerCase& c = GetParam();
    if (c.commits) {
        source = alloc<DeletingSource>();
        source->log = &log;
    }
    makeTable();
    auto pager = alloc<UIScrollView>();
    pager->initWithFrame(window->bounds());
    // Two pages wide but exactly one window high, so the pager can move sideways and has nothing
    // to scroll vertically.
    pager->setContentSize(CGSizeMake(2 * 375, 667));
    pager->setPagingEnabled(true);
    window->addSubview(pager);
    pager->addSubview(table);
    layout();

    EXPECT_EQ(automation::swipeToDelete(table, {0, 3}), c.commits);
    // The page turn may still be moving when the swipe returns. The offset is exactly 0 or 375
    // only once the motion has come to rest.
    settle();
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, c.pagerOffset);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableInPager,
                         ::testing::Values(PagerCase{"deletes", true, 0},
                                           PagerCase{"keeps", false, 375}),
                         [](const auto& info) { return info.param.name; });

// An index of three titles over three sections of 30 rows.
class SectionIndex : public TableTest {
  protected:
    // The fixture's source already exists when SetUp runs, so the rows and index titles are in
    // place before makeTable has the table read them.
    void SetUp() override {
        source->rows = {30, 30, 30};
        source->indexTitles = std::vector<std::string>{"A", "B", "C"};
        makeTable();
    }
    // Takes the middle of the label in its own bounds and converts it to window coordinates, which
    // is what a nil target view means and what the automation taps use. A title that does not
    // exist makes at() throw instead of tapping somewhere else.
    CGPoint centreOfTitle(size_t i) {
        const auto& label = table->sectionIndexView()->titleLabels().at(i);
        return label->convertPointToView(
            CGPointMake(label->bounds().size.width / 2, label->bounds().size.height / 2), nullptr);
    }
};

TEST_F(SectionIndex, ATouchOnATitleScrollsToItsSection) {
    auto index = table->sectionIndexView();
    ASSERT_FALSE(index->isHidden());
    EXPECT_EQ(index->superview(), table);
    ASSERT_TRUE(automation::tap(centreOfTitle(1)));
    // Section 0 holds 30 rows of 44 pt and there are no headers, so section 1 starts at 1320.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 30 * 44);
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (NSIndexPath{1, 0}));
    // It stays at the right edge of what shows, and its titles were no
    // row taps.
    EXPECT_DOUBLE_EQ(index->frame().origin.y, table->contentOffset().y);
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(index->frame()), 375);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(SectionIndex, KeepsTheFontAndBoundsTheScreenSets) {
    auto index = table->sectionIndexView();
    index->setFont(UIFont::systemFontOfSize(14));
    index->setBounds(CGRectMake(0, 0, 30, 300));
    // Scrolling makes the table place the index again. That is the moment when a size or font set
    // from outside could be overwritten.
    table->setContentOffset(CGPointMake(0, 500));
    layout();
    EXPECT_EQ(index->bounds().size, CGSizeMake(30, 300));
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(index->frame()), 375);
    // The index is centred in the visible part: at offset 500 the middle is 500 + 333.5 = 833.5,
    // so its 300 pt run from 683.5 to 983.5.
    EXPECT_DOUBLE_EQ(CGRectGetMidY(index->frame()), 500 + 667 / 2.0);
    EXPECT_DOUBLE_EQ(index->titleLabels().at(2)->font().pointSize(), 14);
    ASSERT_TRUE(automation::tap(centreOfTitle(2)));
    // Section 2 starts at 60 * 44 = 2640, and the furthest offset is 3960 - 667 = 3293. The
    // smaller value, 2640, applies, so the section reaches the top without being held back by the
    // end of the content.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, std::min<CGFloat>(60 * 44, 90 * 44 - 667));
}

TEST_F(TableTest, TheControlSocketScrollsAndSwipesTables) {
    source = alloc<DeletingSource>();
    source->rows = {200};
    makeTable();
    // The commands below find the table through this identifier, which has to match their "id".
    table->setAccessibilityIdentifier("list");
    // The command names a row and no section, and the checks on {0, 120} and {0, 121} show that
    // section 0 is taken.
    auto reply = JsonValue::parse(
        automation::runControlCommand(R"({"cmd":"scrollTable","id":"list","row":120})"));
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_NE(table->cellForRowAtIndexPath({0, 120}), nullptr);
    reply = JsonValue::parse(
        automation::runControlCommand(R"({"cmd":"swipeToDelete","id":"list","row":121})"));
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (NSIndexPath{0, 121}));
    // Row 500 is past the 200 rows, and the next command gives no row at all. Both must come back
    // as a reply with ok false, so the caller still gets JSON it can read.
    reply = JsonValue::parse(
        automation::runControlCommand(R"({"cmd":"scrollTable","id":"list","row":500})"));
    EXPECT_EQ(reply["ok"], false);
    reply = JsonValue::parse(automation::runControlCommand(R"({"cmd":"scrollTable","id":"list"})"));
    EXPECT_EQ(reply["ok"], false);
}

}  // namespace
}  // namespace tabletest
