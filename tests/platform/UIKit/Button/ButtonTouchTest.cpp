// A button driven by injected touches: the events a tap or a drag sends,
// the look while pressed, a disabled button staying silent, and enlarged
// touch edges.
#include "ButtonTestSupport.h"
#include "platform/UIKit/Touches/TouchTestSupport.h"

using namespace touchtest;
using buttontest::solid;
using Strings = std::vector<std::string>;

namespace {

// One target per event, logging the event and whether the button showed
// its pressed title at that moment.
class ButtonEventLog : public NSObject {
    PF_CLASS(ButtonEventLog, NSObject)
  public:
    Log log;
    std::string event;
    void fired(UIButton* sender) {
        log->push_back(event + (sender->titleLabel()->text() == "pressed" ? "+" : ""));
    }
};

class ButtonTouch : public TouchTest {
  protected:
    std::vector<Ref<NSObject>> eventTargets;
    Ref<UIButton> button = makeButton(CGRectMake(100, 100, 40, 40));

    Ref<UIButton> makeButton(CGRect frame) {
        auto b = UIButton::buttonWithType(UIButtonType::Custom);
        b->setFrame(frame);
        b->setTitle("idle", UIControlState::Normal);
        b->setTitle("pressed", UIControlState::Highlighted);
        window->addSubview(b);
        const std::pair<UIControlEvents, const char*> events[] = {
            {UIControlEvents::TouchDown, "down"},       {UIControlEvents::TouchUpInside, "upIn"},
            {UIControlEvents::TouchUpOutside, "upOut"}, {UIControlEvents::TouchDragExit, "exit"},
            {UIControlEvents::TouchCancel, "cancel"},
        };
        for (const auto& [event, name] : events) {
            auto t = alloc<ButtonEventLog>();
            t->log = log;
            t->event = name;
            b->addTarget(t, &ButtonEventLog::fired, event);
            eventTargets.push_back(t);
        }
        return b;
    }
};

}  // namespace

TEST_F(ButtonTouch, TapsAndDragsSendTheirEvents) {
    struct Case {
        const char* name;
        std::function<void(platform::Automation&)> gesture;
        bool enabled;
        Strings events;
    };
    const Case cases[] = {
        {"a tap",
         [](auto& f) {
             f.tap({120, 120});
         },
         true,
         {"down+", "upIn"}},
        {"a drag out",
         [](auto& f) {
             f.drag({{120, 120}, {130, 130}, {300, 300}}, 0.05);
         },
         true,
         {"down+", "exit", "upOut"}},
        {"a drag that stays inside",
         [](auto& f) {
             f.drag({{105, 105}, {135, 135}}, 0.05);
         },
         true,
         {"down+", "upIn"}},
        {"a tap on a disabled button",
         [](auto& f) {
             f.tap({120, 120});
         },
         false,
         {}},
        {"a tap beside the button",
         [](auto& f) {
             f.tap({150, 120});
         },
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        button->setEnabled(c.enabled);
        c.gesture(finger);
        EXPECT_EQ(*log, c.events);
        // Released, the button shows its normal look again.
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_EQ(button->titleLabel()->text(), "idle");
        platform::testing::advance(1);
    }
}

// Pressed, the button shows its highlighted values; dragged off, its
// normal ones; back on, pressed again.
TEST_F(ButtonTouch, LookFollowsTheFinger) {
    button->setImage(solid(4, 4, rendertest::kRed), UIControlState::Normal);
    const UIImageRef normal = button->imageView()->image();
    finger.touchDown({120, 120});
    EXPECT_EQ(button->titleLabel()->text(), "pressed");
    EXPECT_NE(button->imageView()->image(), normal);  // darkened
    finger.touchMove({300, 300});
    EXPECT_EQ(button->titleLabel()->text(), "idle");
    EXPECT_EQ(button->imageView()->image(), normal);
    finger.touchMove({121, 121});
    EXPECT_EQ(button->titleLabel()->text(), "pressed");
    finger.touchUp();
    EXPECT_EQ(button->titleLabel()->text(), "idle");
}

// Enlarged edges take touches around the button; a tap just past them
// goes to the view behind.
TEST_F(ButtonTouch, EnlargedEdgesWidenTheTouchArea) {
    button->setHitTestEdgeInsets(UIEdgeInsets{10, 10, 10, 10});
    struct Case {
        CGPoint at;
        Strings events;
    };
    const Case cases[] = {
        {{90, 90}, {"down+", "upIn"}},
        {{149.5, 149.5}, {"down+", "upIn"}},
        {{89.5, 120}, {}},
        {{150.5, 120}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        log->clear();
        finger.tap(c.at);
        EXPECT_EQ(*log, c.events);
        platform::testing::advance(1);
    }
}

// A disabled button laid over a cell takes no part in the touch: the view
// behind it hears the whole touch, and once enabled again the button takes
// its touches back.
TEST_F(ButtonTouch, ADisabledButtonPassesItsTouchesOnToTheViewBehind) {
    auto cell = addView(window, CGRectMake(0, 200, 320, 60), "cell");
    auto cover = makeButton(CGRectMake(10, 10, 40, 40));
    cell->addSubview(cover);
    cover->setEnabled(false);
    log->clear();
    finger.drag({{30, 230}, {32, 232}}, 0.05);
    EXPECT_EQ(*log, (Strings{"cell.began", "cell.moved", "cell.ended"}));

    cover->setEnabled(true);
    log->clear();
    finger.tap({30, 230});
    EXPECT_EQ(*log, (Strings{"down+", "upIn"}));
}
