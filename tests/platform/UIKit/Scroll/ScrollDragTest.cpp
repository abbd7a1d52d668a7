// Dragging a scroll view with injected touches on the virtual clock: the
// delegate sequence, where a release comes to rest, the delegate moving
// that target, rubber-banding past the edges, and a finger catching a
// moving view.
#include "ScrollTestSupport.h"

using namespace scrolltest;

namespace {

class ScrollDrag : public ScrollTest {};

TEST_F(ScrollDrag, DragReleaseDecelerateCallsTheDelegateInOrder) {
    // Up 100 points at 1000 pt/s.
    drag(CGPointMake(100, 150), 0, -20, 5);
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isTracking());
    settle();
    EXPECT_EQ(delegate->folded(),
              (Strings{"willBeginDragging dragging", "didScroll", "willEndDragging",
                       "didEndDragging(decelerate)", "willBeginDecelerating", "didScroll",
                       "didEndDecelerating"}));
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_NEAR(scroll->contentOffset().y, 600, 1e-6);
    // While dragging the content follows the finger exactly; then the
    // deceleration moves on towards the target frame by frame.
    ASSERT_FALSE(delegate->scrolledTo.empty());
    EXPECT_EQ(delegate->scrolledTo.front(), CGPointMake(0, 20));
    for (size_t i = 1; i < delegate->scrolledTo.size(); ++i)
        EXPECT_GT(delegate->scrolledTo[i].y, delegate->scrolledTo[i - 1].y) << i;
}

TEST_F(ScrollDrag, DecelerationStepsOncePerFrameOverItsDuration) {
    drag(CGPointMake(100, 150), 0, -20, 5);
    const double released = nowSeconds();
    delegate->clear();
    settle();
    ASSERT_FALSE(delegate->scrollTimes.empty());
    for (size_t i = 0; i < delegate->scrollTimes.size(); ++i)
        EXPECT_NEAR(delegate->scrollTimes[i] - released, (i + 1) / 60.0, 1e-3) << i;
    EXPECT_NEAR(delegate->scrollTimes.back() - released, UIScrollView::kDecelerationDuration, 1e-3);
}

struct ReleaseCase {
    const char* name;
    CGPoint start;
    bool paging;
    UIScrollViewDecelerationRate rate;
    CGFloat dx, dy;  // finger movement per 20 ms step
    int steps;
    double hold;  // still before lifting: no velocity left
    CGPoint rest;
    bool decelerates;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class ReleaseTarget : public ScrollDrag, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTarget, ComesToRestAt) {
    const ReleaseCase& c = GetParam();
    scroll->setContentOffset(c.start);
    scroll->setPagingEnabled(c.paging);
    scroll->setDecelerationRate(c.rate);
    delegate->clear();
    drag(CGPointMake(100, 100), c.dx, c.dy, c.steps, c.hold);
    settle();
    EXPECT_NEAR(scroll->contentOffset().x, c.rest.x, 1e-3);
    EXPECT_NEAR(scroll->contentOffset().y, c.rest.y, 1e-3);
    const std::string ended =
        std::string("didEndDragging(") + (c.decelerates ? "decelerate" : "stop") + ")";
    EXPECT_NE(std::find(delegate->log.begin(), delegate->log.end(), ended), delegate->log.end());
    EXPECT_FALSE(scroll->isDecelerating());
}

constexpr auto kNormal = UIScrollViewDecelerationRateNormal;
constexpr auto kFast = UIScrollViewDecelerationRateFast;

INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseTarget,
    ::testing::Values(
        // Free scrolling: offset + v × 0.5, kept inside 0…800.
        ReleaseCase{"flung up", {0, 0}, false, kNormal, 0, -20, 5, 0, {0, 600}, true},
        ReleaseCase{"flung past the end", {0, 0}, false, kNormal, 0, -20, 15, 0, {0, 800}, true},
        ReleaseCase{
            "flung back past the start", {0, 600}, false, kNormal, 0, 20, 5, 0, {0, 0}, true},
        ReleaseCase{"flung left", {0, 0}, false, kNormal, -20, 0, 5, 0, {600, 0}, true},
        ReleaseCase{"let go still", {0, 0}, false, kNormal, 0, -20, 5, 0.2, {0, 100}, false},
        // The fast rate carries 0.099/0.499 as far as the normal one.
        ReleaseCase{"fast rate",
                    {0, 0},
                    false,
                    kFast,
                    0,
                    -20,
                    5,
                    0,
                    {0, 100 + 1000 * 0.5 * 0.099 / 0.499},
                    true},
        // Paging (pages of 200): the sign of v picks the page; still, the nearer.
        ReleaseCase{"page flung on", {0, 0}, true, kNormal, 0, -20, 3, 0, {0, 200}, true},
        ReleaseCase{"page flung back", {0, 400}, true, kNormal, 0, 20, 3, 0, {0, 200}, true},
        ReleaseCase{"page let go short", {0, 0}, true, kNormal, 0, -20, 3, 0.2, {0, 0}, true},
        ReleaseCase{"page let go past half", {0, 0}, true, kNormal, 0, -20, 7, 0.2, {0, 200}, true},
        ReleaseCase{"page flung sideways", {200, 0}, true, kNormal, 20, 0, 3, 0, {0, 0}, true},
        ReleaseCase{"last page stays", {0, 800}, true, kNormal, 0, -20, 3, 0, {0, 800}, true}));

TEST_F(ScrollDrag, TheVelocityGivenIsAlongTheOffset) {
    drag(CGPointMake(100, 150), 0, -20, 5);
    ASSERT_TRUE(delegate->velocity && delegate->proposedTarget);
    EXPECT_NEAR(delegate->velocity->y, 1000, 1e-3);
    EXPECT_NEAR(delegate->velocity->x, 0, 1e-9);
    EXPECT_NEAR(delegate->proposedTarget->y, 600, 1e-3);
}

struct RetargetCase {
    const char* name;
    CGPoint answer;
    CGPoint rest;
    const char* ended;
};

void PrintTo(const RetargetCase& c, std::ostream* os) {
    *os << c.name;
}

class WillEndDraggingTarget : public ScrollDrag,
                              public ::testing::WithParamInterface<RetargetCase> {};

TEST_P(WillEndDraggingTarget, DelegateMovesTheRestingPlace) {
    const RetargetCase& c = GetParam();
    delegate->retarget = [&](CGPoint& target) { target = c.answer; };
    drag(CGPointMake(100, 150), 0, -20, 5);
    settle();
    EXPECT_NEAR(scroll->contentOffset().x, c.rest.x, 1e-6);
    EXPECT_NEAR(scroll->contentOffset().y, c.rest.y, 1e-6);
    EXPECT_NE(std::find(delegate->log.begin(), delegate->log.end(), std::string(c.ended)),
              delegate->log.end());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WillEndDraggingTarget,
    ::testing::Values(
        RetargetCase{"elsewhere", {0, 300}, {0, 300}, "didEndDragging(decelerate)"},
        RetargetCase{"where it is", {0, 100}, {0, 100}, "didEndDragging(stop)"},
        // Outside the content it would rest where no drag
        // could bring it back from.
        RetargetCase{"past the end", {0, 5000}, {0, 800}, "didEndDragging(decelerate)"},
        RetargetCase{"before the start", {-50, -50}, {0, 0}, "didEndDragging(decelerate)"}));

