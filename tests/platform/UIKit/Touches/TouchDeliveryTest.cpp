// Touch delivery through UIApplication::sendEvent: recognisers of the hit
// view and its ancestors hear each touch first, deepest first, then the hit
// view; a recogniser that takes the touch cancels it in the view.
#include <thread>

#include "TouchTestSupport.h"
#include "UIKit/UIEvent.h"

using namespace touchtest;

namespace {

// Logs each touch phase it hears as "<name>.<phase>" and recognises on
// request.
class ProbeRecognizer : public UIGestureRecognizer {
    PF_CLASS(ProbeRecognizer, UIGestureRecognizer)
  public:
    Log log;
    std::string name;
    // Recognise when the touch moves (true) or never (fail at the end).
    bool recogniseOnMove = false;

  protected:
    // Changes no state, so the recogniser stays at Possible and the view still gets its touch.
    void touchesBegan(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log->push_back(name + ".began");
    }
    void touchesMoved(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log->push_back(name + ".moved");
        // The state check keeps a second move from setting Began again: later moves are logged but
        // change nothing.
        if (recogniseOnMove && state() == UIGestureRecognizerState::Possible)
            setState(UIGestureRecognizerState::Began);
    }
    void touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log->push_back(name + ".ended");
        // A probe that has not recognised by the lift fails, and one that began ends. The handlers
        // log before they set a state, so their line comes ahead of anything the state change sets
        // off in the view.
        setState(state() == UIGestureRecognizerState::Possible ? UIGestureRecognizerState::Failed
                                                               : UIGestureRecognizerState::Ended);
    }
    void touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log->push_back(name + ".cancelled");
        setState(UIGestureRecognizerState::Cancelled);
    }
};

class TouchDeliveryTest : public TouchTest {
  protected:
    Ref<ProbeRecognizer> probe(const Ref<UIView>& view, const std::string& name) {
        auto r = alloc<ProbeRecognizer>();
        // The same log as the views use, so one list shows the order between recognisers and
        // views.
        r->log = log;
        r->name = name;
        view->addGestureRecognizer(r);
        return r;
    }
};

TEST_F(TouchDeliveryTest, RecognisersDeepestFirstThenTheHitView) {
    auto outer = addView(window, CGRectMake(0, 0, 200, 200), "outer");
    auto inner = addView(outer, CGRectMake(50, 50, 100, 100), "inner");
    probe(outer, "gOuter");
    probe(inner, "gInner");

    finger.touchDown(CGPointMake(60, 60));
    finger.touchMove(CGPointMake(62, 61));
    finger.touchUp(CGPointMake(62, 61));

    // There is no line from outer itself: its recogniser hears the touch, but of the two views the
    // hit one alone does.
    EXPECT_EQ(*log, (std::vector<std::string>{"gInner.began", "gOuter.began", "inner.began",
                                              "gInner.moved", "gOuter.moved", "inner.moved",
                                              "gInner.ended", "gOuter.ended", "inner.ended"}));
}

TEST_F(TouchDeliveryTest, TouchCarriesItsViewWindowAndLocations) {
    auto outer = addView(window, CGRectMake(10, 20, 200, 200), "outer");
    // Its corner is at (10 + 30, 20 + 40) = (40, 60) in the window, so a touch at (50, 70) is at
    // (10, 10) in inner. A null view gives window coordinates.
    auto inner = addView(outer, CGRectMake(30, 40, 100, 100), "inner");

    finger.touchDown(CGPointMake(50, 70));
    // The same touch object is updated as the finger moves. Holding it here lets the phase be read
    // after the lift, when the finger no longer has a current touch.
    auto touch = finger.currentTouch();
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->view(), inner);
    EXPECT_EQ(touch->window(), window);
    EXPECT_EQ(touch->phase(), UITouchPhase::Began);
    EXPECT_EQ(touch->tapCount(), 1);
    EXPECT_EQ(touch->locationInView(inner), CGPointMake(10, 10));
    EXPECT_EQ(touch->locationInView(nullptr), CGPointMake(50, 70));

    platform::testing::advance(0.25);
    finger.touchMove(CGPointMake(55, 72));
    EXPECT_EQ(touch->phase(), UITouchPhase::Moved);
    // (55, 72) less outer's corner (10, 20) is (45, 52). The previous location is still the touch
    // down at (50, 70), which gives (40, 50).
    EXPECT_EQ(touch->locationInView(outer), CGPointMake(45, 52));
    EXPECT_EQ(touch->previousLocationInView(outer), CGPointMake(40, 50));
    EXPECT_NEAR(touch->timestamp(), nowSeconds(), 1e-9);
    finger.touchUp();
    EXPECT_EQ(touch->phase(), UITouchPhase::Ended);
}

