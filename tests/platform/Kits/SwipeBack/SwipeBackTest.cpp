// The full-screen swipe back: a rightward drag anywhere pops the top
// controller with the slide following the finger, finishing past half the
// width or on a quick flick and snapping back otherwise; the navigation bar
// hides and shows with each controller's wish through finish and cancel;
// and the drags that must not pop.
#include "Kits/SwipeBack/SwipeBack.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

using vctest::Events;
using vctest::LoggingController;

class SwipeBackTest : public vctest::ControllersTest {
  public:
    // A (bar shown) with B (bar hidden) pushed over it, swipe back on.
    void SetUp() override {
        a = controller("A");
        nav = navigation(a);
        kits::installSwipeBack(nav);
        show(nav);
        b = controller("B");
        kits::setPrefersNavigationBarHidden(*b, true);
        nav->pushViewController(b, true);
        settle();
        log->clear();
    }
    std::vector<std::string> stack() const {
        std::vector<std::string> out;
        for (const auto& c : nav->viewControllers())
            out.push_back(vctest::LoggingNavigationDelegate::nameOf(c));
        return out;
    }
    CGFloat width() const { return nav->view()->bounds().size.width; }
    CGFloat shownX(const Ref<UIViewController>& c) const {
        return c->view()->layer()->presentationLayer()->frame().origin.x;
    }
    // Finger down at x = `from`, moved evenly to `to` over `seconds`, still
    // down.
    void dragTo(CGFloat from, CGFloat to, double seconds, CGFloat y = 400) {
        const int steps = 20;
        finger.touchDown(CGPointMake(from, y));
        for (int i = 1; i <= steps; ++i) {
            platform::testing::advance(seconds / steps);
            finger.touchMove(CGPointMake(from + (to - from) * i / steps, y));
        }
    }

    Ref<LoggingController> a, b;
    Ref<UINavigationController> nav;
};

TEST_F(SwipeBackTest, PushedControllerHidesTheBarItAsksToHide) {
    EXPECT_TRUE(nav->isNavigationBarHidden());
    nav->popViewControllerAnimated(true);
    settle();
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(SwipeBackTest, SwipeFinishesOrCancelsWithTheBarOfWhoeverEndsOnTop) {
    struct Row {
        const char* name;
        CGFloat to;      // share of the width the finger travels
        double seconds;  // for the whole drag
        std::vector<std::string> stack;
        Events afterRelease;
        bool barHidden;
    };
    const std::vector<Row> rows = {
        {"past half the width", 0.6, 1.0, {"A"}, {"B.didDisappear", "A.didAppear"}, false},
        {"a quick flick", 0.3, 0.1, {"A"}, {"B.didDisappear", "A.didAppear"}, false},
        {"short and slow",
         0.3,
         1.0,
         {"A", "B"},
         {"A.willDisappear", "A.didDisappear", "B.willAppear", "B.didAppear"},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Weak<UIViewController> weakB = b;
        // Far from the edge: the whole screen swipes.
        const CGFloat start = 120;
        dragTo(start, start + width() * row.to, row.seconds);
        EXPECT_EQ(events(), (Events{"B.willDisappear", "A.willAppear"}));
        EXPECT_FALSE(nav->isNavigationBarHidden()) << "A's bar comes with A";
        // The top follows the finger, less the distance the pan needs to
        // begin.
        EXPECT_NEAR(shownX(b), width() * row.to, 12);
        EXPECT_EQ(stack(), std::vector<std::string>{"A"});
        log->clear();

        finger.touchUp();
        settle(1);
        EXPECT_EQ(events(), row.afterRelease);
        EXPECT_EQ(stack(), row.stack);
        EXPECT_EQ(nav->isNavigationBarHidden(), row.barHidden);
        if (row.stack.size() == 1) {
            b = nullptr;
            EXPECT_TRUE(weakB.expired()) << "the popped controller is released";
        } else {
            EXPECT_NEAR(shownX(b), 0, 0.01);
            EXPECT_EQ(nav->shownViewController(), b);
        }
    }
}

TEST_F(SwipeBackTest, DragsThatDoNotPop) {
    struct Row {
        const char* name;
        std::function<void(SwipeBackTest&)> prepare;
        CGFloat from, to;
        std::vector<std::string> stack;
    };
    const std::vector<Row> rows = {
        {"leftwards", nullptr, 300, 40, {"A", "B"}},
        {"on a controller that disables it",
         [](SwipeBackTest& t) { kits::setInteractivePopDisabled(*t.b, true); },
         100,
         350,
         {"A", "B"}},
        {"at the root",
         [](SwipeBackTest& t) {
             t.nav->popViewControllerAnimated(false);
             t.settle();
         },
         100,
         350,
         {"A"}},
        {"while a push slides in",
         [](SwipeBackTest& t) {
             t.nav->pushViewController(t.controller("C"), true);
             platform::testing::advance(0);
             ASSERT_TRUE(t.nav->isInTransition());
         },
         100,
         350,
         {"A", "B", "C"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (row.prepare) row.prepare(*this);
        // Quick enough that the push above is still running when it ends.
        dragTo(row.from, row.to, 0.1);
        finger.touchUp();
        settle(1);
        EXPECT_EQ(stack(), row.stack);
        EXPECT_EQ(nav->shownViewController(), nav->topViewController());
    }
}

TEST_F(SwipeBackTest, ReplacesTheEdgePanAndInstallsOnce) {
    EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());
    const auto pan = kits::swipeBackGestureRecognizer(*nav);
    ASSERT_TRUE(pan);
    EXPECT_EQ(kits::installSwipeBack(nav), pan);
    const auto& recognizers = nav->view()->gestureRecognizers();
    EXPECT_EQ(std::count(recognizers.begin(), recognizers.end(), pan), 1);
}

}  // namespace
