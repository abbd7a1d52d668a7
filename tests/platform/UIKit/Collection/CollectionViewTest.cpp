// Cells of a collection view: only the visible items have cells and
// scrolling reuses them; willDisplay / didEndDisplaying arrive in order;
// counts are read lazily; items are found by point whether shown or not.
#include "CollectionTestSupport.h"
#include "Core/NSAssertionHandler.h"
#include "UIKit/UINib.h"

using namespace coltest;

namespace {

// Both ends are included, so items(0, 6) holds seven paths; a last below first gives an empty
// list.
std::vector<NSIndexPath> items(int64_t first, int64_t last) {
    std::vector<NSIndexPath> out;
    for (int64_t i = first; i <= last; ++i) out.push_back(at(0, i));
    return out;
}

// Walks the whole list and checks at each stop that the visible paths, the cells and their frames
// agree, then that the number of distinct cells stayed at one screenful.
TEST_F(CollectionTest, ScrollingThroughAThousandItemsReusesAScreenfulOfCells) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 667), 1000);
    EXPECT_EQ(view->indexPathsForVisibleItems(), items(0, 6));
    const CGFloat bottom = view->contentSize().height - 667;
    ASSERT_DOUBLE_EQ(bottom, 100000 - 667);
    // 37 and 100 share no factor, so the stops come to fall at every whole-point position within a
    // row, including exact edges.
    for (CGFloat y = 0; y <= bottom; y += 37) {
        view->setContentOffset(CGPointMake(0, y));
        view->layoutIfNeeded();
        // Exactly the items meeting the bounds have cells, at their frames.
        const auto first = static_cast<int64_t>(y / 100);
        // Rounding up and taking one off leaves out a row that merely touches the bottom edge: at
        // y = 333 the window ends at 1000, so the last row is 9 and row 10, which starts there,
        // gets no cell.
        const auto last = static_cast<int64_t>(std::ceil((y + 667) / 100)) - 1;
        ASSERT_EQ(view->indexPathsForVisibleItems(), items(first, last)) << "at " << y;
        for (const auto& cell : view->visibleCells()) {
            const auto& counting = std::static_pointer_cast<CountingCell>(cell);
            // Checks the view's own record of the cell against the item stamped on it when it was
            // dequeued.
            EXPECT_EQ(view->indexPathForCell(cell), counting->item);
            EXPECT_EQ(cell->frame().origin.y, 100.0 * counting->item.row);
            EXPECT_EQ(cell->superview(), view);
        }
    }
    // Eight rows can meet a 667-point window at once; no more cells exist.
    EXPECT_LE(source->cellsSeen.size(), 8u);
    EXPECT_EQ(view->cellForItemAtIndexPath(at(0, 0)), nullptr);
    // The last stop is y = 99308, where the window reaches 99975 and so meets row 999, which
    // starts at 99900.
    EXPECT_NE(view->cellForItemAtIndexPath(at(0, 999)), nullptr);
    // Cells that left hang in no view.
    size_t inView = 0;
    // Cells waiting for reuse may still exist, but they must not remain among the subviews, so the
    // count has to equal that of the visible cells.
    for (const auto& sub : view->subviews()) inView += isKind<CountingCell>(sub) ? 1 : 0;
    EXPECT_EQ(inView, view->visibleCells().size());
}

TEST_F(CollectionTest, CellsAreDisplayedInOrderAndEndWhenTheyLeave) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 10);
    EXPECT_EQ(source->log, (Strings{"willDisplay 0.0", "willDisplay 0.1", "willDisplay 0.2"}));
    source->log.clear();
    view->setContentOffset(CGPointMake(0, 150));
    view->layoutIfNeeded();
    // At offset 150 the window spans 150 to 450 and meets rows 1 to 4. Row 0 has left and 3 and 4
    // are new; departures are reported before arrivals.
    EXPECT_EQ(source->log, (Strings{"didEndDisplaying 0.0", "willDisplay 0.3", "willDisplay 0.4"}));
    source->log.clear();
    // Back up: the newcomer at the top, the leaver at the bottom.
    view->setContentOffset(CGPointMake(0, 50));
    view->layoutIfNeeded();
    EXPECT_EQ(source->log, (Strings{"didEndDisplaying 0.4", "willDisplay 0.0"}));
}

