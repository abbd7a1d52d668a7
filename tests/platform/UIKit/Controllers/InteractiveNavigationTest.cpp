// Push and pop through the navigation delegate's animator and interaction,
// the percent-driven interaction following the finger and its finish and
// cancel rows of the appearance table, the edge pan that pops with the
// default slide, and the controller the navigation controller calls
// visible while something is presented.
#include <cmath>
#include <functional>

#include "ControllersTestSupport.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIPercentDrivenInteractiveTransition.h"
#include "UIKit/UIScreenEdgePanGestureRecognizer.h"

namespace vctest {
namespace {

// Moves the "from" view off to the right and fades it while the "to" view
// waits underneath, in `seconds`, linearly; logs what it is asked.
class FadeAwayAnimator : public NSObject, public UIViewControllerAnimatedTransitioning {
    PF_CLASS(FadeAwayAnimator, NSObject)
  public:
    Log log;
    double seconds = 0.5;
    double transitionDuration(const Ref<UIViewControllerContextTransitioning>&) const override {
        return seconds;
    }
    // The linear curve is what lets the tests compare position and alpha directly with a
    // percentage: at 25 % the "from" view has moved a quarter of the container's width and its
    // alpha is 0.75. The same animation serves push and pop, so on a push the old view slides away
    // and uncovers the new one.
    void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) override {
        log->push_back(std::string("animator.start") +
                       (context->isInteractive() ? "(interactive)" : ""));
        auto container = context->containerView();
        auto from = context->viewForKey(UITransitionContextFromViewKey);
        auto to = context->viewForKey(UITransitionContextToViewKey);
        // Below, not above, or the "to" view would cover the one that is leaving.
        container->insertSubviewBelowSubview(to, from);
        const CGRect start = from->frame();
        const CGFloat w = container->bounds().size.width;
        // The animation block runs before this call returns and may capture locals by reference.
        // The completion runs later, so it holds its own copies of the context and the log.
        UIView::animateWithDuration(
            seconds, 0, UIViewAnimationOptionCurveLinear,
            [&] {
                from->setFrame(CGRectOffset(start, w, 0));
                from->setAlpha(0);
            },
            [context, l = log](bool) {
                // Logged before completeTransition(), so in the expected sequences this entry
                // stands ahead of the appearance callbacks that the completion sets off.
                l->push_back(context->transitionWasCancelled() ? "animator.cancelled"
                                                               : "animator.done");
                // The transition stays open until this call; passing false after a cancel is what
                // makes the navigation controller restore the old stack.
                context->completeTransition(!context->transitionWasCancelled());
            });
    }
    // Arrives after the appearance callbacks and didShow, as the last entry of each full sequence
    // below.
    void animationEnded(bool completed) override {
        log->push_back(completed ? "animator.ended(yes)" : "animator.ended(no)");
    }
};

class AnimatingDelegate : public LoggingNavigationDelegate {
    PF_CLASS(AnimatingDelegate, LoggingNavigationDelegate)
  public:
    Ref<FadeAwayAnimator> animator;
    Ref<UIPercentDrivenInteractiveTransition> interaction;
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForOperation(
        UINavigationController&, UINavigationControllerOperation operation,
        const Ref<UIViewController>& from, const Ref<UIViewController>& to) override {
        // The operation is logged as a number: 1 for a push and 2 for a pop in the expected
        // events.
        log->push_back("delegate.animatorFor(" + std::to_string(int(operation)) + "," +
                       nameOf(from) + "->" + nameOf(to) + ")");
        return animator;
    }
    Ref<UIViewControllerInteractiveTransitioning> interactionControllerForAnimationController(
        UINavigationController&, const Ref<UIViewControllerAnimatedTransitioning>&) override {
        // Left null, the animator simply plays through; once a test sets an interaction, the
        // transition waits for its percentage.
        return interaction;
    }
};

class InteractiveNavigationTest : public ControllersTest {
  public:
    // A and B pushed on a navigation controller in the window, with the
    // animating delegate; the log starts empty.
    void SetUp() override {
        // Tests that loop over rows call SetUp() again for each one, so it has to build everything
        // anew, including the window's root controller.
        nav = navigation(controller("A"));
        window->setRootViewController(nav);
        settle();
        b = controller("B");
        // Pushed without animation and before the delegate is set, so neither the animator nor the
        // delegate's log is involved.
        nav->pushViewController(b, false);
        settle();
        delegate = alloc<AnimatingDelegate>();
        delegate->log = log;
        delegate->animator = alloc<FadeAwayAnimator>();
        delegate->animator->log = log;
        nav->setDelegate(delegate);
        log->clear();
    }
    std::vector<std::string> stack() const {
        std::vector<std::string> out;
        // Names from the root to the top, so {"A", "B"} means that B is on top.
        for (const auto& c : nav->viewControllers())
            out.push_back(LoggingNavigationDelegate::nameOf(c));
        return out;
    }
    // Where B's view shows now (its presentation).
    CGFloat shownX() const { return b->view()->layer()->presentationLayer()->frame().origin.x; }
    double shownAlpha() const { return b->view()->layer()->presentationLayer()->opacity(); }
    // One main-queue turn, no time passing.
    void turn() { platform::testing::advance(0); }

