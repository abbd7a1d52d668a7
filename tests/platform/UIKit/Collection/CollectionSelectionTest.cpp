// Selecting items: by a finger through the real touch path (asking the
// delegate first, single and multiple selection, a drag is no tap) and
// from code with every scroll position; scrolling to items, and paging.
#include <algorithm>

#include "Automation/Gestures.h"
#include "CollectionTestSupport.h"

using namespace coltest;

namespace {

using P = UICollectionViewScrollPosition;

// Base for the selection tests; each test reads the source's log for what the delegate heard and
// the view for what is really selected, so the two are checked against each other.
class Selection : public CollectionTest {
  protected:
    // The "more" panel: four tiles in a row.
    Ref<UICollectionView> tiles() {
        // Four tiles of 63.75 and three gaps of 24 make 327 points, exactly 375 less the two
        // 24-point insets, so they share one row. In the window the first tile covers x 24 to
        // 87.75 and y 100 to 199.5.
        auto view = make({.frame = CGRectMake(0, 100, kWidth, 215),
                          .contentInset = UIEdgeInsetsMake(0, 24, 0, 24),
                          .itemSize = CGSizeMake(63.75, 99.5),
                          .lineSpacing = 24,
                          .itemSpacing = 24,
                          .counts = {4}});
        // The layout inside make already logged willDisplay for the four tiles; dropping that lets
        // the tests compare the log with selection calls alone.
        source->log.clear();
        return view;
    }
    // Reads the flag on the cells, not the view's list of selected paths. The expected vectors
    // rely on visibleCells coming back in item order.
    std::vector<bool> selectedStates(const Ref<UICollectionView>& view) {
        std::vector<bool> out;
        for (const auto& cell : view->visibleCells()) out.push_back(cell->isSelected());
        return out;
    }
};

// With single selection the old item is deselected after the delegate agrees to the new one and
// before the new one is reported, which is why the exact log order is compared.
TEST_F(Selection, ATapSelectsTheTileAndTheNextTapMovesTheSelection) {
    auto view = tiles();
    ASSERT_TRUE(automation::tap(view->cellForItemAtIndexPath(at(0, 2))));
    EXPECT_EQ(source->log, (Strings{"shouldSelect 0.2", "didSelect 0.2"}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<NSIndexPath>{at(0, 2)});
    EXPECT_EQ(selectedStates(view), (std::vector<bool>{false, false, true, false}));
    source->log.clear();
    ASSERT_TRUE(automation::tap(view->cellForItemAtIndexPath(at(0, 0))));
    EXPECT_EQ(source->log, (Strings{"shouldSelect 0.0", "didDeselect 0.2", "didSelect 0.0"}));
    EXPECT_EQ(selectedStates(view), (std::vector<bool>{true, false, false, false}));
}

TEST_F(Selection, TheCellIsHighlightedOnlyWhileTheFingerIsDown) {
    auto view = tiles();
    auto cell = view->cellForItemAtIndexPath(at(0, 1));
    // Converting to a null view gives window coordinates, which is what the finger needs; (30, 50)
    // is close to the middle of a 63.75 × 99.5 tile.
    const CGPoint centre = cell->convertPointToView(CGPointMake(30, 50), nullptr);
    finger.touchDown(centre);
    EXPECT_TRUE(cell->isHighlighted());
    // Touching down only highlights. The delegate is not asked until the finger lifts, so the log
    // must still be empty here.
    EXPECT_TRUE(source->log.empty());
    finger.touchUp(centre);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
}

TEST_F(Selection, TapsThatSelectNothing) {
    struct Case {
        const char* name;
        std::function<void(Source&, const Ref<UICollectionView>&)> setUp;
        CGPoint point;  // in the window
        Strings log;
    };
    // The points follow from the tile geometry: x = 54 lies in the first tile, x = 94 in the gap
    // from 87.75 to 111.75, and y = 210 is under the row's end at 199.5 but still inside the view,
    // which reaches 315.
    const Case cases[] = {
        {"the delegate refuses", [](Source& s, auto&) { s.allowSelection = false; },
         CGPointMake(24 + 30, 150), Strings{"shouldSelect 0.0"}},
        {"selection is off", [](Source&, auto& v) { v->setAllowsSelection(false); },
         CGPointMake(24 + 30, 150), Strings{}},
        {"between two tiles", [](Source&, auto&) {}, CGPointMake(24 + 70, 150), Strings{}},
        {"below the row", [](Source&, auto&) {}, CGPointMake(24 + 30, 100 + 110), Strings{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one source, so the refusal set by the first case would otherwise carry
        // over into the later ones.
        source->allowSelection.reset();
        auto view = tiles();
        c.setUp(*source, view);
        finger.tap(c.point);
        EXPECT_EQ(source->log, c.log);
        EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
        // Each case builds its own view at the same place in the window; the old one is taken out
        // so that views do not pile up under the finger.
        view->removeFromSuperview();
    }
}

TEST_F(Selection, MultipleSelectionTogglesEachTappedItem) {
    auto view = tiles();
    view->setAllowsMultipleSelection(true);
    // The third tap hits an item that is already selected, so it takes it out of the selection:
    // the log gains didDeselect 0.0 with no shouldSelect before it, and only item 2 remains.
    for (int64_t i : {0, 2, 0}) automation::tap(view->cellForItemAtIndexPath(at(0, i)));
    EXPECT_EQ(source->log, (Strings{"shouldSelect 0.0", "didSelect 0.0", "shouldSelect 0.2",
                                    "didSelect 0.2", "didDeselect 0.0"}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<NSIndexPath>{at(0, 2)});
}

TEST_F(Selection, ADragOverAnItemScrollsAndSelectsNothing) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 20);
    source->log.clear();
    ASSERT_TRUE(automation::swipe(CGPointMake(100, 250), CGPointMake(100, 50), 0.3));
    settle();
    EXPECT_GT(view->contentOffset().y, 100);
    // The fragment "elect" occurs in shouldSelect, didSelect and didDeselect alike, whatever the
    // capital, while the display entries that scrolling does produce pass.
    for (const auto& entry : source->log) EXPECT_EQ(entry.find("elect"), std::string::npos);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    for (const auto& cell : view->visibleCells()) EXPECT_FALSE(cell->isHighlighted());
}

// One row of the position table: the list to build, the item to select and the offset expected
// afterwards. Only one offset is stored, because the test works out the expected cross-axis value
// itself.
struct PositionCase {
    const char* name;
    bool horizontal;
    UIEdgeInsets inset;
    int64_t item;
    P position;
    CGFloat offset;  // along the scrolling axis
};

// Thirty items of 100 in a view 300 (vertical) or 200 (horizontal) long:
// item 10 spans 1000…1100.
const PositionCase kPositions[] = {
    {"top", false, {}, 10, P::Top, 1000},
    {"centred vertically", false, {}, 10, P::CenteredVertically, 900},
    {"bottom", false, {}, 10, P::Bottom, 800},
    {"none leaves the offset", false, {}, 10, P::None, 0},
    {"top under a 20-point inset", false, UIEdgeInsetsMake(20, 0, 0, 0), 10, P::Top, 980},
    {"top of the last item stops at the end", false, {}, 29, P::Top, 2700},
    {"bottom of the first item stops at the start", false, {}, 0, P::Bottom, 0},
    {"left", true, {}, 10, P::Left, 1000},
    {"centred horizontally", true, {}, 10, P::CenteredHorizontally, 950},
    {"right", true, {}, 10, P::Right, 900},
    {"left of the last item stops at the end", true, {}, 29, P::Left, 2800},
    {"a vertical position does not move a horizontal list", true, {}, 10, P::Top, 0},
};

// Takes the fixture from Selection and the row from the parameter interface, so each row of the
// table runs as a test with a window and source of its own.
class SelectionPositions : public Selection, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(SelectionPositions, SelectingFromCodeScrollsTheItemThereAndTellsNobody) {
    const PositionCase& c = GetParam();
    // The content is 3000 long, so the offset can reach 2700 vertically and 2800 horizontally.
    // Within that, for item 10 in the vertical list, top gives 1000, bottom 1100 − 300 = 800 and
    // centred 1000 − (300 − 100) / 2 = 900.
    auto view =
        make({.frame = c.horizontal ? CGRectMake(0, 0, 200, 100) : CGRectMake(0, 0, kWidth, 300),
              .contentInset = c.inset,
              .direction = c.horizontal ? UICollectionViewScrollDirection::Horizontal
                                        : UICollectionViewScrollDirection::Vertical,
              .itemSize = c.horizontal ? CGSizeMake(100, 100) : CGSizeMake(kWidth, 100),
              .counts = {30}});
    source->log.clear();
    view->selectItemAtIndexPath(at(0, c.item), false, c.position);
    const CGPoint offset = view->contentOffset();
    EXPECT_DOUBLE_EQ(c.horizontal ? offset.x : offset.y, c.offset);
    // The cross axis must stay at rest: 0 for a horizontal list, minus the left inset for a
    // vertical one.
    EXPECT_DOUBLE_EQ(c.horizontal ? offset.y : offset.x, c.horizontal ? 0 : -c.inset.left);
    view->layoutIfNeeded();
    // Only a finger's selection is reported to the delegate. The layout may log display calls, so
    // the entries are searched instead of expecting an empty log.
    for (const auto& entry : source->log) EXPECT_EQ(entry.find("elect"), std::string::npos);
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<NSIndexPath>{at(0, c.item)});
    // Scrolled there, the item's cell shows selected.
    if (c.offset != 0) {
        ASSERT_TRUE(view->cellForItemAtIndexPath(at(0, c.item)));
    }
    // Where the expected offset is 0, item 10 is off screen and has no cell to check. Item 0 also
    // has offset 0 but is visible, and its cell is checked here.
    if (auto cell = view->cellForItemAtIndexPath(at(0, c.item))) {
        EXPECT_TRUE(cell->isSelected());
    }
}

// Test names may hold only letters, digits and underscores, so the index is used; the names in the
// table contain spaces.
INSTANTIATE_TEST_SUITE_P(AllPositions, SelectionPositions, ::testing::ValuesIn(kPositions),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Selection, SelectingAnotherItemFromCodeDeselectsTheFirst) {
    auto view = tiles();
    view->selectItemAtIndexPath(at(0, 0), false, P::Left);
    view->selectItemAtIndexPath(at(0, 3), false, P::None);
    EXPECT_EQ(selectedStates(view), (std::vector<bool>{false, false, false, true}));
    // Emptying the selection first makes the next step telling: if selecting the missing item 9 of
    // 4 had any effect, the list would no longer be empty.
    view->deselectItemAtIndexPath(at(0, 3), false);
    view->selectItemAtIndexPath(at(0, 9), false, P::None);  // no such item
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_TRUE(source->log.empty());
}

TEST_F(Selection, TheSetBarJumpsToTheFirstStickerPage) {
    // The emoji panel's list: 3 emoji pages, then 2 sticker pages.
    auto view = make({.frame = CGRectMake(0, 0, kWidth, 176),
                      .direction = UICollectionViewScrollDirection::Horizontal,
                      .itemSize = CGSizeMake(kWidth, 176),
                      .counts = {3, 2}});
    view->setPagingEnabled(true);
    source->log.clear();
    // Section 0 fills three pages, so the first item of section 1 starts at 3 × 375 = 1125.
    view->scrollToItemAtIndexPath(at(1, 0), P::Left, false);
    EXPECT_DOUBLE_EQ(view->contentOffset().x, 3 * kWidth);
    view->layoutIfNeeded();
    EXPECT_EQ(view->indexPathsForVisibleItems(), std::vector<NSIndexPath>{at(1, 0)});
    // The offset jumped in one step and layout ran only afterwards, so pages 0.1 and 0.2 never got
    // cells. The leaving page ends before the new one is shown.
    EXPECT_EQ(source->log, (Strings{"didEndDisplaying 0.0", "willDisplay 1.0"}));
    // Back to the first emoji page, animated: it arrives after the animation.
    source->log.clear();
    view->scrollToItemAtIndexPath(at(0, 0), P::Left, true);
    // An animated scroll moves only as the virtual clock advances, so right after the call the
    // offset is still the old one.
    EXPECT_DOUBLE_EQ(view->contentOffset().x, 3 * kWidth);
    settle(0.5);
    EXPECT_DOUBLE_EQ(view->contentOffset().x, 0);
    EXPECT_EQ(std::count(source->log.begin(), source->log.end(), "didEndScrollingAnimation"), 1);
    EXPECT_EQ(view->indexPathsForVisibleItems(), std::vector<NSIndexPath>{at(0, 0)});
    // Pages passed on the way were shown as they came in.
    EXPECT_EQ(source->log.front(), "willDisplay 0.2");
}

TEST_F(Selection, NoPositionBringsAnItemIntoViewWithTheLeastScrolling) {
    auto view = makeRows(CGRectMake(0, 0, kWidth, 300), 30);
    // Item 10 spans 1000 to 1100, below the visible 0 to 300. The shortest move brings its bottom
    // edge to the view's bottom: 1100 − 300 = 800.
    view->scrollToItemAtIndexPath(at(0, 10), P::None, false);
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 800);
    // Item 9 spans 900 to 1000, already wholly inside the visible 800 to 1100, so nothing moves.
    view->scrollToItemAtIndexPath(at(0, 9), P::None, false);
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 800);
}

