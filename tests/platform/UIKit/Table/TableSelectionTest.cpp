// Selection through real touches: touch-down highlights (after a moment, so
// a scroll never does), touch-up selects, a recogniser that wins cancels;
// and selection from code.
#include "UIKit/UILongPressGestureRecognizer.h"

#include "TableTestSupport.h"

namespace tabletest {
namespace {

// Drives a table with synthetic touches, then checks the order of delegate calls in the shared log
// and the selection the table reports. A parameterised test taps row 0.2 under different delegate
// answers, single tests cover other gestures and selection switched off, and the last two select
// and scroll from code. Display calls are kept out of the log, so it is empty until a touch adds
// to it.
struct SelectCase {
    std::string name;
    std::optional<bool> highlight;
    UITableViewIndexPathAnswer willSelect;
    Log expected;
    std::optional<NSIndexPath> selected;
};

class TapSelection : public TableTest, public ::testing::WithParamInterface<SelectCase> {};

// An empty highlight or willSelect means the delegate gives no answer and the table goes on with
// the tapped row. A willSelect holding a path redirects the selection; one holding nullopt refuses
// it.
TEST_P(TapSelection, FollowsTheDelegate) {
    const SelectCase& c = GetParam();
    delegate->highlight = c.highlight;
    delegate->willSelect = c.willSelect;
    makeTable();
    ASSERT_TRUE(automation::tap(centreOfRow({0, 2})));
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(table->indexPathForSelectedRow(), c.selected);
    for (const auto& cell : table->visibleCells()) {
        EXPECT_FALSE(cell->isHighlighted());
        EXPECT_EQ(cell->isSelected(), table->indexPathForCell(cell) == c.selected);
    }
}

// Unhighlight comes before willSelect, and a refusal ends the sequence there. A false highlight
// answer stops it at the start, so not even willSelect is called.
INSTANTIATE_TEST_SUITE_P(
    Cases, TapSelection,
    ::testing::Values(
        SelectCase{"plain",
                   {},
                   {},
                   {"highlight 0.2", "unhighlight 0.2", "willSelect 0.2", "didSelect 0.2"},
                   NSIndexPath{0, 2}},
        SelectCase{"redirected",
                   {},
                   std::optional<NSIndexPath>(NSIndexPath{0, 5}),
                   {"highlight 0.2", "unhighlight 0.2", "willSelect 0.2", "didSelect 0.5"},
                   NSIndexPath{0, 5}},
        SelectCase{"refused",
                   {},
                   std::optional<NSIndexPath>(std::nullopt),
                   {"highlight 0.2", "unhighlight 0.2", "willSelect 0.2"},
                   std::nullopt},
        SelectCase{"noHighlight", false, {}, {}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(TableTest, ASecondTapMovesTheSelection) {
    makeTable();
    automation::tap(centreOfRow({0, 2}));
    log.clear();
    automation::tap(centreOfRow({0, 3}));
    // The old row is deselected after willSelect was called for the new one and before the new
    // row's didSelect.
    EXPECT_EQ(log, (Log{"highlight 0.3", "unhighlight 0.3", "willSelect 0.3", "didDeselect 0.2",
                        "didSelect 0.3"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
}

TEST_F(TableTest, AHeldTouchHighlightsBeforeItLifts) {
    makeTable();
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
    finger.touchDown(centreOfRow({0, 1}));
    EXPECT_TRUE(log.empty());
    // Touch-down alone logs nothing; the clock has to move on by the delay before the row lights
    // up.
    settle(UITableView::kHighlightDelay);
    EXPECT_EQ(log, (Log{"highlight 0.1"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isHighlighted());
    finger.touchUp();
    EXPECT_EQ(log, (Log{"highlight 0.1", "unhighlight 0.1", "willSelect 0.1", "didSelect 0.1"}));
}

TEST_F(TableTest, AScrollNeitherHighlightsNorSelects) {
    makeTable();
    // 20 rows of 44 points make 880 in a 667-point view, so there is room to scroll. The settle
    // afterwards gives a late highlight time to reach the log.
    ASSERT_TRUE(automation::swipe(CGPointMake(100, 500), CGPointMake(100, 200)));
    settle();
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_GT(table->contentOffset().y, 0);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableTest, ARecogniserOnTheTableThatWinsCancelsTheSelection) {
    makeTable();
    auto press = alloc<UILongPressGestureRecognizer>();
    table->addGestureRecognizer(press);
    // The hold outlasts the highlight delay, so the row lights up first; the recogniser's win then
    // unhighlights it without a willSelect.
    ASSERT_TRUE(automation::longPress(centreOfRow({0, 2}), 0.8));
    settle();
    EXPECT_EQ(log, (Log{"highlight 0.2", "unhighlight 0.2"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableTest, NoSelectionWhenNotAllowed) {
    makeTable();
    table->setAllowsSelection(false);
    automation::tap(centreOfRow({0, 2}));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableTest, SelectingFromCodeTellsNoDelegateAndCanScroll) {
    source->rows = {100};
    makeTable();
    // Row 50 begins at 50 * 44 = 2200, below the largest offset of 4400 - 667 = 3733, so Top is
    // reached without clamping.
    table->selectRowAtIndexPath(NSIndexPath{0, 50}, false, UITableViewScrollPosition::Top);
    layout();
    EXPECT_TRUE(log.empty());
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 50 * 44);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 50})->isSelected());
    table->deselectRowAtIndexPath({0, 50}, false);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 50})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

struct ScrollCase {
    std::string name;
    UITableViewScrollPosition position;
    CGFloat start;
    CGFloat expected;
};

class ScrollToRow : public TableTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollToRow, PutsTheRowWhereAsked) {
    const ScrollCase& c = GetParam();
    source->rows = {100};
    makeTable();
    table->setContentOffset(CGPointMake(0, c.start));
    // None scrolls as little as possible. From 0 the row lies below the view and stops at its
    // bottom edge, 1804 - 667 = 1137; from 3000 it lies above and stops at the top, 1760; from
    // 1500 the view already covers 1500 to 2167, so nothing moves.
    table->scrollToRowAtIndexPath({0, 40}, c.position, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, c.expected);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 40}), nullptr);
}

// Row 40 spans 1760…1804; the view is 667 high; the content 4400.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollToRow,
    ::testing::Values(ScrollCase{"top", UITableViewScrollPosition::Top, 0, 1760},
                      ScrollCase{"middle", UITableViewScrollPosition::Middle, 0,
                                 1760 - (667 - 44) / 2.0},
                      ScrollCase{"bottom", UITableViewScrollPosition::Bottom, 0, 1804 - 667},
                      ScrollCase{"noneFromAbove", UITableViewScrollPosition::None, 0, 1804 - 667},
                      ScrollCase{"noneFromBelow", UITableViewScrollPosition::None, 3000, 1760},
                      ScrollCase{"noneAlreadyShown", UITableViewScrollPosition::None, 1500, 1500}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tabletest
