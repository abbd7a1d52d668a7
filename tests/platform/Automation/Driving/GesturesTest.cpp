// Taps, long presses and swipes on found views reach real controls and
// recognisers, on the virtual clock.
#include "Automation/Gestures.h"

#include "Automation/Query.h"
#include "Core/Clock.h"
#include "DrivingTestSupport.h"
#include "UIKit/UIControl.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"

using namespace drivingtest;

namespace {

// Performs taps, holds and swipes on a control and a card, and checks what their actions receive
// and when. The fixture puts both in the window, and a test attaches the recogniser it needs to
// the card. The target's callbacks write to a log, stamped where it matters with the clock's time
// in seconds. Since the gestures advance the virtual clock themselves, durations can be compared
// almost exactly.
double now() {
    return double(platform::clock().monotonicNs()) / 1e9;
}

// Counts what reaches it and keeps the pan's translations.
class Target : public NSObject {
    PF_CLASS(Target, NSObject)
  public:
    std::vector<std::string> log;
    std::vector<CGPoint> translations;
    // Must be set before a pan starts, as translations are measured in this view's coordinates. It
    // is weak, so the target does not keep the view alive.
    Weak<UIView> panView;
    void pressed() { log.push_back("pressed"); }
    void tapped(UIGestureRecognizer* r) {
        if (r->state() == UIGestureRecognizerState::Ended) log.push_back("tapped");
    }
    void held(UIGestureRecognizer* r) {
        // Logs the moment the hold is recognised, not the release, in whole milliseconds so that
        // rounding noise does not alter the string.
        if (r->state() == UIGestureRecognizerState::Began)
            log.push_back("held@" + std::to_string(std::lround(now() * 1000)));
    }
    std::vector<double> panTimes;
    void panned(UIGestureRecognizer* r) {
        auto* pan = static_cast<UIPanGestureRecognizer*>(r);
        // Runs for every state the pan reports, so times and translations grow in step and the
        // last entry belongs to the end of the gesture.
        panTimes.push_back(now());
        translations.push_back(pan->translationInView(panView.lock()));
        if (r->state() == UIGestureRecognizerState::Ended) log.push_back("pan ended");
    }
};

class GesturesTest : public DrivingTest {
  protected:
    Ref<Target> target = alloc<Target>();
    // Initialised in declaration order: the target above must already exist, and the window comes
    // ready from the base class.
    Ref<UIControl> control = [this] {
        auto c = add<UIControl>(window, CGRectMake(20, 20, 100, 44), "send");
        c->addTarget(target, &Target::pressed, UIControlEvents::TouchUpInside);
        return c;
    }();
    Ref<UIView> card = add(window, CGRectMake(20, 100, 280, 200), "card");

    template <class R, class M>
    Ref<R> recogniser(M action) {
        auto r = alloc<R>();
        r->initWithTarget(target, action);
        card->addGestureRecognizer(r);
        return r;
    }
    static Ref<UIView> byId(const std::string& id) {
        automation::Query q;
        q.accessibilityIdentifier = id;
        return automation::find(q);
    }
};

TEST_F(GesturesTest, TapOnAFoundViewFiresTheControlAndTheRecogniser) {
    recogniser<UITapGestureRecognizer>(&Target::tapped);
    EXPECT_TRUE(automation::tap(byId("send")));
    EXPECT_TRUE(automation::tap(byId("card")));
    EXPECT_EQ(target->log, (std::vector<std::string>{"pressed", "tapped"}));

    // A point lands where it says, in the key window.
    target->log.clear();
    EXPECT_TRUE(automation::tap(CGPointMake(25, 25)));
    // Delivering the touch counts as success even where nothing reacts, so this returns true while
    // the log gains no entry.
    EXPECT_TRUE(automation::tap(CGPointMake(5, 5)));  // on the bare window
    EXPECT_EQ(target->log, (std::vector<std::string>{"pressed"}));

    EXPECT_FALSE(automation::tap(Ref<UIView>()));
    auto loose = alloc<UIView>();
    loose->initWithFrame(CGRectMake(0, 0, 10, 10));
    EXPECT_FALSE(automation::tap(loose)) << "a view in no window";
}

TEST_F(GesturesTest, LongPressHoldsOnTheClock) {
    auto press = recogniser<UILongPressGestureRecognizer>(&Target::held);
    press->setMinimumPressDuration(0.5);
    const double start = now();
    EXPECT_TRUE(automation::longPress(card, 0.6));
    EXPECT_NEAR(now() - start, 0.6, 1e-9);
    // Recognition is due 0.5 s into the 0.6 s hold. With a start at 10 s the entry reads
    // "held@10500", not 10600.
    EXPECT_EQ(
        target->log,
        (std::vector<std::string>{"held@" + std::to_string(std::lround((start + 0.5) * 1000))}));
}

TEST_F(GesturesTest, SwipeDrivesAPanWithTheWholeTranslation) {
    recogniser<UIPanGestureRecognizer>(&Target::panned);
    target->panView = card;
    struct Case {
        CGPoint from, to;
        double seconds;
        int steps;
        double interval;  // between the finger's moves
    };
    // The interval is the duration divided by the steps, but no longer than a frame. 0.25 s in 50
    // steps gives 0.005 s; in 10 steps it would be 0.025 s, so moves come every 1/60 s instead.
    const Case cases[] = {
        {{250, 200}, {50, 200}, 0.25, 10, 1.0 / 60},  // every frame
        {{100, 150}, {100, 280}, 0.25, 50, 0.005},    // finer when asked
        {{60, 120}, {200, 260}, 0.1, 1, 1.0 / 60},
        {{60, 120}, {60, 300}, 0, 4, 0},  // a flick: all at once, still in steps
    };
    for (const auto& c : cases) {
        target->log.clear();
        target->translations.clear();
        target->panTimes.clear();
        const double start = now();
        EXPECT_TRUE(automation::swipe(c.from, c.to, c.seconds, c.steps));
        EXPECT_NEAR(now() - start, c.seconds, 1e-6);
        EXPECT_EQ(target->log, (std::vector<std::string>{"pan ended"}));
        ASSERT_FALSE(target->translations.empty());
        const CGPoint last = target->translations.back();
        // The final translation is the full travel, with nothing taken off for the distance needed
        // to recognise the pan: the first case ends at 50 - 250 = -200.
        EXPECT_NEAR(last.x, c.to.x - c.from.x, 1e-6);
        EXPECT_NEAR(last.y, c.to.y - c.from.y, 1e-6);
        // It moved through the steps, not in one jump.
        // It moved through the points between, one interval apart.
        EXPECT_GT(target->translations.size(), 2u);
        // Leaves out the first and last gaps, where the pan begins and ends. With six reports i
        // runs from 2 to 4, which checks the gaps 1 to 2, 2 to 3 and 3 to 4.
        for (size_t i = 2; i + 1 < target->panTimes.size(); ++i)
            EXPECT_NEAR(target->panTimes[i] - target->panTimes[i - 1], c.interval, 1e-6) << i;
    }
}

}  // namespace
