// Page controls: taps on either half step one page (and nothing past the
// ends), the page is clamped, a single page can hide the control, touches
// can be turned off, and the dots are drawn where the device puts them.
#include "ControlsTestSupport.h"
#include "UIKit/UIPageControl.h"

using namespace controlstest;

// Drives a page control by taps and by code, and reads the outcome from its current page, the log
// of events it sent and the pixels of its picture. The fixture's control has five pages and a
// fixed place in the window, which the tap points depend on because they are window coordinates.
// Events reach the log only after a test calls listen on a control. The drawing test builds its
// own control at the origin so that its probes are plain view coordinates.
class PageControlTest : public ControlsTest {
  protected:
    // Halves: x 0–80 and 80–160 of the control, 100–180 and 180–260 in the
    // window.
    Ref<UIPageControl> control = makeControl(5);

    // Each call adds one more control at the same frame, in front of those already there, so a
    // test that calls it repeatedly removes its control after each case.
    Ref<UIPageControl> makeControl(int64_t pages) {
        auto c = addView<UIPageControl>(CGRectMake(100, 200, 160, 37));
        c->setNumberOfPages(pages);
        return c;
    }
};

TEST_F(PageControlTest, TapsOnEitherHalfStepOnePage) {
    struct Case {
        const char* name;
        int64_t start;
        CGFloat x;
        int64_t expected;
        Strings events;
    };
    // The x values 170 and 190 lie ten points either side of the middle at 180; 101 and 259 lie
    // one point inside the outer edges. At the ends the touch is still reported, but with no
    // "value", since the page did not change.
    const Case cases[] = {
        {"middle, left half", 2, 120, 1, {"down", "value", "upIn"}},
        {"middle, right half", 2, 240, 3, {"down", "value", "upIn"}},
        {"first, right half", 0, 190, 1, {"down", "value", "upIn"}},
        {"last, left half", 4, 170, 3, {"down", "value", "upIn"}},
        {"first, left half", 0, 101, 0, {"down", "upIn"}},
        {"last, right half", 4, 259, 4, {"down", "upIn"}},
    };
    // Called once, outside the loop: every call adds new targets, so a second one would log each
    // event twice.
    listen(control);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->setCurrentPage(c.start);
        // Cleared after the starting page is set, so the log holds the tap's events alone.
        log.clear();
        finger.tap(CGPointMake(c.x, 218));
        EXPECT_EQ(control->currentPage(), c.expected);
        EXPECT_EQ(log, c.events);
        platform::testing::advance(1);
    }
}

TEST_F(PageControlTest, CodeSetsThePageWithinRangeAndSendsNothing) {
    struct Case {
        const char* name;
        int64_t pages;
        int64_t set;
        int64_t expected;
    };
    const Case cases[] = {
        {"in range", 5, 3, 3}, {"past the end", 3, 10, 2}, {"negative", 3, -1, 0},
        {"no pages", 0, 2, 0}, {"one page", 1, 1, 0},
    };
    listen(control);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count goes in before the page, because the page is clamped against it: 10 with three
        // pages becomes 2, the last index.
        control->setNumberOfPages(c.pages);
        control->setCurrentPage(c.set);
        EXPECT_EQ(control->currentPage(), c.expected);
    }
    // Fewer pages pull the current page back to the last one.
    control->setNumberOfPages(6);
    control->setCurrentPage(5);
    control->setNumberOfPages(2);
    EXPECT_EQ(control->currentPage(), 1);
    control->setNumberOfPages(-3);
    EXPECT_EQ(control->numberOfPages(), 0);
    EXPECT_EQ(control->currentPage(), 0);
    // The log is not cleared anywhere in this test, so this covers every change above, including
    // the page pulled back from 5 to 1.
    EXPECT_EQ(log, Strings{});
}