TEST_F(CollectionTest, ADequeuedCellWasPreparedForReuseAndSizedForItsItem) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 10);
    auto first = std::static_pointer_cast<CountingCell>(view->cellForItemAtIndexPath(at(0, 0)));
    // Set on the cell itself, not through the view, so the view has no selected item on record and
    // only the cleaning for reuse can account for the flag being gone later.
    first->setSelected(true);
    view->setContentOffset(CGPointMake(0, 200));
    view->layoutIfNeeded();
    // Item 0 left, item 4 came: it got item 0's cell, cleaned.
    auto reused = std::static_pointer_cast<CountingCell>(view->cellForItemAtIndexPath(at(0, 4)));
    // Items 0 and 1 both leave and 3 and 4 both come in, so this also pins which of the two
    // returned cells goes to the later item.
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->reuses, 1);
    EXPECT_FALSE(reused->isSelected());
    EXPECT_EQ(reused->reuseIdentifier(), "cell");
    EXPECT_PRED2(nearRect, reused->frame(), CGRectMake(0, 400, kWidth, 100));
    EXPECT_PRED2(nearRect, reused->contentView()->frame(), CGRectMake(0, 0, kWidth, 100));
}

TEST_F(CollectionTest, CountsAreReadWhenAskedAndKeptUntilReload) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 2);
    EXPECT_EQ(view->numberOfItemsInSection(0), 2);
    // The data source changes without telling: the view keeps its counts.
    source->counts = {5};
    view->layoutIfNeeded();
    // Neither a changed source nor a layout pass makes the view read the counts again; only a
    // reload does.
    EXPECT_EQ(view->numberOfItemsInSection(0), 2);
    EXPECT_EQ(view->indexPathsForVisibleItems(), items(0, 1));
    // A reload forgets them; they are read again only when asked.
    view->reloadData();
    // Noted after the reload, so the comparison below shows that no count was read up to that
    // point. The 3 set in between is therefore what the view finds when first asked.
    const int asked = source->countQueries;
    source->counts = {3};
    EXPECT_EQ(source->countQueries, asked);
    EXPECT_EQ(view->numberOfItemsInSection(0), 3);
    EXPECT_EQ(view->numberOfSections(), 1);
    // The source would throw for section 7, so the view has to give this 0 without asking it.
    EXPECT_EQ(view->numberOfItemsInSection(7), 0);
    view->layoutIfNeeded();
    EXPECT_EQ(view->indexPathsForVisibleItems(), items(0, 2));
}

TEST_F(CollectionTest, ReloadingHandsEveryCellBackAndAsksAgain) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 10);
    // Item 8 is outside the visible 0 to 2, and position None leaves the offset alone, so the
    // selection exists without a cell.
    view->selectItemAtIndexPath(at(0, 8), false, UICollectionViewScrollPosition::None);
    source->log.clear();
    source->counts = {2};
    view->reloadData();
    // The cells are handed back within reloadData itself, before any layout; the new ones appear
    // only with the layout below.
    EXPECT_EQ(source->log,
              (Strings{"didEndDisplaying 0.0", "didEndDisplaying 0.1", "didEndDisplaying 0.2"}));
    EXPECT_TRUE(view->visibleCells().empty());
    source->log.clear();
    view->layoutIfNeeded();
    EXPECT_EQ(source->log, (Strings{"willDisplay 0.0", "willDisplay 0.1"}));
    EXPECT_DOUBLE_EQ(view->contentSize().height, 200);
    // The selected item no longer exists.
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
}

TEST_F(CollectionTest, ReloadingItemsGivesOnlyThemFreshCells) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 10);
    const auto kept = view->cellForItemAtIndexPath(at(0, 0));
    source->log.clear();
    // Item 9 is off screen and has no cell, so reloading it must leave no trace in the log.
    view->reloadItemsAtIndexPaths({at(0, 1), at(0, 9)});
    view->layoutIfNeeded();
    EXPECT_EQ(source->log, (Strings{"didEndDisplaying 0.1", "willDisplay 0.1"}));
    // Compares the cell objects: the neighbour that was not reloaded must keep the very same cell,
    // not an equal one.
    EXPECT_EQ(view->cellForItemAtIndexPath(at(0, 0)), kept);
}

TEST_F(CollectionTest, BatchUpdatesApplyThenReloadAndCompleteOnTheNextTurn) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 1);
    bool finished = false;
    // The updates run at once and the new count can be read straight away, but the completion
    // waits for the clock to advance. Storing its argument also checks that it reports true.
    view->performBatchUpdates([&] { source->counts = {4}; }, [&](bool done) { finished = done; });
    EXPECT_EQ(view->numberOfItemsInSection(0), 4);
    EXPECT_FALSE(finished);
    settle(0.1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(view->indexPathsForVisibleItems(), items(0, 2));
}

