// Recognisers driven by injected touches on the virtual clock: taps and
// double taps with a failure requirement, long press timing, pan
// translation and velocity, and the arbitration between recognisers.
#include "TouchTestSupport.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"

using namespace touchtest;
using Strings = std::vector<std::string>;

namespace {

class GestureTest : public TouchTest {
  protected:
    // Sits at the window's corner, so window and box coordinates are the same. Tests that care
    // about recogniser actions alone set its log to null.
    Ref<LoggingView> box = addView(window, CGRectMake(0, 0, 200, 200), "box");
};

// ---- Taps ----

struct TapCase {
    // Also becomes the suffix of the generated test name, so it must be unique and keep to
    // letters, digits and underscores.
    const char* name;
    bool requireDoubleToFail;
    std::vector<double> tapTimes;  // each tap's down-and-up, from the start
    Strings actions;
    std::vector<double> singleTimes;  // when the single tap's actions ran
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise a failure
// would show the struct as raw bytes.
void PrintTo(const TapCase& c, std::ostream* os) {
    *os << c.name;
}

class SingleVersusDoubleTap : public GestureTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(SingleVersusDoubleTap, OnTheClock) {
    const TapCase& c = GetParam();
    box->log = nullptr;
    auto single = attach<UITapGestureRecognizer>(box, "single");
    auto dbl = attach<UITapGestureRecognizer>(box, "double");
    dbl->setNumberOfTapsRequired(2);
    if (c.requireDoubleToFail) single->requireGestureRecognizerToFail(dbl);

    const double start = nowSeconds();
    for (double t : c.tapTimes) {
        // Moves to a time counted from start instead of by a fixed gap, so clock time spent inside
        // a tap would not add up.
        platform::testing::advance(start + t - nowSeconds());
        finger.tap(CGPointMake(50, 50));
    }
    // Lets pending waits run out, such as a single tap held until the double tap has failed.
    platform::testing::advance(2);

