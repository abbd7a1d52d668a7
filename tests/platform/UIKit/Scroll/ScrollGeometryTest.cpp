// Moving a scroll view from code: animated offsets frame by frame,
// scrollRectToVisible, and the insets the safe area adds.
#include "ScrollTestSupport.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"

using namespace scrolltest;

namespace {

class ScrollGeometry : public ScrollTest {};

TEST_F(ScrollGeometry, AnimatedOffsetScrollsEachFrameThenReportsTheEnd) {
    // Taken before the animation is asked for, so the frame times below are measured from the call
    // itself.
    const double start = nowSeconds();
    scroll->setContentOffset(CGPointMake(0, 300), true);
    EXPECT_EQ(scroll->contentOffset(), CGPointZero) << "nothing moves before the first frame";
    settle();
    ASSERT_FALSE(delegate->scrolledTo.empty());
    EXPECT_EQ(delegate->scrolledTo.back(), CGPointMake(0, 300));
    // The first step comes one frame after the call, at 1/60 s, the second at 2/60 s and so on: no
    // frame is skipped and none scrolls twice.
    for (size_t i = 0; i < delegate->scrollTimes.size(); ++i)
        EXPECT_NEAR(delegate->scrollTimes[i] - start, (i + 1) / 60.0, 1e-3) << i;
    EXPECT_NEAR(delegate->scrollTimes.back() - start, UIScrollView::kScrollAnimationDuration, 1e-3);
    // Strictly growing offsets mean that the animation neither pauses, overshoots nor turns back
    // on its way to 300.
    for (size_t i = 1; i < delegate->scrolledTo.size(); ++i)
        EXPECT_GT(delegate->scrolledTo[i].y, delegate->scrolledTo[i - 1].y) << i;
    EXPECT_EQ(delegate->folded(), (Strings{"didScroll", "didEndScrollingAnimation"}));
}

TEST_F(ScrollGeometry, AnimatingToWhereItIsCallsNothing) {
    scroll->setContentOffset(CGPointMake(0, 300), true);
    settle();
    // Drops what the first, real animation logged, so the log shows only the second call.
    delegate->clear();
    scroll->setContentOffset(CGPointMake(0, 300), true);
    settle();
    // Even the end callback stays away, so code that waits for didEndScrollingAnimation must not
    // count on it when the offset is already there.
    EXPECT_EQ(delegate->log, Strings{});
}

TEST_F(ScrollGeometry, APlainOffsetStopsAnAnimationWithoutItsEnd) {
    scroll->setContentOffset(CGPointMake(0, 300), true);
    // Long enough for about six frames, so the plain offset below arrives in the middle of the
    // animation.
    platform::testing::advance(0.1);
    scroll->setContentOffset(CGPointMake(0, 50));
    // Cleared after the plain offset is set, so anything logged from here on could only come from
    // the animation still running or reporting its end.
    delegate->clear();
    settle();
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 50));
    EXPECT_EQ(delegate->log, Strings{});
}

// At offset (0, 100) the view shows x 0 to 200 and y 100 to 300. A rect below is brought in by its
// bottom edge: 400 + 50 - 200 = 250. One to the right works alike: 300 + 50 - 200 = 150. One above
// is brought in by its top edge. The result is then kept inside 0 to 800, which turns 950 + 100 -
// 200 = 850 into 800 and an x of -40 into 0.
TEST_F(ScrollGeometry, ScrollRectToVisibleMovesTheLeast) {
    struct Case {
        const char* name;
        CGRect rect;
        CGPoint offset;
    } cases[] = {
        {"already visible", CGRectMake(10, 150, 50, 50), {0, 100}},
        {"below", CGRectMake(0, 400, 50, 50), {0, 250}},
        {"above", CGRectMake(0, 20, 50, 50), {0, 20}},
        {"taller than the view: its top", CGRectMake(0, 500, 50, 300), {0, 500}},
        {"past the content: clamped", CGRectMake(0, 950, 50, 100), {0, 800}},
        {"to the right", CGRectMake(300, 150, 50, 50), {150, 100}},
        {"below and left", CGRectMake(-40, 600, 50, 50), {0, 450}},
    };
    for (const auto& c : cases) {
        // Every case starts from the same place, since the least move depends on what is visible
        // before it.
        scroll->setContentOffset(CGPointMake(0, 100));
        scroll->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(scroll->contentOffset(), c.offset) << c.name;
    }
}

