// Sliders: the finger drags the thumb (from where it took it), each change
// sends ValueChanged, touches off the thumb move nothing, values stay in
// range, thumb images size it, and the tracks are drawn either side of it.
#include "ControlsTestSupport.h"
#include "UIKit/UISlider.h"

using namespace controlstest;

namespace {

UIImageRef solidImage(size_t width, size_t height, RGBA colour) {
    return UIImage::imageWithCGImage(
        imageOf(std::vector<std::vector<RGBA>>(height, std::vector<RGBA>(width, colour))));
}

}  // namespace

class SliderTest : public ControlsTest {
  protected:
    // 200 wide at x 20: the default 28-point thumb travels 172 points, its
    // centre from x 34 to 206, at y 115.5.
    Ref<UISlider> slider = addView<UISlider>(CGRectMake(20, 100, 200, 31));
};

TEST_F(SliderTest, DraggingTheThumbChangesTheValue) {
    struct Case {
        const char* name;
        float start;
        bool enabled;
        std::vector<CGPoint> path;
        float expected;
        Strings events;
    };
    const Case cases[] = {
        {"to the middle in two steps",
         0,
         true,
         {{34, 115}, {77, 115}, {120, 115}},
         0.5f,
         {"down", "value", "value", "upIn"}},
        {"taken off centre, it keeps the finger's offset",
         0,
         true,
         {{39, 110}, {82, 120}},
         0.25f,
         {"down", "value", "upIn"}},
        {"past the end stops at the maximum",
         0.75f,
         true,
         {{163, 115}, {250, 115}, {300, 130}},
         1,
         {"down", "value"}},
        {"back to the start", 0.5f, true, {{120, 115}, {0, 115}}, 0, {"down", "value"}},
        {"a touch on the track away from the thumb",
         0,
         true,
         {{180, 115}, {120, 115}},
         0,
         {"down", "upIn"}},
        {"disabled", 0, false, {{34, 115}, {120, 115}}, 0, {}},
    };
    listen(slider);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider->setEnabled(c.enabled);
        slider->setValue(c.start);
        log.clear();
        finger.drag(c.path, 0.05);
        EXPECT_FLOAT_EQ(slider->value(), c.expected);
        EXPECT_EQ(log, c.events);
        platform::testing::advance(1);
    }
}

TEST_F(SliderTest, ValuesStayInTheRangeAndCodeSendsNothing) {
    listen(slider);
    struct Case {
        const char* name;
        float set;
        float expected;
    };
    const Case cases[] = {
        {"inside", 0.3f, 0.3f},
        {"above", 7, 1},
        {"below", -2, 0},
        {"not a number", NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider->setValue(0.6f);
        slider->setValue(c.set, true);
        EXPECT_FLOAT_EQ(slider->value(), c.expected);
    }
    slider->setMaximumValue(20);
    slider->setMinimumValue(10);
    EXPECT_FLOAT_EQ(slider->value(), 10);
    slider->setValue(15);
    // A minimum above the maximum raises it, and the reverse.
    slider->setMinimumValue(30);
    EXPECT_FLOAT_EQ(slider->maximumValue(), 30);
    EXPECT_FLOAT_EQ(slider->value(), 30);
    slider->setMaximumValue(5);
    EXPECT_FLOAT_EQ(slider->minimumValue(), 5);
    EXPECT_FLOAT_EQ(slider->value(), 5);
    EXPECT_EQ(log, Strings{});
}

TEST_F(SliderTest, DragsAcrossACustomRange) {
    slider->setMinimumValue(10);
    slider->setMaximumValue(20);
    listen(slider);
    finger.drag({{34, 115}, {120, 115}}, 0.05);
    EXPECT_FLOAT_EQ(slider->value(), 15);
    EXPECT_EQ(log, (Strings{"down", "value", "upIn"}));
}

TEST_F(SliderTest, ThumbImagesSizeTheThumbPerState) {
    EXPECT_EQ(slider->intrinsicContentSize(), CGSizeMake(UIViewNoIntrinsicMetric, 31));
    EXPECT_EQ(
        slider
            ->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), 0)
            .size,
        CGSizeMake(28, 28));
    auto normal = solidImage(16, 40, kGreen);
    auto highlighted = solidImage(20, 20, kBlue);
    slider->setThumbImage(normal, UIControlState::Normal);
    EXPECT_EQ(slider->thumbImageForState(UIControlState::Normal), normal);
    // Without its own image, a state shows the normal one.
    EXPECT_EQ(slider->thumbImageForState(UIControlState::Highlighted), normal);
    EXPECT_EQ(slider->intrinsicContentSize(), CGSizeMake(UIViewNoIntrinsicMetric, 40));
    EXPECT_EQ(slider->sizeThatFits(CGSizeMake(90, 0)), CGSizeMake(90, 40));
    slider->setThumbImage(highlighted, UIControlState::Highlighted);
    EXPECT_EQ(slider->thumbImageForState(UIControlState::Highlighted), highlighted);
    const CGRect b = slider->bounds();
    // The thumb travels the width less its own: 184 points for 16.
    EXPECT_EQ(slider->thumbRectForBounds(b, slider->trackRectForBounds(b), 0.5f),
              CGRectMake(92, -4.5, 16, 40));
    slider->setThumbImage(nullptr, UIControlState::Normal);
    EXPECT_EQ(slider->thumbImageForState(UIControlState::Normal), nullptr);
}

// The picture a person checks: the minimum track left of a white round
// thumb, the maximum track right of it; with clear tracks and an image the
// thumb alone shows.
TEST_F(SliderTest, DrawsTheTracksEitherSideOfTheThumb) {
    slider->setValue(0.5f);
    slider->setMinimumTrackTintColor(UIColor::redColor());
    slider->setMaximumTrackTintColor(UIColor::blueColor());
    auto tinted = picture(slider, "slider.png");
    ASSERT_TRUE(tinted);
    EXPECT_TRUE(near(at(tinted, 40, 15.5), kRed, 2)) << at(tinted, 40, 15.5);
    EXPECT_TRUE(near(at(tinted, 160, 15.5), kBlue, 2)) << at(tinted, 160, 15.5);
    EXPECT_TRUE(near(at(tinted, 100, 15.5), kWhite, 2)) << at(tinted, 100, 15.5);
    EXPECT_EQ(at(tinted, 40, 12).a, 0) << "the track is 2 points high";

    slider->setMinimumTrackTintColor(UIColor::clearColor());
    slider->setMaximumTrackTintColor(UIColor::clearColor());
    slider->setThumbImage(solidImage(10, 10, kGreen), UIControlState::Normal);
    auto imaged = picture(slider, "slider-image-thumb.png");
    EXPECT_TRUE(near(at(imaged, 100, 15.5), kGreen, 2)) << at(imaged, 100, 15.5);
    EXPECT_EQ(at(imaged, 40, 15.5).a, 0);
    EXPECT_EQ(at(imaged, 160, 15.5).a, 0);
}