TEST_F(Selection, AFlickOnThePagedListRestsOnTheNextPage) {
    auto view = make({.frame = CGRectMake(0, 0, kWidth, 176),
                      .direction = UICollectionViewScrollDirection::Horizontal,
                      .itemSize = CGSizeMake(kWidth, 176),
                      .counts = {2, 3}});
    view->setPagingEnabled(true);
    // The finger travels 100 points, less than half of a 375-point page, so it is the speed of the
    // flick that has to carry the list on to the next page.
    ASSERT_TRUE(automation::swipe(CGPointMake(300, 80), CGPointMake(200, 80), 0.15));
    settle();
    EXPECT_DOUBLE_EQ(view->contentOffset().x, kWidth);
    ASSERT_TRUE(automation::swipe(CGPointMake(300, 80), CGPointMake(200, 80), 0.15));
    // The list must come to rest before it is measured, since it is still moving when the finger
    // lifts.
    settle();
    EXPECT_DOUBLE_EQ(view->contentOffset().x, 2 * kWidth);
    // The page at rest is the first sticker page, and it alone is shown.
    EXPECT_EQ(view->indexPathForItemAtPoint(view->contentOffset()), at(1, 0));
    EXPECT_EQ(view->indexPathsForVisibleItems(), std::vector<NSIndexPath>{at(1, 0)});
}

}  // namespace