struct EdgeCase {
    const char* name;
    bool bounces;
    CGSize content;
    bool alwaysBounceVertical;
    CGPoint start;
    CGFloat dy;         // finger movement per step, 5 steps
    CGFloat held;       // offset y while the finger is still down
    bool drags = true;  // whether the scroll view takes the drag at all
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class Edges : public ScrollDrag, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(Edges, RubberBandWhileDraggingThenBackInRange) {
    const EdgeCase& c = GetParam();
    scroll->setBounces(c.bounces);
    scroll->setContentSize(c.content);
    scroll->setAlwaysBounceVertical(c.alwaysBounceVertical);
    scroll->setContentOffset(c.start);
    finger.touchDown(CGPointMake(100, 100));
    CGFloat y = 100;
    for (int i = 0; i < 5; ++i) {
        platform::testing::advance(kStep);
        finger.touchMove(CGPointMake(100, y += c.dy));
    }
    EXPECT_EQ(scroll->isDragging(), c.drags);
    EXPECT_NEAR(scroll->contentOffset().y, c.held, 1e-9);
    platform::testing::advance(0.2);
    finger.touchUp(CGPointMake(100, y));
    settle();
    // Back where content can rest.
    EXPECT_NEAR(scroll->contentOffset().y, c.start.y, 1e-9);
    EXPECT_FALSE(scroll->isDecelerating());
}

INSTANTIATE_TEST_SUITE_P(
    PastTheEdges, Edges,
    ::testing::Values(
        // 100 points past the edge show as 55.
        EdgeCase{"top", true, {1000, 1000}, false, {0, 0}, 20, -55},
        EdgeCase{"bottom", true, {1000, 1000}, false, {0, 800}, -20, 855},
        EdgeCase{"not bouncing", false, {1000, 1000}, false, {0, 0}, 20, 0},
        EdgeCase{"not bouncing at the bottom", false, {1000, 1000}, false, {0, 800}, -20, 800},
        // Content as tall as the view does not scroll that way: the drag
        // is left to whatever encloses the view...
        EdgeCase{"axis not scrollable", true, {1000, 200}, false, {0, 0}, 20, 0, false},
        // ...unless it is told to bounce anyway.
        EdgeCase{"always bounce vertical", true, {1000, 200}, true, {0, 0}, 20, -55}));

TEST_F(ScrollDrag, TheBounceBackIsADeceleration) {
    scroll->setContentOffset(CGPointZero);
    delegate->clear();
    drag(CGPointMake(100, 100), 0, 20, 5, 0.2);
    settle();
    EXPECT_EQ(delegate->folded(),
              (Strings{"willBeginDragging dragging", "didScroll", "willEndDragging",
                       "didEndDragging(decelerate)", "willBeginDecelerating", "didScroll",
                       "didEndDecelerating"}));
    EXPECT_EQ(delegate->scrolledTo.back(), CGPointZero);
}

TEST_F(ScrollDrag, AFingerLandingOnADeceleratingViewStopsIt) {
    drag(CGPointMake(100, 150), 0, -20, 5);
    platform::testing::advance(0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    finger.touchDown(CGPointMake(100, 100));
    const CGPoint caught = scroll->contentOffset();
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_TRUE(scroll->isTracking());
    EXPECT_GT(caught.y, 100);
    EXPECT_LT(caught.y, 600);
    platform::testing::advance(1);
    EXPECT_EQ(scroll->contentOffset(), caught) << "held still under the finger";
    finger.touchUp(CGPointMake(100, 100));
    settle();
    EXPECT_EQ(scroll->contentOffset(), caught) << "in range: it stays where it was caught";
    EXPECT_FALSE(scroll->isTracking());
    // Caught, so it never finished decelerating.
    EXPECT_EQ(std::find(delegate->log.begin(), delegate->log.end(), "didEndDecelerating"),
              delegate->log.end());
}

TEST_F(ScrollDrag, ABounceCaughtAndLetGoStillReturnsInRange) {
    drag(CGPointMake(100, 100), 0, 20, 5, 0.2);
    platform::testing::advance(0.05);
    ASSERT_LT(scroll->contentOffset().y, 0);
    finger.tap(CGPointMake(100, 100));
    settle();
    EXPECT_EQ(scroll->contentOffset(), CGPointZero);
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollDrag, DirectionalLockKeepsADragOnItsMainAxis) {
    struct Case {
        bool lock;
        CGPoint rest;
    } cases[] = {{false, {100, 40}}, {true, {100, 0}}};
    for (const auto& c : cases) {
        scroll->setContentOffset(CGPointZero);
        scroll->setDirectionalLockEnabled(c.lock);
        // Mostly sideways, a little up; held still so it rests there.
        drag(CGPointMake(150, 150), -20, -8, 5, 0.2);
        settle();
        EXPECT_EQ(scroll->contentOffset(), c.rest) << "lock " << c.lock;
    }
}

}  // namespace