TEST_F(TouchDeliveryTest, QuickSecondTapCountsTwo) {
    addView(window, CGRectMake(0, 0, 100, 100), "v");
    struct Case {
        double pause;
        CGPoint second;
        int64_t tapCount;
    };
    const Case cases[] = {
        {0.1, CGPointMake(10, 10), 2},
        {0.5, CGPointMake(10, 10), 1},  // too late
        {0.1, CGPointMake(60, 60), 1},  // too far
    };
    for (const auto& c : cases) {
        finger.tap(CGPointMake(10, 10));
        platform::testing::advance(c.pause);
        finger.touchDown(c.second);
        // Read before the lift, while the finger still has a current touch.
        EXPECT_EQ(finger.currentTouch()->tapCount(), c.tapCount) << c.pause;
        finger.touchUp();
        // Lets the count lapse, so that the next case's first tap starts again at one.
        platform::testing::advance(1);
    }
}

TEST_F(TouchDeliveryTest, RecognisingCancelsTheViewsTouchUnlessTold) {
    for (bool cancels : {true, false}) {
        log->clear();
        auto v = addView(window, CGRectMake(0, 0, 100, 100), "v");
        auto g = probe(v, "g");
        g->recogniseOnMove = true;
        g->setCancelsTouchesInView(cancels);

        finger.drag({CGPointMake(10, 10), CGPointMake(30, 10), CGPointMake(40, 10)}, 0.01);

        // Of the two moves, the first sets Began. The view hears a cancel in its place and nothing
        // after that, while the recogniser goes on hearing the touch to its end.
        const std::vector<std::string> cancelled{"g.began",     "v.began", "g.moved",
                                                 "v.cancelled", "g.moved", "g.ended"};
        const std::vector<std::string> kept{"g.began", "v.began", "g.moved", "v.moved",
                                            "g.moved", "v.moved", "g.ended", "v.ended"};
        EXPECT_EQ(*log, cancels ? cancelled : kept) << cancels;
        v->removeFromSuperview();
    }
}

TEST_F(TouchDeliveryTest, HiddenFaintOrDisabledViewsPassTouchesToWhatIsBelow) {
    const std::function<void(UIView&)> ways[] = {
        [](UIView& v) { v.setHidden(true); },
        [](UIView& v) { v.setAlpha(0); },
        [](UIView& v) { v.setUserInteractionEnabled(false); },
    };
    for (const auto& hide : ways) {
        log->clear();
        auto back = addView(window, CGRectMake(0, 0, 100, 100), "back");
        // Has the same frame as back and is added later, so it lies on top and would take the tap
        // if it were left as it is. Its probe has to stay silent as well.
        auto front = addView(window, CGRectMake(0, 0, 100, 100), "front");
        probe(front, "gFront");
        hide(*front);
        finger.tap(CGPointMake(5, 5));
        EXPECT_EQ(*log, (std::vector<std::string>{"back.began", "back.ended"}));
        back->removeFromSuperview();
        front->removeFromSuperview();
    }
}

TEST_F(TouchDeliveryTest, TouchOutsideEveryViewReachesTheWindowOnly) {
    auto v = addView(window, CGRectMake(0, 0, 50, 50), "v");
    probe(v, "g");
    finger.tap(CGPointMake(300, 300));
    EXPECT_TRUE(log->empty());
}

TEST_F(TouchDeliveryTest, EventsFromOffTheMainThreadAreRefused) {
    addView(window, CGRectMake(0, 0, 50, 50), "v");
    auto touch = alloc<UITouch>();
    // The touch and event are built by hand, so that sendEvent itself can be called from the other
    // thread.
    touch->beginInWindow(window, CGPointMake(5, 5), nowSeconds(), 1);
    auto event = alloc<UIEvent>();
    event->initWithTouches({touch}, nowSeconds());
    std::thread([&] { UIApplication::sharedApplication()->sendEvent(event.get()); }).join();
    EXPECT_TRUE(log->empty());
    EXPECT_FALSE(NSAssertionHandler::current().recordedFailures().empty());
    // Clears the failure this test provokes on purpose, so that it does not carry over into later
    // ones.
    NSAssertionHandler::current().clearRecorded();
}

}  // namespace
