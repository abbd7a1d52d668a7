// Progress views: a bar 2 points high whatever frame it gets, progress
// clamped to 0 … 1, the fill drawn from the left edge (animated when asked)
// and the bar scaled by a transform as a screen makes it thicker.
#include <cmath>

#include "ControlsTestSupport.h"
#include "UIKit/UIProgressView.h"

using namespace controlstest;

class ProgressViewTest : public ControlsTest {
  protected:
    Ref<UIProgressView> bar = addView<UIProgressView>(CGRectMake(10, 21, 100, 20));
};

TEST_F(ProgressViewTest, KeepsTheBarsHeight) {
    EXPECT_EQ(bar->frame(), CGRectMake(10, 21, 100, 2));
    EXPECT_EQ(bar->intrinsicContentSize(), CGSizeMake(UIViewNoIntrinsicMetric, 2));
    EXPECT_EQ(bar->sizeThatFits(CGSizeMake(250, 40)), CGSizeMake(250, 2));
}

TEST_F(ProgressViewTest, ProgressIsClampedToTheUnitRange) {
    struct Case {
        const char* name;
        float set;
        float expected;
    };
    const Case cases[] = {
        {"inside", 0.3f, 0.3f}, {"full", 1, 1},           {"above", 1.5f, 1},
        {"below", -0.5f, 0},    {"not a number", NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setProgress(0.6f);
        bar->setProgress(c.set);
        EXPECT_FLOAT_EQ(bar->progress(), c.expected);
    }
}

// The picture a person checks: the filled part in the progress colour, the
// rest in the track colour.
TEST_F(ProgressViewTest, DrawsTheFillFromTheLeftOverTheTrack) {
    bar->setProgress(0.3f);
    bar->setProgressTintColor(UIColor::redColor());
    bar->setTrackTintColor(UIColor::blueColor());
    auto s = picture(bar, "progress.png");
    ASSERT_TRUE(s);
    EXPECT_TRUE(near(at(s, 5, 1), kRed, 2)) << at(s, 5, 1);
    EXPECT_TRUE(near(at(s, 29, 1), kRed, 2)) << at(s, 29, 1);
    EXPECT_TRUE(near(at(s, 31, 1), kBlue, 2)) << at(s, 31, 1);
    EXPECT_TRUE(near(at(s, 99, 1), kBlue, 2)) << at(s, 99, 1);

    // By default the fill takes the tint, the track a light grey.
    auto holder = addView<UIView>(CGRectMake(0, 100, 200, 20));
    holder->setTintColor(UIColor::greenColor());
    auto fresh = addView<UIProgressView>(CGRectMake(0, 0, 100, 2), holder);
    fresh->setProgress(0.3f);
    auto plain = picture(fresh, "progress-default.png");
    EXPECT_TRUE(near(at(plain, 5, 1), kGreen, 2)) << at(plain, 5, 1);
    const RGBA track = at(plain, 80, 1);
    EXPECT_EQ(track.r, track.b);
    EXPECT_GT(track.r, 150);
    EXPECT_LT(track.r, 220);
}

TEST_F(ProgressViewTest, AnimatedChangeGrowsTheFill) {
    bar->setProgressTintColor(UIColor::redColor());
    bar->setTrackTintColor(UIColor::blueColor());
    bar->setProgress(0.8f, true);
    EXPECT_FLOAT_EQ(bar->progress(), 0.8f);
    platform::testing::advance(0.125);
    auto mid = picture(bar, "progress-mid.png");
    // Halfway through the ease in and out: about 40 points filled.
    EXPECT_TRUE(near(at(mid, 30, 1), kRed, 2)) << at(mid, 30, 1);
    EXPECT_TRUE(near(at(mid, 60, 1), kBlue, 2)) << at(mid, 60, 1);
    platform::testing::advance(1);
    auto done = picture(bar, "progress-done.png");
    EXPECT_TRUE(near(at(done, 75, 1), kRed, 2)) << at(done, 75, 1);
    EXPECT_TRUE(near(at(done, 85, 1), kBlue, 2)) << at(done, 85, 1);
}

// A screen thickens the bar by half with a transform and rounds it.
TEST_F(ProgressViewTest, ScaledAndRoundedByTheScreen) {
    auto holder = addView<UIView>(CGRectMake(0, 0, 120, 44));
    holder->addSubview(bar);
    bar->setProgress(1);
    bar->setProgressTintColor(UIColor::whiteColor());
    bar->layer()->setCornerRadius(1.5);
    bar->setClipsToBounds(true);
    bar->setTransform(CGAffineTransformMakeScale(1, 1.5));
    auto s = picture(holder, "progress-scaled.png");
    ASSERT_TRUE(s);
    // Centred on y 22, three points high: 20.5 to 23.5.
    EXPECT_TRUE(near(at(s, 60, 20.6), kWhite, 2)) << at(s, 60, 20.6);
    EXPECT_TRUE(near(at(s, 60, 23.4), kWhite, 2)) << at(s, 60, 23.4);
    EXPECT_EQ(at(s, 60, 20.4).a, 0);
    EXPECT_EQ(at(s, 60, 23.6).a, 0);
    EXPECT_LT(at(s, 10.1, 20.6).a, 128) << "the rounded corner";
}
