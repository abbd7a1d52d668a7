// Desktop input turned into touches and typing: zoomed pointer positions,
// button presses as taps, the wheel as a drag on the scroll view under the
// pointer, and keys to the first responder only.
#include "Display/DisplayInput.h"

#include <gtest/gtest.h>

#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace {

using platform::display::DisplayInput;

class Counter : public NSObject {
    PF_CLASS(Counter, NSObject)
  public:
    int pressed = 0;
    void press() { ++pressed; }
};

class DisplayInputTest : public ::testing::Test {
  protected:
    DisplayInputTest() {
        ::setenv("PHONECLIENT_RESOURCES",
                 (platform::testing::repositoryRoot() + "/resources").c_str(), 1);
        window->initWithFrame(CGRectMake(0, 0, 375, 667));
        window->makeKeyAndVisible();
        control->initWithFrame(CGRectMake(20, 20, 100, 44));
        control->addTarget(counter, &Counter::press, UIControlEvents::TouchUpInside);
        window->addSubview(control);
        field->initWithFrame(CGRectMake(20, 80, 335, 40));
        window->addSubview(field);
        scroll->initWithFrame(CGRectMake(0, 200, 375, 300));
        scroll->setContentSize(CGSizeMake(375, 2000));
        window->addSubview(scroll);
    }

    platform::testing::Harness harness;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<UIControl> control = alloc<UIControl>();
    Ref<UITextField> field = alloc<UITextField>();
    Ref<UIScrollView> scroll = alloc<UIScrollView>();
    Ref<Counter> counter = alloc<Counter>();
};

TEST_F(DisplayInputTest, PointerPositionsAreDividedByTheZoom) {
    struct Case {
        double zoom, x, y;
        CGPoint expected;
    };
    const Case cases[] = {
        {1, 70, 42, CGPointMake(70, 42)},
        {2, 140, 84, CGPointMake(70, 42)},
        {1.5, 30, 45, CGPointMake(20, 30)},
        {0, 70, 42, CGPointMake(70, 42)},  // no zoom counts as 1
    };
    for (const auto& c : cases) {
        DisplayInput input(window, c.zoom);
        const CGPoint p = input.pointAt(c.x, c.y);
        EXPECT_DOUBLE_EQ(p.x, c.expected.x) << "zoom " << c.zoom;
        EXPECT_DOUBLE_EQ(p.y, c.expected.y) << "zoom " << c.zoom;
    }
}

TEST_F(DisplayInputTest, AClickOnTheZoomedWindowPressesTheControlUnderIt) {
    DisplayInput input(window, 2);
    // (300, 84) at zoom 2 is (150, 42): beside the control, which ends at 120.
    input.buttonDown(300, 84);
    input.buttonUp(300, 84);
    EXPECT_EQ(counter->pressed, 0);
    input.buttonDown(140, 84);
    EXPECT_TRUE(input.touching());
    input.motion(150, 86);
    input.buttonUp(150, 86);
    EXPECT_FALSE(input.touching());
    EXPECT_EQ(counter->pressed, 1);
    // Motion and release with no button down touch nothing.
    input.motion(140, 84);
    input.buttonUp(140, 84);
    EXPECT_EQ(counter->pressed, 1);
}

TEST_F(DisplayInputTest, TheWheelDragsTheScrollViewUnderThePointer) {
    DisplayInput input(window, 1);
    EXPECT_EQ(input.scrollViewAt(CGPointMake(100, 300)), scroll);
    EXPECT_EQ(input.scrollViewAt(CGPointMake(100, 100)), nullptr);

    // Two notches towards the person: the content moves up, a step a frame.
    ASSERT_TRUE(input.wheel(180, 350, 0, -2));
    EXPECT_TRUE(input.wheeling());
    int frames = 0;
    while (input.step()) ++frames;
    EXPECT_EQ(frames + 1, DisplayInput::kWheelSteps);
    const double down = scroll->contentOffset().y;
    EXPECT_GT(down, 40);
    // One notch away: back towards the top.
    ASSERT_TRUE(input.wheel(180, 350, 0, 1));
    while (input.step()) {
    }
    EXPECT_LT(scroll->contentOffset().y, down);

    // A turn during a drag carries it on; a press ends it first.
    const double before = scroll->contentOffset().y;
    ASSERT_TRUE(input.wheel(180, 350, 0, -1));
    input.step();
    ASSERT_TRUE(input.wheel(180, 100, 0, -1)) << "the drag goes on wherever the pointer is";
    while (input.step()) {
    }
    EXPECT_GT(scroll->contentOffset().y, before + 60);
    ASSERT_TRUE(input.wheel(180, 350, 0, -1));
    input.buttonDown(180, 350);
    EXPECT_FALSE(input.wheeling());
    input.buttonUp(180, 350);

    // Nothing to scroll, no turn, or a button held: no drag.
    EXPECT_FALSE(input.wheel(180, 100, 0, -1));
    EXPECT_FALSE(input.wheel(180, 350, 0, 0));
    scroll->setScrollEnabled(false);
    EXPECT_FALSE(input.wheel(180, 350, 0, -1));
    scroll->setScrollEnabled(true);
    input.buttonDown(180, 350);
    EXPECT_FALSE(input.wheel(180, 350, 0, -1));
    input.buttonUp(180, 350);
}

TEST_F(DisplayInputTest, KeysReachOnlyATextInputThatHasTheFocus) {
    DisplayInput input(window, 1);
    EXPECT_FALSE(DisplayInput::wantsText());
    EXPECT_FALSE(input.text("lost"));
    EXPECT_FALSE(input.paste("lost"));
    EXPECT_EQ(field->text(), "");

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(DisplayInput::wantsText());
    EXPECT_TRUE(input.text("ab中"));
    EXPECT_TRUE(input.backspace());
    EXPECT_TRUE(input.paste("粘贴"));
    EXPECT_TRUE(input.enter());
    EXPECT_EQ(field->text(), "ab粘贴");
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "粘贴");
    // An empty desktop clipboard pastes nothing.
    EXPECT_FALSE(input.paste(""));
    EXPECT_EQ(field->text(), "ab粘贴");
}

}  // namespace
