// Which pages are children and how they lie in the scroll view after a
// reload, per lazy-loading policy and display mode: the row is laid out by
// constraints, the content is as wide as the row, and the current page is
// the one in view.
#include "PagingTestSupport.h"

namespace pagingtest {
namespace {

// Inputs of one reload and the row it should give. In AdjacentOnTheLastPage, page 4 of 5 loads "p3
// p4" and inView is 1, because p4 is second among the loaded pages; it is an index into row, not a
// page number.
struct RowCase {
    const char* name;
    uint64_t pages;
    int64_t current;
    uint64_t policy;
    // Asks for a circular row, which takes effect from three pages up; with one or two the
    // expected row is the linear one.
    uint64_t mode;
    std::string row;  // the loaded pages from left to right
    int inView;       // which of them the offset shows
};

class PagingRow : public PagingTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(PagingRow, LoadsThePolicysPagesSideBySideAndShowsTheCurrentOne) {
    const RowCase& c = GetParam();
    auto o = options();
    o->page = c.current;
    o->policy = c.policy;
    o->mode = c.mode;
    showPaging(c.pages, o);

    EXPECT_EQ(rowText(), c.row);
    const auto pages = row();
    std::vector<std::string> names;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Ref<UIView> view = pages[i]->view();
        // A page's place comes from its index in the loaded row, so in "p4 p0 p1" page 0 lies at x
        // = kWidth and page 4 at x = 0.
        EXPECT_EQ(view->frame(), CGRectMake(kWidth * i, 0, kWidth, kHeight)) << c.row;
        EXPECT_EQ(view->superview(), paging->scrollView());
        EXPECT_EQ(pages[i]->parentViewController(), paging);
        EXPECT_EQ(view->alpha(), 1) << "shown once the controller appeared";
        names.push_back(vctest::LoggingNavigationDelegate::nameOf(pages[i]));
    }
    // Children are compared as a sorted set, since their order need not be the row's: "p4 p0 p1"
    // is checked as p0, p1, p4.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(childNames(), names);
    EXPECT_EQ(paging->scrollView()->contentSize(), CGSizeMake(kWidth * pages.size(), kHeight));
    EXPECT_EQ(offsetX(), kWidth * c.inView);
    EXPECT_EQ(paging->currentViewController(), page(uint64_t(c.current)));
    // Every page's controller is made once, loaded or not.
    for (uint64_t p = 0; p < c.pages; ++p) EXPECT_EQ(asked[p], 1) << "page " << p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagingRow,
    ::testing::Values(
        RowCase{"AdjacentInTheMiddle", 5, 2, kAdjacent, kLinear, "p1 p2 p3", 1},
        RowCase{"AdjacentOnTheFirstPage", 5, 0, kAdjacent, kLinear, "p0 p1", 0},
        RowCase{"AdjacentOnTheLastPage", 5, 4, kAdjacent, kLinear, "p3 p4", 1},
        RowCase{"OnePageAdjacent", 1, 0, kAdjacent, kLinear, "p0", 0},
        RowCase{"OnePageAll", 1, 0, kAll, kLinear, "p0", 0},
        RowCase{"OnePageCircular", 1, 0, kAdjacent, kCircular, "p0", 0},
        RowCase{"CurrentOnly", 5, 2, kCurrent, kLinear, "p2", 0},
        RowCase{"All", 5, 2, kAll, kLinear, "p0 p1 p2 p3 p4", 2},
        RowCase{"CircularWrapsBeforeTheFirstPage", 5, 0, kAdjacent, kCircular, "p4 p0 p1", 1},
        RowCase{"CircularWrapsAfterTheLastPage", 5, 4, kAdjacent, kCircular, "p3 p4 p0", 1},
        RowCase{"CircularWithThreePages", 3, 1, kAdjacent, kCircular, "p0 p1 p2", 1},
        // With two pages previous and next would be one page: linear.
        RowCase{"CircularWithTwoPagesIsLinear", 2, 0, kAdjacent, kCircular, "p0 p1", 0},
        RowCase{"CircularWithTwoPagesOnTheLast", 2, 1, kAdjacent, kCircular, "p0 p1", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected neighbours of the current page. They are not clamped to the row: a linear first page
// has previous -1, and a linear last page of 5 has next 5, one past the last valid index.
struct NeighbourCase {
    const char* name;
    uint64_t pages;
    int64_t current;
    uint64_t mode;
    int64_t previous;
    int64_t next;
};

class PagingNeighbours : public PagingTest, public ::testing::WithParamInterface<NeighbourCase> {};

// In a circular row of 5, page 0 has previous 4 and page 4 has next 0. A circular row of 2 counts
// as linear, so its ends give -1 and 2 instead of wrapping.
TEST_P(PagingNeighbours, WrapOnlyInACircularRowOfThreeOrMore) {
    const NeighbourCase& c = GetParam();
    auto o = options();
    o->page = c.current;
    o->mode = c.mode;
    showPaging(c.pages, o);
    EXPECT_EQ(paging->previousPage(), c.previous);
    EXPECT_EQ(paging->nextPage(), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagingNeighbours,
    ::testing::Values(NeighbourCase{"LinearFirst", 5, 0, kLinear, -1, 1},
                      NeighbourCase{"LinearLast", 5, 4, kLinear, 3, 5},
                      NeighbourCase{"CircularFirst", 5, 0, kCircular, 4, 1},
                      NeighbourCase{"CircularLast", 5, 4, kCircular, 3, 0},
                      NeighbourCase{"CircularTwoPages", 2, 0, kCircular, -1, 1},
                      NeighbourCase{"CircularTwoPagesLast", 2, 1, kCircular, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagingTest, BeforeTheFirstReloadThereAreNoPagesAndMovesAreIgnored) {
    showPaging(5, nullptr, /*reload=*/false);
    EXPECT_TRUE(paging->controllers().empty());
    EXPECT_TRUE(paging->visibleControllers().empty());
    EXPECT_EQ(paging->currentViewController(), nullptr);
    // Both kinds of move are tried, and settle gives a wrongly started animation time to show up
    // in the events or the current page.
    paging->moveToPage(1, false);
    paging->moveToPage(1, true);
    settle();
    EXPECT_EQ(paging->currentPage(), 0);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(paging->childViewControllers().empty());
}

TEST_F(PagingTest, TheScrollViewFillsTheViewAndPagesOneDirectionWithoutIndicators) {
    showPaging(3);
    const Ref<UIScrollView>& scroll = paging->scrollView();
    EXPECT_EQ(scroll->superview(), paging->view());
    EXPECT_EQ(scroll->frame(), paging->view()->bounds());
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_TRUE(scroll->isDirectionalLockEnabled());
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_FALSE(scroll->showsVerticalScrollIndicator());
    EXPECT_FALSE(scroll->scrollsToTop());
    EXPECT_TRUE(scroll->bounces());
    // The controller is its own scroll view's delegate. The cast selects its UIScrollViewDelegate
    // base, so that two pointers of the same type are compared.
    EXPECT_EQ(scroll->delegate().get(), static_cast<UIScrollViewDelegate*>(paging.get()));
    EXPECT_FALSE(paging->view()->translatesAutoresizingMaskIntoConstraints());
}

TEST_F(PagingTest, APageWithoutItsOwnBackgroundTakesTheOptionsColour) {
    auto o = options();
    // Set up with no pages and no reload, so that the page count and the controller block below
    // are in place before the first reload asks for them.
    showPaging(0, o, false);
    pageCount = 2;
    auto bare = controller("bare");
    paging->setViewControllerAtPage([&](uint64_t p) -> Ref<UIViewController> {
        return p == 0 ? Ref<UIViewController>(bare) : controller("p1");
    });
    paging->reloadData();
    // Asserted rather than expected, because the next line dereferences the colour.
    ASSERT_TRUE(bare->view()->backgroundColor());
    EXPECT_EQ(*bare->view()->backgroundColor(), UIColor::whiteColor());
    EXPECT_EQ(*paging->scrollView()->backgroundColor(), UIColor::whiteColor());
}

}  // namespace
}  // namespace pagingtest
