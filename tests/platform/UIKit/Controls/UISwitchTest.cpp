// Switches: a tap through the automation finger flips the value and sends
// one ValueChanged, code does not send it, the size is the device's, and
// the picture is the device's track and thumb.
#include "ControlsTestSupport.h"
#include "UIKit/UISwitch.h"

using namespace controlstest;

class SwitchTest : public ControlsTest {
  protected:
    Ref<UISwitch> control = addView<UISwitch>(CGRectMake(100, 100, 51, 31));
};

TEST_F(SwitchTest, UserTapsFlipTheValueAndSendValueChanged) {
    struct Case {
        const char* name;
        bool startsOn;
        bool enabled;
        std::vector<CGPoint> path;
        bool endsOn;
        Strings events;
    };
    const Case cases[] = {
        {"tap turns on", false, true, {{125, 115}}, true, {"down", "value", "upIn"}},
        {"tap turns off", true, true, {{110, 120}}, false, {"down", "value", "upIn"}},
        {"tap on the thumb's far side", false, true, {{148, 128}}, true, {"down", "value", "upIn"}},
        {"lifted outside", false, true, {{125, 115}, {250, 300}}, false, {"down"}},
        {"disabled", false, false, {{125, 115}}, false, {}},
        {"disabled and on", true, false, {{125, 115}}, true, {}},
    };
    listen(control);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->setEnabled(c.enabled);
        control->setOn(c.startsOn);
        log.clear();
        finger.drag(c.path, 0.05);
        EXPECT_EQ(control->isOn(), c.endsOn);
        EXPECT_EQ(log, c.events);
        platform::testing::advance(1);
    }
}

TEST_F(SwitchTest, TwoTapsComeBackWithTwoEvents) {
    listen(control);
    finger.tap(CGPointMake(125, 115));
    platform::testing::advance(1);
    finger.tap(CGPointMake(125, 115));
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(log, (Strings{"down", "value", "upIn", "down", "value", "upIn"}));
}

TEST_F(SwitchTest, SettingTheValueFromCodeSendsNothing) {
    listen(control);
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        control->setOn(true, animated);
        EXPECT_TRUE(control->isOn());
        control->setOn(false, animated);
        EXPECT_FALSE(control->isOn());
        control->setOn(false, animated);
        EXPECT_FALSE(control->isOn());
        platform::testing::advance(1);
    }
    EXPECT_EQ(log, Strings{});
}

TEST_F(SwitchTest, KeepsTheDevicesSizeWhateverItIsGiven) {
    struct Case {
        const char* name;
        CGRect frame;
    };
    const Case cases[] = {
        {"zero", CGRectZero},
        {"larger", CGRectMake(10, 20, 200, 100)},
        {"smaller", CGRectMake(5, 5, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = alloc<UISwitch>();
        s->initWithFrame(c.frame);
        EXPECT_EQ(s->frame(), CGRectMake(c.frame.origin.x, c.frame.origin.y, 51, 31));
        EXPECT_EQ(s->intrinsicContentSize(), CGSizeMake(51, 31));
        EXPECT_EQ(s->sizeThatFits(c.frame.size), CGSizeMake(51, 31));
    }
}

TEST_F(SwitchTest, AnimatedToggleSlidesTheThumbInAWindow) {
    // The thumb is the switch's one layer with a shadow.
    const auto thumbOf = [](const Ref<UISwitch>& s) -> Ref<CALayer> {
        for (const auto& l : s->layer()->sublayers().front()->sublayers())
            if (l->shadowOpacity() > 0) return l;
        return nullptr;
    };
    const Ref<CALayer> thumb = thumbOf(control);
    ASSERT_TRUE(thumb);
    const CGFloat offX = thumb->position().x;
    control->setOn(true, true);
    const CGFloat onX = thumb->position().x;
    EXPECT_GT(onX, offX);
    platform::testing::advance(0.125);
    const CGFloat midX = thumb->presentationLayer()->position().x;
    EXPECT_GT(midX, offX + 1);
    EXPECT_LT(midX, onX - 1);
    platform::testing::advance(1);
    EXPECT_EQ(thumb->presentationLayer()->position().x, onX);

    // Not animated: the thumb is at its end at once.
    control->setOn(false, false);
    EXPECT_EQ(thumb->presentationLayer()->position().x, offX);
}

// The picture a person checks: a green capsule with the thumb on the right
// when on, a white capsule outlined in light grey with the thumb on the
// left when off, the thumb white with a faint shadow under it.
TEST_F(SwitchTest, DrawsTheTrackAndThumbOfEachState) {
    const RGBA green{0x4C, 0xD9, 0x64, 255};

    control->setOn(true);
    auto on = picture(control, "switch-on.png");
    ASSERT_TRUE(on);
    EXPECT_TRUE(near(at(on, 8, 15.5), green, 2)) << at(on, 8, 15.5);
    EXPECT_TRUE(near(at(on, 35.5, 15.5), kWhite, 2)) << at(on, 35.5, 15.5);
    // Outside the capsule's rounded corner.
    EXPECT_EQ(at(on, 0.5, 0.5).a, 0);
    // The shadow darkens the track just under the thumb, faintly.
    const RGBA shadowed = at(on, 35.5, 30);
    EXPECT_LT(shadowed.g, green.g - 10) << shadowed;
    EXPECT_GT(shadowed.g, green.g * 6 / 10) << shadowed;

    control->setOn(false);
    auto off = picture(control, "switch-off.png");
    ASSERT_TRUE(off);
    EXPECT_TRUE(near(at(off, 15.5, 15.5), kWhite, 2)) << at(off, 15.5, 15.5);
    EXPECT_TRUE(near(at(off, 40, 15.5), kWhite, 2)) << at(off, 40, 15.5);
    const RGBA border = at(off, 25.5, 0.5);
    EXPECT_EQ(border.a, 255);
    EXPECT_LT(border.r, 240) << border;
    EXPECT_GT(border.r, 200) << border;
    EXPECT_EQ(border.r, border.b);

    control->setOn(true);
    control->setOnTintColor(UIColor::redColor());
    auto red = picture(control, "switch-on-red.png");
    EXPECT_TRUE(near(at(red, 8, 15.5), kRed, 2)) << at(red, 8, 15.5);

    control->setThumbTintColor(UIColor::blueColor());
    auto blueThumb = picture(control, "switch-blue-thumb.png");
    EXPECT_TRUE(near(at(blueThumb, 35.5, 15.5), kBlue, 2)) << at(blueThumb, 35.5, 15.5);
}