    Ref<UINavigationController> nav;
    Ref<LoggingController> b;
    // Keeps the delegate alive for the whole test; the navigation controller is given a weak
    // reference.
    Ref<AnimatingDelegate> delegate;
};

TEST_F(InteractiveNavigationTest, DelegateAnimatorRunsPushAndPopInsteadOfTheSlide) {
    struct Row {
        const char* name;
        std::function<void(InteractiveNavigationTest&)> change;
        Events expected;
    };
    const std::vector<Row> rows = {
        {"pop",
         [](InteractiveNavigationTest& t) { t.nav->popViewControllerAnimated(true); },
         {"delegate.willShow(A)", "B.willDisappear", "A.willAppear", "delegate.animatorFor(2,B->A)",
          "animator.start", "animator.done", "B.didDisappear", "A.didAppear", "delegate.didShow(A)",
          "animator.ended(yes)"}},
        {"push",
         [](InteractiveNavigationTest& t) { t.nav->pushViewController(t.controller("C"), true); },
         {"C.viewDidLoad", "delegate.willShow(C)", "B.willDisappear", "C.willAppear",
          "delegate.animatorFor(1,B->C)", "animator.start", "animator.done", "B.didDisappear",
          "C.didAppear", "delegate.didShow(C)", "animator.ended(yes)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Runs in addition to the framework's own call, so the push row does not start from the
        // stack the pop row left.
        SetUp();
        row.change(*this);
        // The animator's 0.5 s, not the slide's 0.35 s, decides the end.
        settle(0.45);
        EXPECT_EQ(std::count(log->begin(), log->end(), "animator.done"), 0);
        // Brings the total to 0.55 s, just past the animator's 0.5 s.
        settle(0.1);
        EXPECT_EQ(events(), row.expected);
    }
}

TEST_F(InteractiveNavigationTest, PercentDrivenPopFollowsTheFingerThenFinishesOrCancels) {
    struct Row {
        const char* name;
        // The last percentage set before the finger lifts; the time left to play depends on it.
        double releaseAt;
        bool finish;
        Events afterRelease;
        std::vector<std::string> stack;
    };
    const std::vector<Row> rows = {
        {"finished",
         0.6,
         true,
         {"animator.done", "B.didDisappear", "A.didAppear", "delegate.didShow(A)",
          "animator.ended(yes)"},
         {"A"}},
        {"cancelled",
         0.3,
         false,
         {"animator.cancelled", "A.willDisappear", "A.didDisappear", "B.willAppear", "B.didAppear",
          "animator.ended(no)"},
         {"A", "B"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const CGFloat w = nav->view()->bounds().size.width;
        // Kept to measure the movement from, and to check after a cancel that the view came back
        // to the same place.
        const CGFloat startX = b->view()->frame().origin.x;
        delegate->interaction = alloc<UIPercentDrivenInteractiveTransition>();
        Weak<UIViewController> weakB = b;
        nav->popViewControllerAnimated(true);
        EXPECT_EQ(stack(), std::vector<std::string>{"A"}) << "the stack shrinks at once";
        // The pop changes the stack at once, but the transition and its callbacks start on the
        // next main-queue turn.
        turn();
        EXPECT_EQ(events(),
                  (Events{"delegate.willShow(A)", "B.willDisappear", "A.willAppear",
                          "delegate.animatorFor(2,B->A)", "animator.start(interactive)"}));
        log->clear();

        // The views follow the percentage, however much time passes.
        for (double p : {0.25, row.releaseAt}) {
            delegate->interaction->updateInteractiveTransition(p);
            // Two seconds is four times the animator's duration, so a transition still running on
            // the clock would have ended here.
            settle(2);
            EXPECT_NEAR(shownX(), startX + w * p, 0.5) << p;
            EXPECT_NEAR(shownAlpha(), 1 - p, 0.01) << p;
            EXPECT_NEAR(delegate->interaction->percentComplete(), p, 1e-9);
        }
        EXPECT_TRUE(events().empty()) << "nothing ends while the finger is down";

        if (row.finish)
            delegate->interaction->finishInteractiveTransition();
        else
            delegate->interaction->cancelInteractiveTransition();
        // The rest plays in the share of 0.5 s that is left.
        const double left = (row.finish ? 1 - row.releaseAt : row.releaseAt) * 0.5;
        // Finishing at 0.6 leaves 0.4 × 0.5 = 0.2 s, so nothing may end by 0.15 s and all must
        // have ended by 0.25 s. Cancelling at 0.3 plays back 0.3 × 0.5 = 0.15 s, checked at 0.10 s
        // and 0.20 s.
        settle(left - 0.05);
        EXPECT_TRUE(events().empty());
        settle(0.1);
        EXPECT_EQ(events(), row.afterRelease);
        // The stack has read {"A"} since the pop was called, so the cancelled row shows that B was
        // put back.
        EXPECT_EQ(stack(), row.stack);
        EXPECT_EQ(nav->shownViewController(), nav->topViewController());

        if (row.finish) {
            EXPECT_FALSE(b->view()->superview()) << "the popped view left the screen";
            // Gives up the fixture's reference, so the weak one shows whether the navigation
            // controller or the finished transition still holds B. The next SetUp() fills the
            // field again.
            b = nullptr;
            EXPECT_TRUE(weakB.expired()) << "the popped controller is released";
        } else {
            // Back in place, model and presentation alike, and on screen.
            EXPECT_NEAR(b->view()->frame().origin.x, startX, 0.01);
            EXPECT_NEAR(shownX(), startX, 0.01);
            EXPECT_NEAR(b->view()->alpha(), 1, 1e-9);
            EXPECT_TRUE(b->view()->window());
            EXPECT_FALSE(nav->viewControllers()[0]->view()->superview())
                << "the controller below left the screen again";
            // The bar had to move to A's item for the pop and return to B's on the cancel.
            EXPECT_EQ(nav->navigationBar()->topItem(), b->navigationItem());
            // And it pops normally afterwards.
            delegate->interaction = nullptr;
            // With no interaction set and no animation asked for, nothing has to be driven; this
            // shows that the cancelled transition left no state that blocks another pop.
            nav->popViewControllerAnimated(false);
            settle();
            EXPECT_EQ(stack(), std::vector<std::string>{"A"});
        }
    }
}

TEST_F(InteractiveNavigationTest, FinishOrCancelBeforeTheTransitionStartsStillApplies) {
    // A caller may decide on the same turn as the pop, before the
    // transition begins on the next one.
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finish" : "cancel");
        SetUp();
        delegate->interaction = alloc<UIPercentDrivenInteractiveTransition>();
        nav->popViewControllerAnimated(true);
        // There is no turn() after the pop, so the percentage and the decision both arrive before
        // the transition exists and must be remembered until it starts.
        delegate->interaction->updateInteractiveTransition(0.5);
        if (finish)
            delegate->interaction->finishInteractiveTransition();
        else
            delegate->interaction->cancelInteractiveTransition();
        // Long enough for the start and for all of the 0.5 s animator.
        settle(1);
        const std::vector<std::string> expected =
            finish ? std::vector<std::string>{"A"} : std::vector<std::string>{"A", "B"};
        EXPECT_EQ(stack(), expected);
        // A decision that got lost would leave the transition waiting for a finger for good.
        EXPECT_FALSE(nav->isInTransition());
    }
}

TEST_F(InteractiveNavigationTest, CancelledInteractivePushTakesThePushedControllerOffAgain) {
    delegate->interaction = alloc<UIPercentDrivenInteractiveTransition>();
    auto c = controller("C");
    Weak<UIViewController> weakC = c;
    nav->pushViewController(c, true);
    // From here the navigation controller and the transition hold C, which the weak reference
    // checks at the end.
    c = nullptr;
    turn();
    delegate->interaction->updateInteractiveTransition(0.4);
    // The animator's whole duration passes, yet the push stays at 40 % because no decision was
    // made.
    settle(0.5);
    log->clear();
    delegate->interaction->cancelInteractiveTransition();
    settle(1);
    // C had begun to appear, so it gets a full disappearance, and B, which had begun to leave,
    // appears again. No didShow is logged, since no new controller came to stay.
    EXPECT_EQ(events(), (Events{"animator.cancelled", "C.willDisappear", "C.didDisappear",
                                "B.willAppear", "B.didAppear", "animator.ended(no)"}));
    EXPECT_EQ(stack(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(nav->shownViewController(), b);
    EXPECT_TRUE(weakC.expired()) << "the controller whose push was cancelled is released";
}

TEST_F(InteractiveNavigationTest, CompletionSpeedScalesWhatIsLeftToPlay) {
    struct Row {
        double speed;
        // Half of the 0.5 s animator is 0.25 s, divided by the speed: 0.125 s at speed 2 and 0.5 s
        // at speed 0.5.
        double left;  // seconds the rest of the 0.5 s animator takes from 50 %
    };
    for (const Row row : {Row{1, 0.25}, Row{2, 0.125}, Row{0.5, 0.5}}) {
        SCOPED_TRACE(row.speed);
        SetUp();
        auto interaction = alloc<UIPercentDrivenInteractiveTransition>();
        interaction->setCompletionSpeed(row.speed);
        interaction->setCompletionSpeed(0);  // refused: nothing would ever play
        EXPECT_EQ(interaction->completionSpeed(), row.speed);
        delegate->interaction = interaction;
        nav->popViewControllerAnimated(true);
        turn();
        interaction->updateInteractiveTransition(0.5);
        interaction->finishInteractiveTransition();
        // Drops what the start of the pop logged, so the check below sees just what happens while
        // the rest plays.
        log->clear();
        // Stops 0.02 s before the expected end, and the next step goes 0.02 s past it; at speed 2
        // these are 0.105 s and 0.145 s.
        settle(row.left - 0.02);
        EXPECT_TRUE(events().empty());
        settle(0.04);
        EXPECT_EQ(stack(), std::vector<std::string>{"A"});
        // The stack already read {"A"} when the pop was called, so this is the check that shows
        // the transition has ended.
        EXPECT_FALSE(nav->isInTransition());
    }
}

class EdgePanTest : public InteractiveNavigationTest {
  public:
    // The base has to run first: it creates the navigation controller and sets the delegate that
    // is removed here. Being virtual, this version is also the one that the SetUp() calls inside
    // the row loops reach.
    void SetUp() override {
        InteractiveNavigationTest::SetUp();
        nav->setDelegate(Weak<UINavigationControllerDelegate>());  // the default slide
        log->clear();
    }
};

TEST_F(EdgePanTest, EdgePanPopsWithTheDefaultSlideOrSnapsBack) {
    ASSERT_TRUE(std::dynamic_pointer_cast<UIScreenEdgePanGestureRecognizer>(
        nav->interactivePopGestureRecognizer()));
    const CGFloat w = nav->view()->bounds().size.width;
    struct Row {
        const char* name;
        CGFloat startX;
        CGFloat endX;
        double seconds;  // for the whole drag
        std::vector<std::string> stack;
    };
    // Either distance or speed completes the pop. The second and third rows drag to the same
    // point, 0.3 of the width, but in 0.1 s and 1 s: ten times the speed pops and the slow drag
    // snaps back. The last row goes furthest of all, yet starts 60 points in, so the edge pan does
    // not take it.
    const std::vector<Row> rows = {
        {"past half the width", 4, w * 0.7, 1.0, {"A"}},
        {"a short flick", 4, w * 0.3, 0.1, {"A"}},
        {"short and slow", 4, w * 0.3, 1.0, {"A", "B"}},
        {"starting away from the edge", 60, w * 0.9, 1.0, {"A", "B"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Weak<UIViewController> weakB = b;
        const CGFloat y = 400;
        const int steps = 20;
        finger.touchDown(CGPointMake(row.startX, y));
        for (int i = 1; i <= steps; ++i) {
            // Time passes before each move, which gives the drag its speed: 20 steps of 0.05 s for
            // the slow rows and of 0.005 s for the flick.
            platform::testing::advance(row.seconds / steps);
            // Evenly spaced points; the last step, i = 20, lands exactly on endX.
            finger.touchMove(CGPointMake(row.startX + (row.endX - row.startX) * i / steps, y));
        }
        if (row.stack.size() == 1) {
            // The top view follows the finger (less the recognition distance).
            EXPECT_NEAR(shownX(), row.endX - row.startX, 12);
        }
        finger.touchUp();
        settle(1);
        EXPECT_EQ(stack(), row.stack);
        EXPECT_FALSE(nav->isInTransition());
        if (row.stack.size() == 1) {
            b = nullptr;
            EXPECT_TRUE(weakB.expired());
        } else {
            // Holds for the drag that snapped back and for the one that did not start the pop at
            // all.
            EXPECT_NEAR(shownX(), 0, 0.01);
        }
    }
}

TEST_F(EdgePanTest, EdgePanDoesNothingAtTheRootOrDuringATransition) {
    // Leaves the root alone on the stack, so there is nothing for the edge pan to pop.
    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_EQ(stack(), std::vector<std::string>{"A"});
    finger.drag({CGPointMake(4, 400), CGPointMake(200, 400), CGPointMake(300, 400)}, 0.05);
    settle();
    EXPECT_EQ(stack(), std::vector<std::string>{"A"});
    EXPECT_EQ(nav->shownViewController(), nav->topViewController());

    // A push still sliding in: the edge pan must not start a second one.
    nav->pushViewController(controller("C"), true);
    // The push has to have begun for the drag to meet a running transition; the ASSERT below makes
    // sure of that.
    turn();
    ASSERT_TRUE(nav->isInTransition());
    finger.drag({CGPointMake(4, 400), CGPointMake(200, 400), CGPointMake(300, 400)}, 0.01);
    settle();
    // The push completed undisturbed: the drag neither popped C nor changed what lies below it.
    EXPECT_EQ(stack(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(EdgePanTest, MidwayPopDrawsBothControllers) {
    // Without the pinned fonts the picture check is skipped rather than failed.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    // Two distinct colours make it plain in the picture which part belongs to which controller.
    nav->viewControllers()[0]->view()->setBackgroundColor(UIColor::colorWithRed(0.2, 0.45, 0.9, 1));
    b->view()->setBackgroundColor(UIColor::whiteColor());
    const CGFloat w = nav->view()->bounds().size.width;
    finger.touchDown(CGPointMake(2, 400));
    for (int i = 1; i <= 10; ++i) {
        platform::testing::advance(0.05);
        // Ten moves carry the finger w / 2 + 8 points from x = 2. The view trails by the
        // recognition distance, which the tolerance of 12 below allows for.
        finger.touchMove(CGPointMake(2 + i * (w / 2 + 8) / 10, 400));
    }
    settle(0.5);
    // Taken while the finger is still down, when the transition keeps both controllers' views on
    // screen.
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("interactive-pop-midway.png")));
    EXPECT_NEAR(shownX(), w / 2, 12);
    // Lets the transition end before the test does.
    finger.touchUp();
    settle();
}

TEST_F(InteractiveNavigationTest, VisibleControllerIsThePresentedOne) {
    // With nothing presented, the visible controller is the top of the stack.
    EXPECT_EQ(nav->visibleViewController(), b);
    auto modal = controller("M");
    b->presentViewController(modal, false);
    settle();
    EXPECT_EQ(nav->visibleViewController(), modal);
    auto over = controller("N");
    // Presented by the modal, not by B, so the navigation controller has to follow the chain to
    // its end.
    modal->presentViewController(over, false);
    settle();
    EXPECT_EQ(nav->visibleViewController(), over);
    // Dismissed from the front backwards, each by itself, so the chain shortens one step at a time
    // until B is visible again.
    over->dismissViewControllerAnimated(false);
    settle();
    modal->dismissViewControllerAnimated(false);
    settle();
    EXPECT_EQ(nav->visibleViewController(), b);
}

}  // namespace
}  // namespace vctest
