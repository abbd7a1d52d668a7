// Moving between pages: by code (animated or not) and by the user's drags
// on the virtual clock. The loaded set follows the current page, the
// blocks hear of the move before and after it, and a drag that comes to
// rest settles on the page in view.
#include "PagingTestSupport.h"

namespace pagingtest {
namespace {

using Events = vctest::Events;

TEST_F(PagingTest, AnAnimatedMoveReportsBeforeAndAfterThePagesAreRebuilt) {
    showPaging(5, [&] {
        auto o = options();
        o->page = 2;
        return o;
    }());
    // Taken before the move, because p1 leaves the row when it is rebuilt and its removal is
    // checked at the end.
    const Ref<UIViewController> p1 = page(1);
    paging->moveToPage(3, true);
    // The target is current at once; the row is rebuilt when the scroll ends.
    EXPECT_EQ(paging->currentPage(), 3);
    EXPECT_EQ(paging->currentViewController(), page(3));
    // The event text holds the target, the page left and then the row as it stood at that moment,
    // so it shows that the rebuild has not happened yet.
    EXPECT_EQ(events(), (Events{"willMove(p3,p2) p1 p2 p3"}));
    platform::testing::advance(0.29);
    EXPECT_EQ(events().size(), 1u) << "still animating for 0.3 s";
    // 0.29 + 0.02 = 0.31 s, just past the 0.3 s animation.
    platform::testing::advance(0.02);
    EXPECT_EQ(events(), (Events{"willMove(p3,p2) p1 p2 p3", "didMove(p3,p2) p2 p3 p4"}));
    EXPECT_EQ(p1->parentViewController(), nullptr);
    EXPECT_EQ(p1->view()->superview(), nullptr);
    // In the old row p1 p2 p3 the target was at index 2; in the rebuilt row p2 p3 p4 it is at
    // index 1. The offset has to be set back by one page with the rebuild, or p4 would be in view.
    EXPECT_EQ(offsetX(), kWidth);
    EXPECT_EQ(paging->scrollView()->contentSize().width, 3 * kWidth);
}

// One unanimated move from page 2 of 5. An ignored move leaves rowAfter empty, since the test then
// expects the starting row "p1 p2 p3".
struct JumpCase {
    const char* name;
    int64_t to;
    bool moves;
    std::string rowAfter;
};

class PagingJump : public PagingTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(PagingJump, AnUnanimatedMoveFinishesAtOnceOrIsIgnored) {
    const JumpCase& c = GetParam();
    auto o = options();
    o->page = 2;
    showPaging(5, o);
    paging->moveToPage(c.to, false);
    if (!c.moves) {
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(paging->currentPage(), 2);
        EXPECT_EQ(rowText(), "p1 p2 p3");
        return;
    }
    const std::string to = "p" + std::to_string(c.to);
    // Even without animation the first report comes while the old row is in place and the second
    // after the rebuild. For a move to page 0 that is "willMove(p0,p2) p1 p2 p3", then
    // "didMove(p0,p2) p0 p1".
    EXPECT_EQ(events(),
              (Events{"willMove(" + to + ",p2) p1 p2 p3", "didMove(" + to + ",p2) " + c.rowAfter}));
    EXPECT_EQ(paging->currentPage(), c.to);
    const auto r = row();
    // The offset depends on the page's place in the loaded row: after the move to page 4 the row
    // is p3 p4, so the index is 1 and not 4.
    const auto at = std::find(r.begin(), r.end(), page(uint64_t(c.to))) - r.begin();
    EXPECT_NEAR(offsetX(), kWidth * at, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, PagingJump,
                         ::testing::Values(JumpCase{"ToTheFirstPage", 0, true, "p0 p1"},
                                           JumpCase{"ToTheLastPage", 4, true, "p3 p4"},
                                           JumpCase{"ToTheCurrentPage", 2, false, ""},
                                           JumpCase{"PastTheLastPage", 5, false, ""},
                                           JumpCase{"ToANegativePage", -1, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagingTest, InACircularRowThePagesAreHiddenWhileTheyMove) {
    auto o = options();
    o->mode = VSAPagingDisplayCircular;
    showPaging(5, o);
    std::vector<CGFloat> alphasAtWillMove;
    // Alpha is sampled inside the block, because the pages must already be hidden when the move is
    // announced, not just some time after it.
    paging->setWillMoveViewController([&](const auto&, const auto&) {
        for (const auto& vc : paging->visibleControllers())
            alphasAtWillMove.push_back(vc->view()->alpha());
    });
    paging->moveToPage(1, true);
    // Three zeros, one for each loaded page: from page 0 the circular row is p4 p0 p1.
    EXPECT_EQ(alphasAtWillMove, (std::vector<CGFloat>{0, 0, 0}));
    settle(0.1);
    for (const auto& vc : paging->visibleControllers()) EXPECT_EQ(vc->view()->alpha(), 0);
    // 0.1 s fell inside the 0.3 s animation; 0.35 s in all is past it, so the row has been rebuilt
    // and its pages are shown again.
    settle(0.25);
    EXPECT_EQ(rowText(), "p0 p1 p2");
    for (const auto& vc : paging->visibleControllers()) EXPECT_EQ(vc->view()->alpha(), 1);
}

TEST_F(PagingTest, InALinearRowThePagesStayVisibleWhileTheyMove) {
    showPaging(5);
    paging->moveToPage(1, true);
    settle(0.1);
    for (const auto& vc : paging->visibleControllers()) EXPECT_EQ(vc->view()->alpha(), 1);
}

struct WaitCase {
    const char* name;
    uint64_t mode;
    int64_t start;
    uint64_t pages;
    // 1 for a linear row starting on page 0, where the offset is already right at zero. 0 where
    // the row must first be scrolled to its current page, as when starting on page 2 or with a
    // page wrapped in front of page 0.
    CGFloat alphaBeforeShown;
};

class PagingWait : public PagingTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(PagingWait, PagesThatMustBePlacedFirstAreHiddenUntilTheControllerAppears) {
    const WaitCase& c = GetParam();
    auto o = options();
    o->mode = c.mode;
    o->page = c.start;
    makePaging(c.pages, o);
    // An empty row would let both loops below pass without checking anything.
    ASSERT_FALSE(paging->visibleControllers().empty());
    for (const auto& vc : paging->visibleControllers())
        EXPECT_EQ(vc->view()->alpha(), c.alphaBeforeShown);
    present();
    for (const auto& vc : paging->visibleControllers()) EXPECT_EQ(vc->view()->alpha(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PagingWait,
                         ::testing::Values(WaitCase{"LinearFromTheFirstPage", kLinear, 0, 5, 1},
                                           WaitCase{"LinearFromALaterPage", kLinear, 2, 5, 0},
                                           WaitCase{"Circular", kCircular, 0, 5, 0},
                                           // Linear, as two pages cannot wrap.
                                           WaitCase{"CircularOfTwo", kCircular, 0, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagingTest, AStartPagePastTheFirstStaysHiddenUntilShownOrMoved) {
    auto o = options();
    o->page = 2;
    // No reload yet, so the controller appears with no pages. The appearance that would otherwise
    // reveal them is over before they are loaded.
    showPaging(5, o, false);
    EXPECT_TRUE(paging->isAppearingOrAppeared());
    // A reload after the controller appeared: hidden until a move ends.
    paging->reloadData();
    // Time alone does not reveal the pages; it takes a finished move, and the unanimated one below
    // is enough.
    settle();
    for (const auto& vc : paging->visibleControllers()) EXPECT_EQ(vc->view()->alpha(), 0);
    paging->moveToPage(3, false);
    for (const auto& vc : paging->visibleControllers()) EXPECT_EQ(vc->view()->alpha(), 1);
}

// ---- Drags ----

struct DragCase {
    const char* name;
    uint64_t policy;
    uint64_t mode;
    int64_t start;
    CGFloat dx;  // negative: towards the next page
    bool hold;   // let go without speed
    // The page that is current once the scroll rests; it equals start when the drag was too short
    // or ran past the end of a linear row.
    int64_t settled;
    std::string row;
    bool moved;  // a move was reported
};

class PagingDrag : public PagingTest, public ::testing::WithParamInterface<DragCase> {};

// A drag of -220 from page 2 brings p3 into view in the row p1 p2 p3. At rest p3 becomes current,
// the row is rebuilt as p2 p3 p4, and the offset returns to index 1 so that p3 stays in view.
TEST_P(PagingDrag, SettlesOnThePageInViewWhenTheScrollComesToRest) {
    const DragCase& c = GetParam();
    auto o = options();
    o->page = c.start;
    o->policy = c.policy;
    o->mode = c.mode;
    showPaging(5, o);
    drag(c.dx, c.hold);
    settle();
    EXPECT_EQ(paging->currentPage(), c.settled);
    EXPECT_EQ(rowText(), c.row);
    const auto r = row();
    // The pages that left the row are children no more.
    std::vector<std::string> names;
    for (const auto& vc : r) names.push_back(vctest::LoggingNavigationDelegate::nameOf(vc));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(childNames(), names);
    const auto at = std::find(r.begin(), r.end(), page(uint64_t(c.settled))) - r.begin();
    EXPECT_NEAR(offsetX(), kWidth * at, 1e-6);
    const Events ev = events();
    // front() on an empty vector is undefined, so the test stops here if nothing was reported.
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.front(), "didStartScroll");
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    const bool moved =
        std::any_of(ev.begin(), ev.end(), [](const auto& e) { return e.rfind("didMove", 0) == 0; });
    EXPECT_EQ(moved, c.moved);
    if (moved) {
        // The rest is reported before the move it leads to.
        EXPECT_EQ(ev[1], "didEndScroll");
        // The last report must name the settled page as the target, for example "didMove(p3" after
        // a drag from page 2 to page 3.
        EXPECT_EQ(ev.back().rfind("didMove(p" + std::to_string(c.settled), 0), 0u) << ev.back();
    }
}

// In the adjacent cases that move, the row changes with the current page; with all pages loaded it
// stays the same and a page's index in the row is its number. The circular cases drag past an end:
// from page 0 back to 4 and from page 4 on to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagingDrag,
    ::testing::Values(
        DragCase{"OnToTheNextPage", kAdjacent, kLinear, 2, -220, false, 3, "p2 p3 p4", true},
        DragCase{"BackToThePreviousPage", kAdjacent, kLinear, 2, 220, false, 1, "p0 p1 p2", true},
        DragCase{"TooShortAndHeld", kAdjacent, kLinear, 2, -120, true, 2, "p1 p2 p3", false},
        DragCase{"FirstPageBouncesBack", kAdjacent, kLinear, 0, 150, false, 0, "p0 p1", false},
        DragCase{"FirstPageOnToTheNext", kAdjacent, kLinear, 0, -220, false, 1, "p0 p1 p2", true},
        DragCase{"LastPageBouncesBack", kAdjacent, kLinear, 4, -150, false, 4, "p3 p4", false},
        DragCase{"CircularBackPastTheFirst", kAdjacent, kCircular, 0, 220, false, 4, "p3 p4 p0",
                 true},
        DragCase{"CircularOnPastTheLast", kAdjacent, kCircular, 4, -220, false, 0, "p4 p0 p1",
                 true},
        DragCase{"AllPagesByQuotient", kAll, kLinear, 0, -220, false, 1, "p0 p1 p2 p3 p4", true},
        DragCase{"AllPagesBackByQuotient", kAll, kLinear, 3, 220, false, 2, "p0 p1 p2 p3 p4",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagingTest, ScrollingDisabledIgnoresDrags) {
    auto o = options();
    o->scrolls = false;
    showPaging(5, o);
    drag(-220);
    settle();
    EXPECT_EQ(paging->currentPage(), 0);
    // Not even the start of a scroll is reported.
    EXPECT_TRUE(events().empty());
}

// ---- Reload and open points ----

TEST_F(PagingTest, AReloadDropsItsPagesButKeepsAChildTheScreenAddedItself) {
    auto o = options();
    o->page = 1;
    showPaging(5, o);
    auto own = controller("own");
    // A child the screen adds in the usual UIKit order: add the child, add its view, then tell it
    // that it has moved. It lies in the controller's own view and not in the scroll view, and the
    // reload must leave it alone.
    paging->addChildViewController(own);
    paging->view()->addSubview(own->view());
    own->didMoveToParentViewController(paging);
    // Held before the reload, which makes a new controller for page 1, so that the old one can be
    // compared and seen to have lost its parent.
    const Ref<UIViewController> oldCurrent = page(1);
    // Makes the current page (2) differ from the default page (1). Otherwise the row checked at
    // the end could not tell which of them the rebuild used: around 1 it would be p0 p1 p2.
    paging->moveToPage(2, false);
    // Forgets the requests of the first load, so the size checked below counts just the pages
    // asked for by this reload: 0 to 3.
    asked.clear();
    pageCount = 4;
    paging->reloadData();
    // Back on the default page, with controllers asked anew.
    EXPECT_EQ(paging->currentPage(), 1);
    EXPECT_NE(paging->currentViewController(), oldCurrent);
    EXPECT_EQ(oldCurrent->parentViewController(), nullptr);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(own->parentViewController(), paging);
    EXPECT_EQ(own->view()->superview(), paging->view());
    // The pages are rebuilt around the page that was current before the
    // reload (2), and only then is the default page made current.
    EXPECT_EQ(childNames(), (std::vector<std::string>{"own", "p1", "p2", "p3"}));
}

TEST_F(PagingTest, CleanupForgetsThePagesAndTakesTheScrollViewAway) {
    showPaging(3);
    // Keeps the controller alive past cleanup, which empties the list of controllers, so that its
    // parent can still be checked.
    const Ref<UIViewController> first = page(0);
    paging->cleanup();
    EXPECT_TRUE(paging->controllers().empty());
    EXPECT_TRUE(paging->visibleControllers().empty());
    EXPECT_EQ(paging->currentViewController(), nullptr);
    EXPECT_EQ(first->parentViewController(), nullptr);
    // The scroll view can still be reached after cleanup; it has just been taken out of the view.
    EXPECT_EQ(paging->scrollView()->superview(), nullptr);
}

TEST_F(PagingTest, APageWithoutAControllerIsLeftOutAndCannotBecomeCurrent) {
    missing[3] = true;
    auto o = options();
    o->page = 2;
    showPaging(5, o);
    // Page 3 leaves no gap in the row: p2 is simply the last page loaded.
    EXPECT_EQ(rowText(), "p1 p2");
    paging->moveToPage(3, false);
    EXPECT_EQ(paging->currentPage(), 2);
    EXPECT_TRUE(events().empty());
    // The block is asked again for it, as long as it gives none.
    paging->moveToPage(3, false);
    // Once during the reload and once for each of the two refused moves. Pages that have a
    // controller are not asked for again when they are loaded.
    EXPECT_EQ(asked[3], 3);
    // The refused moves leave nothing behind that blocks a later move to a page with a controller.
    paging->moveToPage(1, false);
    EXPECT_EQ(paging->currentPage(), 1);
}

}  // namespace
}  // namespace pagingtest