    EXPECT_EQ(*log, c.actions);
    std::vector<double> times;
    for (double t : actionTimes("single")) times.push_back(t - start);
    // Stops here on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(times.size(), c.singleTimes.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.singleTimes[i], 1e-6);
    // Both are ready for the next gesture.
    EXPECT_EQ(single->state(), UIGestureRecognizerState::Possible);
    EXPECT_EQ(dbl->state(), UIGestureRecognizerState::Possible);
}

// The double tap waits 0.3 s for its second tap. With taps at 0 and 0.5 that wait is over at 0.3,
// so the first single fires then; the second tap starts a new wait that ends at 0.8. A second tap
// at 0.2 comes in time and goes to the double tap, and the single never fires.
INSTANTIATE_TEST_SUITE_P(
    Taps, SingleVersusDoubleTap,
    ::testing::Values(
        // The single tap waits until the double tap's window has closed.
        TapCase{"single_waits", true, {0}, {"single:ended"}, {0.3}},
        TapCase{"double_wins", true, {0, 0.2}, {"double:ended"}, {}},
        TapCase{"slow_taps_are_two_singles",
                true,
                {0, 0.5},
                {"single:ended", "single:ended"},
                {0.3, 0.8}},
        // Without the requirement the single tap fires at once and the
        // double tap never sees its second tap.
        TapCase{"no_requirement_single_at_once", false, {0}, {"single:ended"}, {0}},
        TapCase{"no_requirement_double_loses",
                false,
                {0, 0.2},
                {"single:ended", "single:ended"},
                {0, 0.2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, TapAllowsTenPointsOfMovement) {
    struct Case {
        CGFloat dx;
        bool taps;
    };
    box->log = nullptr;
    // The limit is inclusive: 10 pt still taps and 10.5 pt does not.
    for (const Case c : {Case{0, true}, Case{10, true}, Case{10.5, false}, Case{40, false}}) {
        log->clear();
        auto tap = attach<UITapGestureRecognizer>(box, "tap");
        finger.drag({CGPointMake(50, 50), CGPointMake(50 + c.dx, 50)}, 0.05);
        platform::testing::advance(1);
        EXPECT_EQ(*log, c.taps ? Strings{"tap:ended"} : Strings{}) << c.dx;
        // Each case attaches its own recogniser, so the old one has to go or it would take part in
        // the next case.
        box->removeGestureRecognizer(tap);
    }
}

// ---- Long press ----

TEST_F(GestureTest, LongPressBeginsAtHalfASecond) {
    auto press = attach<UILongPressGestureRecognizer>(box, "press");
    EXPECT_DOUBLE_EQ(press->minimumPressDuration(), 0.5);

    const double start = nowSeconds();
    finger.touchDown(CGPointMake(50, 50));
    // One millisecond short of the duration: the press is silent and the view still has its touch.
    platform::testing::advance(0.499);
    EXPECT_EQ(*log, Strings{"box.began"});
    platform::testing::advance(0.001);
    // The press takes the touch from the view, then acts.
    EXPECT_EQ(*log, (Strings{"box.began", "box.cancelled", "press:began"}));
    EXPECT_NEAR(actionTimes("press").front() - start, 0.5, 1e-6);
    EXPECT_EQ(press->state(), UIGestureRecognizerState::Began);

    // A move of 30 by 40 is 50 pt, far more than a waiting press allows. Once the press has begun,
    // movement is reported as a change and no longer fails it.
    finger.touchMove(CGPointMake(80, 90));
    finger.touchUp(CGPointMake(80, 90));
    EXPECT_EQ(*log, (Strings{"box.began", "box.cancelled", "press:began", "press:changed",
                             "press:ended"}));
    EXPECT_EQ(press->locationInView(box), CGPointMake(80, 90));
}

TEST_F(GestureTest, LongPressFailsWhenLiftedOrMovedEarly) {
    struct Case {
        const char* name;
        double duration;  // minimum press duration
        double hold;      // before lifting
        CGFloat move;     // moved at 0.1 s
        Strings actions;
    };
    // The hold counts from the touch down and includes the 0.1 s before the move: 0.1 + 0.7 = 0.8
    // s. Moving 9 pt keeps the press alive; 11 pt fails it, and holding on past 0.5 s no longer
    // helps. Holding for 0.8 s is enough for a 0.5 s press but too short for a 1 s one.
    const Case cases[] = {
        {"lifted_early", 0.5, 0.4, 0, {}},
        {"moved_too_far", 0.5, 0.8, 11, {}},
        {"small_move_allowed", 0.5, 0.8, 9, {"press:began", "press:ended"}},
        {"longer_duration", 1.0, 0.8, 0, {}},
        {"longer_duration_held", 1.0, 1.2, 0, {"press:began", "press:ended"}},
    };
    for (const auto& c : cases) {
        // A new view for each case, clear of the box, so that its recogniser leaves the window
        // with it at the end of the turn.
        auto quiet = addView(window, CGRectMake(0, 250, 100, 100), "quiet");
        quiet->log = nullptr;
        log->clear();
        auto press = attach<UILongPressGestureRecognizer>(quiet, "press");
        press->setMinimumPressDuration(c.duration);
        finger.touchDown(CGPointMake(50, 300));
        platform::testing::advance(0.1);
        if (c.move > 0) finger.touchMove(CGPointMake(50 + c.move, 300));
        platform::testing::advance(c.hold - 0.1);
        finger.touchUp();
        platform::testing::advance(1);
        EXPECT_EQ(*log, c.actions) << c.name;
        quiet->removeFromSuperview();
    }
}

// ---- Pan ----

class PanActions : public NSObject {
    PF_CLASS(PanActions, NSObject)
  public:
    Log log;
    Ref<UIView> in;
    // The casts cut fractions off toward zero to keep the log text short and exact; the points
    // used here are whole numbers.
    void moved(UIPanGestureRecognizer* pan) {
        const CGPoint t = pan->translationInView(in);
        log->push_back(std::string(stateName(pan->state())) + " " + std::to_string(int(t.x)) + "," +
                       std::to_string(int(t.y)));
    }
};

TEST_F(GestureTest, PanBeginsAfterTenPointsAndReportsTranslation) {
    auto target = alloc<PanActions>();
    target->log = log;
    target->in = box;
    auto pan = alloc<UIPanGestureRecognizer>();
    pan->initWithTarget(target, &PanActions::moved);
    box->addGestureRecognizer(pan);

    // The limit and the translation both count from the touch down at (20, 20). At x = 25 the
    // finger has gone 5 pt and the view still hears the move; at 31 it has gone 11, so the view is
    // cancelled and the pan begins with 11,0, not with zero. The last point gives 61 - 20 = 41 and
    // 35 - 20 = 15, which the lift repeats.
    finger.drag({CGPointMake(20, 20), CGPointMake(25, 20), CGPointMake(31, 20), CGPointMake(41, 25),
                 CGPointMake(61, 35)},
                0.016);

    EXPECT_EQ(*log, (Strings{"box.began", "box.moved", "box.cancelled", "began 11,0",
                             "changed 21,5", "changed 41,15", "ended 41,15"}));
}

TEST_F(GestureTest, PanSetTranslationMovesTheOrigin) {
    auto pan = attach<UIPanGestureRecognizer>(box, "pan");
    // A whole pan first, to show that the next one measures from its own touch down: (40, 30) then
    // gives (20, 10).
    finger.drag({CGPointMake(20, 20), CGPointMake(40, 20)}, 0.01);
    ASSERT_EQ(finger.currentTouch(), nullptr);

    finger.touchDown(CGPointMake(20, 20));
    finger.touchMove(CGPointMake(40, 30));
    EXPECT_EQ(pan->translationInView(box), CGPointMake(20, 10));
    // From here the translation counts from the finger's present point, (40, 30), so the move to
    // (45, 27) reads as (5, -3).
    pan->setTranslation(CGPointZero, box);
    EXPECT_EQ(pan->translationInView(box), CGPointZero);
    finger.touchMove(CGPointMake(45, 27));
    EXPECT_EQ(pan->translationInView(box), CGPointMake(5, -3));
    pan->setTranslation(CGPointMake(100, 0), nullptr);
    EXPECT_EQ(pan->translationInView(nullptr), CGPointMake(100, 0));
    finger.touchUp();
}

TEST_F(GestureTest, PanVelocityComesFromTheLastTenthOfASecond) {
    struct Case {
        const char* name;
        std::vector<CGPoint> path;
        double step;
        double pauseBeforeLift;
        CGPoint velocity;
    };
    // The steady path covers 10 pt in 0.01 s, which is 1000 pt/s. In "speeds_up" the last 0.1 s
    // runs from y = 74 to y = 114, so 40 pt give 400 pt/s.
    const Case cases[] = {
        // 10 pt every 10 ms.
        {"steady", {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}}, 0.01, 0, {1000, 0}},
        // A slow start no longer counts once 100 ms of fast samples follow.
        {"speeds_up",
         {{0, 0}, {0, 12}, {0, 14}, {0, 34}, {0, 54}, {0, 74}, {0, 94}, {0, 114}},
         0.05,
         0,
         {0, 400}},
        // A finger that stops before lifting throws nothing.
        {"stops", {{0, 0}, {20, 20}, {40, 40}}, 0.01, 0.2, {0, 0}},
    };
    for (const auto& c : cases) {
        auto pan = attach<UIPanGestureRecognizer>(box, "pan");
        std::vector<CGPoint> points;
        for (const CGPoint p : c.path) points.push_back(CGPointMake(p.x + 50, p.y + 50));
        finger.touchDown(points.front());
        // Driven step by step instead of with drag, because the velocity has to be read before the
        // lift.
        for (size_t i = 1; i < points.size(); ++i) {
            platform::testing::advance(c.step);
            finger.touchMove(points[i]);
        }
        platform::testing::advance(c.pauseBeforeLift);
        // Repeats the last point after the pause, so the newest sample shows a resting finger.
        // With no pause it adds neither distance nor time.
        finger.touchMove(points.back());
        const CGPoint v = pan->velocityInView(box);
        EXPECT_NEAR(v.x, c.velocity.x, 1e-6) << c.name;
        EXPECT_NEAR(v.y, c.velocity.y, 1e-6) << c.name;
        finger.touchUp();
        box->removeGestureRecognizer(pan);
    }
}

TEST_F(GestureTest, ShortDragFailsThePanAndLeavesTheViewItsTouch) {
    attach<UIPanGestureRecognizer>(box, "pan");
    finger.drag({CGPointMake(20, 20), CGPointMake(29, 20)}, 0.05);
    EXPECT_EQ(*log, (Strings{"box.began", "box.moved", "box.ended"}));
}

// ---- Arbitration ----

class Delegate : public NSObject, public UIGestureRecognizerDelegate {
    PF_CLASS(Delegate, NSObject)
  public:
    // When left empty, shouldReceiveTouch gives no answer at all; calling an empty std::function
    // would throw, hence the check there.
    std::function<bool(UITouch&)> receive;
    bool begin = true;
    bool simultaneous = false;
    std::optional<bool> gestureRecognizerShouldBegin(UIGestureRecognizer&) override {
        return begin;
    }
    std::optional<bool> shouldReceiveTouch(UIGestureRecognizer&, UITouch& touch) override {
        return receive ? std::optional<bool>(receive(touch)) : std::nullopt;
    }
    std::optional<bool> shouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer&, UIGestureRecognizer&) override {
        return simultaneous;
    }
};

TEST_F(GestureTest, InnerTapBeatsOuterTap) {
    struct Case {
        const char* name;
        CGPoint at;
        bool simultaneous;
        Strings actions;
    };
    // Points count from outer's corner, and 250 is added for the window. The inner view spans 40
    // to 90, so (60, 60) lies in both views and (150, 150) in outer alone.
    const Case cases[] = {
        {"inner", CGPointMake(60, 60), false, {"inner:ended"}},
        {"outer_only", CGPointMake(150, 150), false, {"outer:ended"}},
        {"both_when_allowed", CGPointMake(60, 60), true, {"inner:ended", "outer:ended"}},
    };
    for (const auto& c : cases) {
        auto outer = addView(window, CGRectMake(0, 250, 200, 200), "outer");
        outer->log = nullptr;
        auto inner = addView(outer, CGRectMake(40, 40, 50, 50), "inner");
        inner->log = nullptr;
        log->clear();
        auto outerTap = attach<UITapGestureRecognizer>(outer, "outer");
        attach<UITapGestureRecognizer>(inner, "inner");
        auto d = alloc<Delegate>();
        d->simultaneous = c.simultaneous;
        // The delegate is passed as a weak reference, so the local d has to live until the tap is
        // over. The inner tap has no delegate: one yes, from the outer side, is enough for both to
        // fire.
        outerTap->setDelegate(
            Weak<UIGestureRecognizerDelegate>(Ref<UIGestureRecognizerDelegate>(d)));

        finger.tap(CGPointMake(c.at.x, c.at.y + 250));
        platform::testing::advance(1);
        EXPECT_EQ(*log, c.actions) << c.name;
        outer->removeFromSuperview();
    }
}

TEST_F(GestureTest, ShouldReceiveTouchExcludesViews) {
    auto excluded = addView(box, CGRectMake(100, 100, 50, 50), "excluded");
    auto tap = attach<UITapGestureRecognizer>(box, "tap");
    auto d = alloc<Delegate>();
    Weak<UIView> weakExcluded = excluded;
    // Captures the view weakly, so the delegate does not keep it alive. touch.view() is the view
    // that was hit, here a child of the box that owns the recogniser.
    d->receive = [weakExcluded](UITouch& touch) { return touch.view() != weakExcluded.lock(); };
    tap->setDelegate(Ref<UIGestureRecognizerDelegate>(d));

    finger.tap(CGPointMake(110, 110));
    platform::testing::advance(1);
    // The excluded view keeps its touch whole.
    EXPECT_EQ(*log, (Strings{"excluded.began", "excluded.ended"}));

    log->clear();
    finger.tap(CGPointMake(10, 10));
    platform::testing::advance(1);
    EXPECT_EQ(*log, (Strings{"box.began", "box.cancelled", "tap:ended"}));
}

TEST_F(GestureTest, ShouldBeginNoFailsAndLeavesTheTouchToTheView) {
    auto tap = attach<UITapGestureRecognizer>(box, "tap");
    auto d = alloc<Delegate>();
    d->begin = false;
    tap->setDelegate(Ref<UIGestureRecognizerDelegate>(d));
    finger.tap(CGPointMake(10, 10));
    EXPECT_EQ(*log, (Strings{"box.began", "box.ended"}));
    EXPECT_EQ(tap->state(), UIGestureRecognizerState::Possible);
}

TEST_F(GestureTest, DisabledRecogniserHearsNothing) {
    auto tap = attach<UITapGestureRecognizer>(box, "tap");
    tap->setEnabled(false);
    finger.tap(CGPointMake(10, 10));
    EXPECT_EQ(*log, (Strings{"box.began", "box.ended"}));
}

TEST_F(GestureTest, LongPressWinsOverAPanThatWaitsForIt) {
    auto press = attach<UILongPressGestureRecognizer>(box, "press");
    auto pan = attach<UIPanGestureRecognizer>(box, "pan");
    pan->requireGestureRecognizerToFail(press);
    box->log = nullptr;

    // Moving early fails the press, so the pan (held back until then) goes.
    finger.drag({CGPointMake(20, 20), CGPointMake(40, 20), CGPointMake(60, 20)}, 0.05);
    // The first move, 20 pt, fails the press and starts the pan in the same step, so it logs
    // "began" and the second move "changed".
    EXPECT_EQ(*log, (Strings{"pan:began", "pan:changed", "pan:ended"}));

    log->clear();
    finger.touchDown(CGPointMake(20, 20));
    // Past the default 0.5 s, so the press has begun. The pan is still waiting for it to fail and
    // logs nothing, although the finger then moves 40 pt.
    platform::testing::advance(0.6);
    finger.touchMove(CGPointMake(60, 20));
    finger.touchUp();
    EXPECT_EQ(*log, (Strings{"press:began", "press:changed", "press:ended"}));
}

TEST_F(GestureTest, TargetsAreHeldWeakly) {
    // Created outside the inner braces so that it outlives its target, whose last strong reference
    // ends with them.
    auto tap = alloc<UITapGestureRecognizer>();
    {
        auto target = alloc<ActionLog>();
        target->log = log;
        target->name = "gone";
        tap->addTarget(target, &ActionLog::fired);
    }
    attach<UITapGestureRecognizer>(box, "kept");
    // Null drops every target, which leaves a recogniser with no action to run.
    box->gestureRecognizers().front()->removeTarget(nullptr);
    box->addGestureRecognizer(tap);
    finger.tap(CGPointMake(10, 10));
    // Recognising does not depend on a live target: the box still loses its touch, yet no action
    // is logged.
    EXPECT_EQ(*log, (Strings{"box.began", "box.cancelled"}));
}

}  // namespace