TEST_F(PageControlTest, TurnedOffOrHiddenForOnePageItTakesNoTaps) {
    struct Case {
        const char* name;
        int64_t pages;
        bool hidesForSinglePage;
        bool interaction;
        bool takesTaps;
    };
    const Case cases[] = {
        {"interaction off", 5, false, false, false},
        {"one page, hidden", 1, true, true, false},
        {"no pages, hidden", 0, true, true, false},
        {"one page, shown", 1, false, true, true},
        {"two pages, hides for one", 2, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the window beneath the control, so a tap the control refuses has another control
        // to land on.
        auto behind = addView<UIControl>(CGRectMake(0, 0, 320, 480));
        auto pc = makeControl(c.pages);
        pc->setHidesForSinglePage(c.hidesForSinglePage);
        pc->setUserInteractionEnabled(c.interaction);
        // Needed in each case because the control is new; the one behind is not listened to, so a
        // logged event can only come from `pc`.
        listen(pc);
        log.clear();
        const CGPoint point = CGPointMake(240, 218);
        EXPECT_EQ(window->hitTest(point, nullptr) == pc, c.takesTaps);
        finger.tap(point);
        EXPECT_EQ(!log.empty(), c.takesTaps) << ::testing::PrintToString(log);
        // The point is in the right half, so a tap that is taken steps from 0 to 1 if there is a
        // second page. A single shown page takes the tap and stays at 0.
        EXPECT_EQ(pc->currentPage(), c.pages > 1 && c.takesTaps ? 1 : 0);
        pc->removeFromSuperview();
        behind->removeFromSuperview();
        platform::testing::advance(1);
    }
}

TEST_F(PageControlTest, SizeForPagesIsSevenPointDotsNinePointsApart) {
    struct Case {
        int64_t pages;
        CGSize size;
    };
    // The width is 7n + 9(n − 1): five pages give 35 + 36 = 71. No pages give 0, not −9.
    const Case cases[] = {
        {0, {0, 37}}, {1, {7, 37}}, {2, {23, 37}}, {3, {39, 37}}, {5, {71, 37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        EXPECT_EQ(UIPageControl::sizeForNumberOfPages(c.pages), c.size);
        control->setNumberOfPages(c.pages);
        EXPECT_EQ(control->intrinsicContentSize(), c.size);
        EXPECT_EQ(control->sizeThatFits(CGSizeMake(320, 100)), c.size);
    }
}

// The picture a person checks: three dots centred in the control, the
// current one in its own colour.
TEST_F(PageControlTest, DrawsCentredDotsWithTheCurrentOneHighlighted) {
    auto pc = addView<UIPageControl>(CGRectMake(0, 0, 100, 37));
    pc->setBackgroundColor(UIColor::blackColor());
    pc->setNumberOfPages(3);
    pc->setCurrentPage(1);
    auto defaults = picture(pc, "page-control-default.png");
    ASSERT_TRUE(defaults);
    // The row is 39 points wide from x = 30.5; dots centred 16 points apart.
    EXPECT_TRUE(near(at(defaults, 50, 18.5), kWhite, 2)) << at(defaults, 50, 18.5);
    // The first dot's centre: 30.5 plus half of 7. On the black background a dot that is not
    // current must be visible yet below half brightness.
    const RGBA faint = at(defaults, 34, 18.5);
    EXPECT_GT(faint.r, 20) << faint;
    EXPECT_LT(faint.r, 128) << faint;

    pc->setPageIndicatorTintColor(UIColor::redColor());
    pc->setCurrentPageIndicatorTintColor(UIColor::blueColor());
    auto coloured = picture(pc, "page-control.png");
    struct Probe {
        CGFloat x, y;
        RGBA colour;
    };
    // The dots are centred at 34, 50 and 66 and reach from y 15 to 22. The black probes fall in
    // the gaps at 42 and 58, beyond the row's ends at 25 and 75, and above and below the middle
    // dot.
    const Probe probes[] = {
        {34, 18.5, kRed},   {50, 18.5, kBlue},  {66, 18.5, kRed},
        {42, 18.5, kBlack}, {58, 18.5, kBlack}, {25, 18.5, kBlack},
        {75, 18.5, kBlack}, {50, 13, kBlack},   {50, 24, kBlack},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(at(coloured, p.x, p.y), p.colour, 2))
            << p.x << "," << p.y << ": " << at(coloured, p.x, p.y);

    pc->setCurrentPage(2);
    auto moved = picture(pc, "page-control-last.png");
    EXPECT_TRUE(near(at(moved, 50, 18.5), kRed, 2));
    EXPECT_TRUE(near(at(moved, 66, 18.5), kBlue, 2));

    pc->setNumberOfPages(1);
    pc->setHidesForSinglePage(true);
    auto hidden = picture(pc, "page-control-single-hidden.png");
    // A lone dot would be centred at 50, so black at this point shows that it is not drawn.
    EXPECT_TRUE(near(at(hidden, 50, 18.5), kBlack, 2)) << at(hidden, 50, 18.5);
}
