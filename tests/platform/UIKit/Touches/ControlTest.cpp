// Controls tracking injected touches: the events each path sends, the
// enlarged touch area, cancellation by a recogniser, and target-action
// bookkeeping.
#include "TouchTestSupport.h"
#include "UIKit/UIControl.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"

using namespace touchtest;
using Strings = std::vector<std::string>;

namespace {

// Row order is part of the tests. makeControl adds one target per row in this order, and when one
// move or lift sends two events their actions run in the order they were added, so a drag out logs
// "dragOut" before "exit". Moving a row would change the expected lists.
const std::pair<UIControlEvents, const char*> kEventNames[] = {
    {UIControlEvents::TouchDown, "down"},         {UIControlEvents::TouchDownRepeat, "downRepeat"},
    {UIControlEvents::TouchDragInside, "dragIn"}, {UIControlEvents::TouchDragOutside, "dragOut"},
    {UIControlEvents::TouchDragEnter, "enter"},   {UIControlEvents::TouchDragExit, "exit"},
    {UIControlEvents::TouchUpInside, "upIn"},     {UIControlEvents::TouchUpOutside, "upOut"},
    {UIControlEvents::TouchCancel, "cancel"},     {UIControlEvents::ValueChanged, "value"},
    {UIControlEvents::EditingChanged, "editing"},
};

// One pair per event, so the log names the event that fired and the
// control's highlight at that moment.
class EventLog : public NSObject {
    PF_CLASS(EventLog, NSObject)
  public:
    Log log;
    std::string event;
    // Reads the highlight while the action runs: "down+" means the control was already highlighted
    // when the event was sent, and a plain "upIn" means the highlight had been dropped by then.
    void fired(UIControl* sender) { log->push_back(event + (sender->isHighlighted() ? "+" : "")); }
};

class ControlTest : public TouchTest {
  protected:
    // Holds the strong references, since a control holds its targets weakly; without it each
    // EventLog would die at the end of its turn in makeControl's loop. It must stay declared above
    // control, whose initialiser already pushes into it.
    std::vector<Ref<NSObject>> eventTargets;
    Ref<UIControl> control = makeControl(CGRectMake(100, 100, 40, 40));

