// The flow layout places exactly what the screens build on: the "more"
// panel's (W − 120) / 4 grid with 24-point spacing inside 24-point content
// insets, the emoji panel's pages side by side across two sections and its
// 8 × 3 emoji grid, and the 43 × 43 avatar strip; plus the line-filling
// rule itself (full lines spread, last lines do not).
#include "CollectionTestSupport.h"

using namespace coltest;

namespace {

using V = UICollectionViewScrollDirection;

// Builds a collection view from each table row through make(), then compares the frames and
// content size its flow layout reports with hand-computed ones, and the visible cells with the
// layout. The separate tests below the table cover where inset tiles land in the window, sizes and
// spacings answered by the data source's closures, and a new layout after the bounds or item size
// change. Expected frames are in content coordinates: a content inset narrows the line that items
// fill but does not move them, while a section inset does move them.
struct LayoutCase {
    const char* name;
    // Turned into a view by make(); fields a row leaves out keep the defaults of FlowSpec.
    FlowSpec spec;
    // Expected frames of some items, and of the content.
    std::vector<std::pair<NSIndexPath, CGRect>> frames;
    // Includes the section insets but not the content inset. The avatar strip is 5 + 5 × 43 + 4 ×
    // 5 + 1 = 241 wide; the 375-wide "more" panel is 375 − 48 = 327.
    CGSize contentSize;
};

// The chat screen's "more" panel: panel W × 215, tiles (W − 120) / 4 by
// (215 − 16) / 2.
FlowSpec morePanel(CGFloat w, int64_t tiles) {
    // The 120 is two 24-point side insets plus three 24-point gaps, so four tiles fill the line
    // with nothing left over. For W = 375 a tile is 255 / 4 = 63.75 wide, and 4 × 63.75 + 72 = 327
    // = 375 − 48. Changing an inset or a gap without the 120 would break the exact fit.
    return {.frame = CGRectMake(0, 0, w, 215),
            .contentInset = UIEdgeInsetsMake(0, 24, 0, 24),
            .itemSize = CGSizeMake((w - 120) / 4, (215.0 - 16) / 2),
            .lineSpacing = 24,
            .itemSpacing = 24,
            .counts = {tiles}};
}

// Two rows show the line rule. At width 200 with 50-point items at least 10 apart, three fit (170)
// and a fourth would need 230; the leftover 50 is split over two gaps, giving x = 0, 75, 150,
// while the last line keeps the plain 10 and puts its second item at 60. For stacked sections,
// section 0 is 5 + 40 + 10 + 40 + 15 = 110 high, so the first item of section 1 stands at 110 + 5
// = 115 and the content ends at 115 + 40 + 15 = 170.
const LayoutCase kLayouts[] = {
    {"more panel, 375 wide: four tiles fill the row exactly",
     morePanel(375, 4),
     {{at(0, 0), CGRectMake(0, 0, 63.75, 99.5)},
      {at(0, 1), CGRectMake(87.75, 0, 63.75, 99.5)},
      {at(0, 2), CGRectMake(175.5, 0, 63.75, 99.5)},
      {at(0, 3), CGRectMake(263.25, 0, 63.75, 99.5)}},
     CGSizeMake(327, 99.5)},
    {"more panel, 414 wide",
     morePanel(414, 4),
     {{at(0, 0), CGRectMake(0, 0, 73.5, 99.5)},
      {at(0, 1), CGRectMake(97.5, 0, 73.5, 99.5)},
      {at(0, 3), CGRectMake(292.5, 0, 73.5, 99.5)}},
     CGSizeMake(366, 99.5)},
    {"more panel with the composer's single tile: at the left",
     morePanel(375, 1),
     {{at(0, 0), CGRectMake(0, 0, 63.75, 99.5)}},
     CGSizeMake(327, 99.5)},
    {"more panel, six tiles: the fifth opens a second row 24 below",
     morePanel(375, 6),
     {{at(0, 3), CGRectMake(263.25, 0, 63.75, 99.5)},
      {at(0, 4), CGRectMake(0, 123.5, 63.75, 99.5)},
      {at(0, 5), CGRectMake(87.75, 123.5, 63.75, 99.5)}},
     CGSizeMake(327, 223)},
    {"emoji pages: two emoji pages, then three sticker pages, along x",
     {.frame = CGRectMake(0, 0, 375, 176),
      .direction = V::Horizontal,
      .itemSize = CGSizeMake(375, 176),
      .counts = {2, 3}},
     {{at(0, 0), CGRectMake(0, 0, 375, 176)},
      {at(0, 1), CGRectMake(375, 0, 375, 176)},
      {at(1, 0), CGRectMake(750, 0, 375, 176)},
      {at(1, 2), CGRectMake(1500, 0, 375, 176)}},
     CGSizeMake(1875, 176)},
    {"emoji pages with an empty emoji table: stickers start at the first page",
     {.frame = CGRectMake(0, 0, 375, 176),
      .direction = V::Horizontal,
      .itemSize = CGSizeMake(375, 176),
      .counts = {0, 1}},
     {{at(1, 0), CGRectMake(0, 0, 375, 176)}},
     CGSizeMake(375, 176)},
    {"emoji grid: 8 columns of (W − 32) / 8 inside 16-point insets, 3 rows",
     {.frame = CGRectMake(0, 0, 375, 176),
      .contentInset = UIEdgeInsetsMake(0, 16, 0, 16),
      .itemSize = CGSizeMake((375.0 - 32) / 8, 144.0 / 3),
      .counts = {24}},
     {{at(0, 0), CGRectMake(0, 0, 42.875, 48)},
      {at(0, 7), CGRectMake(300.125, 0, 42.875, 48)},
      {at(0, 8), CGRectMake(0, 48, 42.875, 48)},
      {at(0, 23), CGRectMake(300.125, 96, 42.875, 48)}},
     CGSizeMake(343, 144)},
    {"emoji grid, a page of one emoji: top-left",
     {.frame = CGRectMake(0, 0, 375, 176),
      .contentInset = UIEdgeInsetsMake(0, 16, 0, 16),
      .itemSize = CGSizeMake((375.0 - 32) / 8, 144.0 / 3),
      .counts = {1}},
     {{at(0, 0), CGRectMake(0, 0, 42.875, 48)}},
     CGSizeMake(343, 48)},
    {"avatar strip: 43 × 43 chips 5 apart inside insets 5/5/5/1",
     {.frame = CGRectMake(10, 0, 375.0 / 2 - 11, 53),
      .direction = V::Horizontal,
      .itemSize = CGSizeMake(43, 43),
      .lineSpacing = 5,
      .itemSpacing = 5,
      .sectionInset = UIEdgeInsetsMake(5, 5, 5, 1),
      .counts = {5}},
     {{at(0, 0), CGRectMake(5, 5, 43, 43)},
      {at(0, 1), CGRectMake(53, 5, 43, 43)},
      {at(0, 4), CGRectMake(197, 5, 43, 43)}},
     CGSizeMake(241, 53)},
    {"a full row spreads its leftover between items; the last row does not",
     {.frame = CGRectMake(0, 0, 200, 400),
      .itemSize = CGSizeMake(50, 50),
      .lineSpacing = 10,
      .itemSpacing = 10,
      .counts = {5}},
     {{at(0, 0), CGRectMake(0, 0, 50, 50)},
      {at(0, 1), CGRectMake(75, 0, 50, 50)},
      {at(0, 2), CGRectMake(150, 0, 50, 50)},
      {at(0, 3), CGRectMake(0, 60, 50, 50)},
      {at(0, 4), CGRectMake(60, 60, 50, 50)}},
     CGSizeMake(200, 110)},
    {"a horizontal layout fills columns top to bottom, spreading full ones",
     {.frame = CGRectMake(0, 0, 100, 200),
      .direction = V::Horizontal,
      .itemSize = CGSizeMake(50, 50),
      .lineSpacing = 10,
      .itemSpacing = 10,
      .counts = {4}},
     {{at(0, 0), CGRectMake(0, 0, 50, 50)},
      {at(0, 1), CGRectMake(0, 75, 50, 50)},
      {at(0, 2), CGRectMake(0, 150, 50, 50)},
      {at(0, 3), CGRectMake(60, 0, 50, 50)}},
     CGSizeMake(110, 200)},
    {"sections follow one another, each inside its own insets",
     {.frame = CGRectMake(0, 0, 200, 400),
      .itemSize = CGSizeMake(90, 40),
      .lineSpacing = 10,
      .itemSpacing = 10,
      .sectionInset = UIEdgeInsetsMake(5, 5, 15, 5),
      .counts = {3, 1}},
     {{at(0, 0), CGRectMake(5, 5, 90, 40)},
      {at(0, 1), CGRectMake(105, 5, 90, 40)},
      {at(0, 2), CGRectMake(5, 55, 90, 40)},
      {at(1, 0), CGRectMake(5, 115, 90, 40)}},
     CGSizeMake(200, 170)},
};

// Joins the shared fixture, which supplies make(), with one LayoutCase per run.
class FlowLayouts : public CollectionTest, public ::testing::WithParamInterface<LayoutCase> {};

// Asks the layout by index path first, which also reaches items far outside the bounds, such as
// the sticker page at x = 1500 in a view 375 wide. Cells exist for what is on screen, so they are
// checked separately afterwards.
TEST_P(FlowLayouts, PlaceItemsAndSizeTheContent) {
    const LayoutCase& c = GetParam();
    auto view = make(c.spec);
    for (const auto& [path, expected] : c.frames) {
        auto attributes = view->layoutAttributesForItemAtIndexPath(path);
        // An ASSERT rather than an EXPECT, because the next line dereferences the attributes.
        ASSERT_TRUE(attributes) << path;
        EXPECT_PRED2(nearRect, attributes->frame(), expected) << path;
    }
    EXPECT_DOUBLE_EQ(view->contentSize().width, c.contentSize.width);
    EXPECT_DOUBLE_EQ(view->contentSize().height, c.contentSize.height);
    // The cells on screen stand where the layout put them.
    for (const auto& cell : view->visibleCells()) {
        const auto path = view->indexPathForCell(cell);
        // Must stop the test when the cell has no path, since the path is dereferenced below.
        ASSERT_TRUE(path);
        EXPECT_PRED2(nearRect, cell->frame(),
                     view->layoutAttributesForItemAtIndexPath(*path)->frame());
    }
}

// Test names may not hold spaces or punctuation, so the cases are numbered from case0 in table
// order instead of using their descriptive names.
INSTANTIATE_TEST_SUITE_P(Screens, FlowLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CollectionTest, TilesInsideSideInsetsShowThatFarIn) {
    auto view = make(morePanel(375, 4));
    // At rest the view is scrolled back by its left inset, so content x = 0 shows 24 points in.
    EXPECT_EQ(view->contentOffset(), CGPointMake(-24, 0));
    // 24 + i × (63.75 + 24); the last tile ends at 287.25 + 63.75 = 351, which is 24 short of the
    // right edge.
    const CGFloat expected[] = {24, 111.75, 199.5, 287.25};
    for (int64_t i = 0; i < 4; ++i) {
        // A null target view means window coordinates, so the scroll offset counts here, unlike in
        // the attribute frames above.
        const CGRect onScreen = view->cellForItemAtIndexPath(at(0, i))->convertRectToView(
            CGRectMake(0, 0, 63.75, 99.5), nullptr);
        EXPECT_DOUBLE_EQ(onScreen.origin.x, expected[i]) << i;
    }
}

TEST_F(CollectionTest, TheDelegateAnswersSizesInsetsAndSpacingsPerSectionAndItem) {
    // An empty answer falls back to the layout's own value, here the 40 × 40 item size. The
    // closures are set before make(), so the first layout already sees them.
    source->size = [](const NSIndexPath& p) -> std::optional<CGSize> {
        // Item 1 of each section is shorter: it is centred in its row.
        if (p.row == 1) return CGSizeMake(40, 20);
        return std::nullopt;
    };
    // Section 0 gets no answer and keeps the layout's section inset, which this spec leaves at its
    // default.
    source->inset = [](int64_t s) -> std::optional<UIEdgeInsets> {
        if (s == 1) return UIEdgeInsetsMake(10, 0, 0, 0);
        return std::nullopt;
    };
    // Answers for both sections, so the layout's line spacing of 50 must not show in any frame.
    source->lineSpacing = [](int64_t) { return std::optional<CGFloat>(7); };
    // Section 0 is told 100; section 1 falls back to the layout's 2.
    source->itemSpacing = [](int64_t s) -> std::optional<CGFloat> {
        return s == 0 ? std::optional<CGFloat>(100) : std::nullopt;
    };
    auto view = make({.frame = CGRectMake(0, 0, 200, 400),
                      .itemSize = CGSizeMake(40, 40),
                      .lineSpacing = 50,
                      .itemSpacing = 2,
                      .counts = {3, 3}});
    // In section 0 two items need 40 + 100 + 40 = 180 of 200, and the leftover 20 widens the one
    // gap, so item 1 stands at x = 160. Being 20 high in a 40-high row, it sits (40 − 20) / 2 = 10
    // down. The second row starts at 40 + 7 = 47 and ends at 87, so section 1 starts its items at
    // 87 + 10 = 97.
    const std::vector<std::pair<NSIndexPath, CGRect>> expected = {
        // Section 0: 100 apart, so two fit a row; the second row is 7 below.
        {at(0, 0), CGRectMake(0, 0, 40, 40)},
        {at(0, 1), CGRectMake(160, 10, 40, 20)},
        {at(0, 2), CGRectMake(0, 47, 40, 40)},
        // Section 1: the layout's own spacing of 2, 10 below the section top.
        {at(1, 0), CGRectMake(0, 97, 40, 40)},
        {at(1, 1), CGRectMake(42, 107, 40, 20)},
        {at(1, 2), CGRectMake(84, 97, 40, 40)},
    };
    for (const auto& [path, frame] : expected)
        EXPECT_PRED2(nearRect, view->layoutAttributesForItemAtIndexPath(path)->frame(), frame)
            << path;
}

TEST_F(CollectionTest, ChangingTheLayoutOrTheBoundsSizeLaysOutAgain) {
    auto view = make({.frame = CGRectMake(0, 0, 200, 400),
                      .itemSize = CGSizeMake(50, 50),
                      .lineSpacing = 10,
                      .itemSpacing = 10,
                      .counts = {4}});
    // Three 50-point items fit in 200, so the fourth opens a second row at 50 + 10.
    EXPECT_PRED2(nearRect, view->layoutAttributesForItemAtIndexPath(at(0, 3))->frame(),
                 CGRectMake(0, 60, 50, 50));
    // At width 300 all four items share one line. It is the last line and so is not spread: item 3
    // stands at 3 × (50 + 10) = 180.
    view->setFrame(CGRectMake(0, 0, 300, 400));
    view->layoutIfNeeded();
    EXPECT_PRED2(nearRect, view->layoutAttributesForItemAtIndexPath(at(0, 3))->frame(),
                 CGRectMake(180, 0, 50, 50));
    // The existing cell has to move as well, not just the attributes.
    EXPECT_PRED2(nearRect, view->cellForItemAtIndexPath(at(0, 3))->frame(),
                 CGRectMake(180, 0, 50, 50));
    // Two 100-point items fit in 300 and a third would need 320, so item 3 ends the second row.
    // That row holds as many items as the first but is the last one, so its gap stays 10 and x is
    // 110, not 200.
    layout->setItemSize(CGSizeMake(100, 100));
    view->layoutIfNeeded();
    EXPECT_PRED2(nearRect, view->cellForItemAtIndexPath(at(0, 3))->frame(),
                 CGRectMake(110, 110, 100, 100));
}

}  // namespace