// An empty item means that the point must hit nothing.
struct PointCase {
    CGPoint point;
    std::optional<NSIndexPath> item;
};

TEST_F(CollectionTest, AnItemIsFoundByAnyPointInsideItAndNothingBetween) {
    // The "more" panel's grid, six tiles in two rows 24 apart.
    auto view = make({.frame = CGRectMake(0, 0, kWidth, 215),
                      .contentInset = UIEdgeInsetsMake(0, 24, 0, 24),
                      .itemSize = CGSizeMake(63.75, 99.5),
                      .lineSpacing = 24,
                      .itemSpacing = 24,
                      .counts = {6}});
    // Tiles repeat every 63.75 + 24 = 87.75 across and 99.5 + 24 = 123.5 down, four to a row. Item
    // 3 thus spans x 263.25 to 327, and (200, 150) falls in the second row's third place, which
    // six tiles leave empty. Points are in content coordinates, so the inset lies at negative x.
    const PointCase cases[] = {
        {CGPointMake(0, 0), at(0, 0)},
        {CGPointMake(30, 50), at(0, 0)},
        {CGPointMake(63.7, 99.4), at(0, 0)},
        {CGPointMake(63.75, 50), std::nullopt},  // the right edge belongs to the gap
        {CGPointMake(70, 50), std::nullopt},
        {CGPointMake(87.75, 0), at(0, 1)},
        {CGPointMake(300, 10), at(0, 3)},
        {CGPointMake(30, 110), std::nullopt},  // between the rows
        {CGPointMake(30, 123.5), at(0, 4)},
        {CGPointMake(200, 150), std::nullopt},  // where a seventh tile would be
        {CGPointMake(-10, 50), std::nullopt},   // in the content inset
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->indexPathForItemAtPoint(c.point), c.item)
            << "(" << c.point.x << "," << c.point.y << ")";
}

TEST_F(CollectionTest, ItemsOffScreenAreFoundByPointInContentCoordinates) {
    auto view = make({.frame = CGRectMake(0, 0, kWidth, 176),
                      .direction = UICollectionViewScrollDirection::Horizontal,
                      .itemSize = CGSizeMake(kWidth, 176),
                      .counts = {2, 3}});
    // Pages are 375 wide, so 1200 falls in the fourth, which spans 1125 to 1500. Section 0 holds
    // the first two, which makes it item 1 of section 1, found though it has no cell yet.
    EXPECT_EQ(view->indexPathForItemAtPoint(CGPointMake(1200, 50)), at(1, 1));
    view->setContentOffset(CGPointMake(1125, 0));
    view->layoutIfNeeded();
    EXPECT_EQ(view->indexPathForItemAtPoint(view->contentOffset()), at(1, 1));
    // At exactly 1125 the neighbouring pages only touch the edges of the view, and touching does
    // not count as visible.
    EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<NSIndexPath>{at(1, 1)}));
}

TEST_F(CollectionTest, DequeueingAnUnregisteredIdentifierIsReportedAndGivesNothing) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 1);
    EXPECT_EQ(view->dequeueReusableCellWithReuseIdentifier("nope", at(0, 0)), nullptr);
    // The failed assertion is recorded and the call still returns, so the test can count it;
    // clearing it afterwards leaves no expected failure behind.
    ASSERT_EQ(NSAssertionHandler::current().recordedFailures().size(), 1u);
    NSAssertionHandler::current().clearRecorded();
}

TEST_F(CollectionTest, ANibRegistrationMakesItsCellEachTime) {
    UINib::registerBuilder("TileCell", [](const Ref<NSObject>&) {
        auto cell = alloc<CountingCell>();
        // The size is deliberately unlike the item's: the width checked at the end must come from
        // the layout.
        cell->initWithFrame(CGRectMake(0, 0, 10, 10));
        cell->setTag(7);
        return UINib::TopLevelObjects{cell};
    });
    // Starts with no items so that no cell is made from the class registration; the nib then takes
    // over the same identifier before the first dequeue.
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 0);
    view->registerNib(UINib::nibWithNibName("TileCell"), "cell");
    source->counts = {2};
    view->reloadData();
    view->layoutIfNeeded();
    ASSERT_EQ(view->visibleCells().size(), 2u);
    EXPECT_NE(view->visibleCells()[0], view->visibleCells()[1]);
    for (const auto& cell : view->visibleCells()) {
        // Only the builder sets this tag, so it shows that the cells came from the nib.
        EXPECT_EQ(cell->tag(), 7);
        EXPECT_EQ(cell->frame().size.width, kWidth);
    }
}

}  // namespace