    // Gives the control one EventLog per event, all writing to the fixture's log, so one list
    // shows both which events were sent and in what order.
    Ref<UIControl> makeControl(CGRect frame) {
        auto c = alloc<UIControl>();
        c->initWithFrame(frame);
        window->addSubview(c);
        for (const auto& [event, name] : kEventNames) {
            auto t = alloc<EventLog>();
            t->log = log;
            t->event = name;
            c->addTarget(t, &EventLog::fired, event);
            eventTargets.push_back(t);
        }
        return c;
    }
};

TEST_F(ControlTest, TouchPathsSendTheirEvents) {
    struct Case {
        const char* name;
        std::vector<CGPoint> path;
        Strings events;
    };
    // The control spans 100 to 140 both ways, so (130, 130) is inside and (200, 200) is outside.
    // The move out sends both a drag and an exit event, neither with a "+", because the highlight
    // has gone by then; the move back in restores it before its two events run.
    const Case cases[] = {
        {"tap", {{110, 110}}, {"down+", "upIn"}},
        {"drag_within", {{110, 110}, {130, 130}}, {"down+", "dragIn+", "upIn"}},
        {"drag_out", {{110, 110}, {200, 200}}, {"down+", "dragOut", "exit", "upOut"}},
        {"out_and_back",
         {{110, 110}, {200, 200}, {120, 120}},
         {"down+", "dragOut", "exit", "dragIn+", "enter+", "upIn"}},
    };
    for (const auto& c : cases) {
        log->clear();
        finger.drag(c.path, 0.05);
        // One lift or move may send two events; their pairs run in the
        // order they were added.
        EXPECT_EQ(*log, c.events) << c.name;
        EXPECT_FALSE(control->isHighlighted()) << c.name;
        EXPECT_FALSE(control->isTracking()) << c.name;
        // Later cases press at (110, 110) again. Without this pause a touch down could count as a
        // second tap and add "downRepeat".
        platform::testing::advance(1);
    }
}

TEST_F(ControlTest, QuickSecondTapRepeats) {
    finger.doubleTap(CGPointMake(110, 110), 0.1);
    EXPECT_EQ(*log, (Strings{"down+", "upIn", "down+", "downRepeat+", "upIn"}));
}

TEST_F(ControlTest, EnlargedEdgesGrowTheTouchArea) {
    // Control at (100, 100, 40, 40).
    struct Case {
        const char* name;
        std::optional<UIEdgeInsets> insets;
        CGPoint at;
        bool hit;
    };
    // Minimum edges count as inside and maximum edges as outside. With 10 all round the area runs
    // from 90 to 150: 90 and 149.5 hit, 89.5 and 150 miss. With 20 on top only, y = 80 hits (100 -
    // 20), while x = 95 still misses because the left edge stays at 100.
    const Case cases[] = {
        {"plain_inside", std::nullopt, {100, 100}, true},
        {"plain_outside", std::nullopt, {95, 120}, false},
        {"plain_max_edge", std::nullopt, {140, 120}, false},
        {"enlarged_left", UIEdgeInsets{10, 10, 10, 10}, {90, 120}, true},
        {"enlarged_beyond", UIEdgeInsets{10, 10, 10, 10}, {89.5, 120}, false},
        {"enlarged_max_edge", UIEdgeInsets{10, 10, 10, 10}, {150, 120}, false},
        {"enlarged_below_max", UIEdgeInsets{10, 10, 10, 10}, {149.5, 149.5}, true},
        {"top_only", UIEdgeInsets{20, 0, 0, 0}, {120, 80}, true},
        {"top_only_side", UIEdgeInsets{20, 0, 0, 0}, {95, 120}, false},
        {"zero_margins", UIEdgeInsets{0, 0, 0, 0}, {120, 120}, true},
    };
    for (const auto& c : cases) {
        log->clear();
        control->setHitTestEdgeInsets(c.insets);
        finger.tap(c.at);
        EXPECT_EQ(*log, (c.hit ? Strings{"down+", "upIn"} : Strings{})) << c.name;
    }
}

TEST_F(ControlTest, LiftInsideTheEnlargedAreaCountsAsInside) {
    control->setHitTestEdgeInsets(UIEdgeInsets{0, 0, 0, 30});  // 30 pt more on the right
    // The right edge moves from 140 to 170, so a lift at 165 is outside the frame yet still sends
    // TouchUpInside. Tracking uses the enlarged area too, not just the first hit test.
    finger.drag({CGPointMake(130, 120), CGPointMake(165, 120)}, 0.05);
    EXPECT_EQ(*log, (Strings{"down+", "dragIn+", "upIn"}));
    log->clear();
    finger.drag({CGPointMake(130, 120), CGPointMake(171, 120)}, 0.05);
    EXPECT_EQ(*log, (Strings{"down+", "dragOut", "exit", "upOut"}));
}

TEST_F(ControlTest, RecogniserTakingTheTouchCancelsTracking) {
    auto parent = addView(window, CGRectMake(0, 200, 200, 200), "parent");
    parent->log = nullptr;
    // makeControl puts the control in the window, and the addSubview call below moves it into
    // parent. Its frame then counts from the parent's corner, so it starts at (10, 210) in the
    // window and (20, 220) lies inside it.
    auto inner = makeControl(CGRectMake(10, 10, 40, 40));
    parent->addSubview(inner);
    auto press = attach<UILongPressGestureRecognizer>(parent, "press");

    finger.touchDown(CGPointMake(20, 220));
    EXPECT_TRUE(inner->isHighlighted());
    // Exactly the default press duration, so the press begins here. The control hears its cancel
    // before the press action runs, and the missing "+" shows that the highlight is cleared first.
    platform::testing::advance(0.5);
    finger.touchUp();
    EXPECT_EQ(*log, (Strings{"down+", "cancel", "press:began", "press:ended"}));
    EXPECT_FALSE(inner->isHighlighted());
    EXPECT_FALSE(inner->isTracking());

    // A press too short to begin leaves the control its tap.
    log->clear();
    platform::testing::advance(1);
    finger.tap(CGPointMake(20, 220));
    EXPECT_EQ(*log, (Strings{"down+", "upIn"}));
}

TEST_F(ControlTest, AnAncestorsSingleTapLeavesTheControlItsTap) {
    auto parent = addView(window, CGRectMake(0, 200, 200, 200), "parent");
    parent->log = nullptr;
    auto inner = makeControl(CGRectMake(10, 10, 40, 40));
    parent->addSubview(inner);
    attach<UITapGestureRecognizer>(parent, "tap");
    auto twice = attach<UITapGestureRecognizer>(parent, "double");
    twice->setNumberOfTapsRequired(2);

    struct Case {
        const char* what;
        CGPoint at;
        bool enabled;
        Strings expected;
    };
    // In the window the control covers (10, 210) to (50, 250). Enabled, it keeps a single tap from
    // the parent's recogniser; a tap at (150, 350) misses it, and when disabled it leaves the tap
    // to the parent.
    const Case cases[] = {
        {"on the control", CGPointMake(20, 220), true, {"down+", "upIn"}},
        {"beside the control", CGPointMake(150, 350), true, {"tap:ended"}},
        {"on a disabled control", CGPointMake(20, 220), false, {"tap:ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inner->setEnabled(c.enabled);
        log->clear();
        finger.tap(c.at);
        // Keeps taps separate: the last case and the first tap after the loop share a spot and
        // must not join into a double tap.
        platform::testing::advance(1);
        EXPECT_EQ(*log, c.expected);
    }

    // A double tap is not the control's gesture: the ancestor keeps it.
    inner->setEnabled(true);
    log->clear();
    finger.tap(CGPointMake(20, 220));
    platform::testing::advance(0.1);
    finger.tap(CGPointMake(20, 220));
    platform::testing::advance(1);
    EXPECT_EQ(log->back(), "double:ended");

    // The control's own single tap still recognises, and takes the touch.
    auto own = attach<UITapGestureRecognizer>(inner, "own");
    log->clear();
    finger.tap(CGPointMake(20, 220));
    platform::testing::advance(1);
    // Unlike the parent's tap, a recogniser on the control itself wins: the control sends "cancel"
    // in place of "upIn".
    EXPECT_EQ(*log, (Strings{"down+", "cancel", "own:ended"}));
}

TEST_F(ControlTest, DisabledControlSendsNothing) {
    control->setEnabled(false);
    finger.tap(CGPointMake(110, 110));
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(control->state(), UIControlState::Disabled);
}

TEST_F(ControlTest, StateIsABitSet) {
    struct Case {
        bool enabled, selected, highlighted;
        uint64_t state;
    };
    // Highlighted adds 1, disabled 2 and selected 4. The first column is enabled, so false there
    // sets the bit: disabled and selected gives 2 + 4 = 6, selected and highlighted 4 + 1 = 5.
    const Case cases[] = {
        {true, false, false, 0}, {true, false, true, 1},  {false, false, false, 2},
        {true, true, false, 4},  {false, true, false, 6}, {true, true, true, 5},
    };
    for (const auto& c : cases) {
        control->setEnabled(c.enabled);
        control->setSelected(c.selected);
        control->setHighlighted(c.highlighted);
        EXPECT_EQ(static_cast<uint64_t>(control->state()), c.state)
            << c.enabled << c.selected << c.highlighted;
    }
}

TEST_F(ControlTest, SendActionsMatchesTheMaskAndSkipsRemovedOrDeadTargets) {
    control->sendActionsForControlEvents(UIControlEvents::ValueChanged |
                                         UIControlEvents::EditingChanged);
    EXPECT_EQ(*log, (Strings{"value", "editing"}));

    log->clear();
    // A null target matches every target, but just for the events in the mask; the other pairs
    // stay.
    control->removeTarget(nullptr, UIControlEvents::ValueChanged);
    control->sendActionsForControlEvents(UIControlEvents::AllEvents);
    Strings everyButValue;
    for (const auto& [event, name] : kEventNames)
        if (event != UIControlEvents::ValueChanged) everyButValue.push_back(name);
    EXPECT_EQ(*log, everyButValue);

    // Targets are held weakly: once gone, their pairs are dropped.
    log->clear();
    // These were the last strong references, so the targets are destroyed here while the control
    // lives on.
    eventTargets.clear();
    control->sendActionsForControlEvents(UIControlEvents::AllEvents);
    EXPECT_TRUE(log->empty());
}

class Counter : public NSObject {
    PF_CLASS(Counter, NSObject)
  public:
    int calls = 0;
    void hit() { ++calls; }
    void other() { ++calls; }
};

TEST_F(ControlTest, RemoveTargetMatchesTheActionAndEvents) {
    auto plain = alloc<UIControl>();
    plain->initWithFrame(CGRectMake(0, 0, 10, 10));
    auto counter = alloc<Counter>();
    // One call registers `hit` for two events. The removal below takes away one of them and must
    // leave the other in place.
    plain->addTarget(counter, &Counter::hit,
                     UIControlEvents::TouchUpInside | UIControlEvents::ValueChanged);
    plain->addTarget(counter, &Counter::other, UIControlEvents::ValueChanged);

    plain->removeTarget(counter, &Counter::hit, UIControlEvents::ValueChanged);
    plain->sendActionsForControlEvents(UIControlEvents::ValueChanged);
    EXPECT_EQ(counter->calls, 1);  // only `other`
    plain->sendActionsForControlEvents(UIControlEvents::TouchUpInside);
    EXPECT_EQ(counter->calls, 2);  // `hit` kept its other event
}

}  // namespace