TEST_F(ScrollGeometry, ScrollRectToVisibleAnimatedEndsLikeAnyScrollAnimation) {
    scroll->scrollRectToVisible(CGRectMake(0, 400, 50, 50), true);
    settle();
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 250));
    EXPECT_EQ(delegate->folded(), (Strings{"didScroll", "didEndScrollingAnimation"}));
}

// Plays the part of the controller that owns a screen's view. A bare responder is enough, as the
// test only hands it to setOwningController.
class OwnerStandIn : public UIResponder {
    PF_CLASS(OwnerStandIn, UIResponder)
};

TEST_F(ScrollGeometry, AdjustedContentInsetAddsTheSafeAreaByBehaviour) {
    using B = UIScrollViewContentInsetAdjustmentBehavior;
    platform::testing::setScreen(platform::Screen375x812);  // safe area 44 top, 34 bottom
    // The fixture's window is 320 by 480 and was made before the screen changed, so the cases get
    // a window of their own.
    auto w = alloc<UIWindow>();
    w->init();
    w->makeKeyAndVisible();
    auto owner = alloc<OwnerStandIn>();
    // The content inset is 10 at the top and 5 at the bottom, so a case that adds the safe area
    // expects 10 + 44 = 54 and 5 + 34 = 39, and one that does not keeps 10 and 5. The content
    // height, 2000 or 100 against a view of 812, decides whether the vertical axis scrolls.
    struct Case {
        const char* name;
        B behavior;
        CGSize content;
        bool screenRoot;
        UIEdgeInsets adjusted;
    } cases[] = {
        {"never", B::Never, {375, 2000}, true, {10, 0, 5, 0}},
        {"always", B::Always, {375, 100}, false, {54, 0, 39, 0}},
        {"scrollable axes, scrolls vertically",
         B::ScrollableAxes,
         {375, 2000},
         false,
         {54, 0, 39, 0}},
        {"scrollable axes, fits", B::ScrollableAxes, {375, 100}, false, {10, 0, 5, 0}},
        {"automatic, a screen's own", B::Automatic, {375, 100}, true, {54, 0, 39, 0}},
        {"automatic, inside a screen", B::Automatic, {375, 2000}, false, {10, 0, 5, 0}},
    };
    for (const auto& c : cases) {
        // A new view for each case, so no owner or behaviour carries over from the one before.
        auto s = alloc<UIScrollView>();
        // Covers the whole screen, so both the top and the bottom safe area overlap it in full.
        s->initWithFrame(CGRectMake(0, 0, 375, 812));
        s->setContentInset(UIEdgeInsetsMake(10, 0, 5, 0));
        s->setContentSize(c.content);
        s->setContentInsetAdjustmentBehavior(c.behavior);
        if (c.screenRoot) platform::detail::setOwningController(*s, owner);
        w->addSubview(s);
        EXPECT_EQ(s->adjustedContentInset(), c.adjusted) << c.name;
        // The lowest offset is the inset negated: a top inset of 54 lets the content rest at y
        // -54, with its start just below the safe area.
        EXPECT_EQ(s->minimumContentOffset(), CGPointMake(-c.adjusted.left, -c.adjusted.top))
            << c.name;
        s->removeFromSuperview();
    }
}

TEST_F(ScrollGeometry, InsetsWidenTheRangeADragRestsIn) {
    // Keeps the safe area out of the sums, so the limits below come from the content inset alone.
    scroll->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior::Never);
    scroll->setContentInset(UIEdgeInsetsMake(30, 0, 40, 0));
    EXPECT_EQ(scroll->minimumContentOffset(), CGPointMake(0, -30));
    // Content less view is 1000 - 200 = 800 on both axes, and the bottom inset adds 40 to y.
    EXPECT_EQ(scroll->maximumContentOffset(), CGPointMake(800, 840));
    scroll->setContentOffset(CGPointMake(0, -30));
    // A fling back towards the start rests at the inset, not at zero.
    drag(CGPointMake(100, 100), 0, 20, 5);
    settle();
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, -30));
}

}  // namespace
