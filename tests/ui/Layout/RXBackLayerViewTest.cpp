// The animated gradient background on the virtual clock: the colour pairs
// and when they change, the wait while the host is too short, one
// background per host tree, the shared palette position, and the end of
// the cycle after removal.
#include <gtest/gtest.h>

#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "ui/Layout/RXBackLayerView.h"
#include "ui/Layout/UIViewGradientBackground.h"

namespace {

CGColor rgb(int r, int g, int b) {
    return CGColor::rgb(r / 255.0, g / 255.0, b / 255.0, 1);
}

const std::vector<CGColor> kPalette = {rgb(55, 207, 242),  rgb(55, 163, 242),  rgb(68, 197, 255),
                                       rgb(134, 128, 255), rgb(173, 128, 255), rgb(142, 54, 212)};

std::vector<CGColor> pair(size_t k) {
    return {kPalette[k % 6], kPalette[(k + 1) % 6]};
}

class GradientBackgroundTest : public vctest::ControllersTest {
  protected:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        show(screen);
        host = screen->view();
    }
    Ref<RXBackLayerView> background(const Ref<UIView>& in) {
        return cast<RXBackLayerView>(in->viewWithTag(kGradientBackgroundTag));
    }
    // Advances the clock to `t` seconds after the start.
    void at(double t) {
        platform::testing::advance(t - elapsed);
        elapsed = t;
        window->layoutIfNeeded();
    }
    std::vector<CGColor> colours(const Ref<UIView>& in) {
        auto bg = background(in);
        return bg && bg->gradientLayer() ? bg->gradientLayer()->colors() : std::vector<CGColor>{};
    }

    Ref<vctest::LoggingController> screen;
    Ref<UIView> host;
    double elapsed = 0;
};

TEST_F(GradientBackgroundTest, ThePaletteInOrder) {
    addGradientLayerView(host);
    EXPECT_EQ(RXBackLayerView::colorRefArr(), kPalette);
    EXPECT_EQ(RXBackLayerView::paletteIndex(), 1u);
}

TEST_F(GradientBackgroundTest, TheBackgroundSitsBehindAndCoversTheHost) {
    auto content = alloc<UIView>();
    content->initWithFrame(CGRectMake(10, 10, 50, 50));
    host->addSubview(content);
    addGradientLayerView(host);
    auto bg = background(host);
    ASSERT_TRUE(bg);
    EXPECT_EQ(host->subviews().front(), bg);
    EXPECT_TRUE(bg->clipsToBounds());
    const auto& layer = bg->gradientLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->colors(), pair(0));
    EXPECT_EQ(layer->locations(), (std::vector<CGFloat>{0.5, 1.0}));
    EXPECT_EQ(layer->startPoint(), CGPointMake(1, 0));
    EXPECT_EQ(layer->endPoint(), CGPointMake(0, 1));
    // 20 points beyond every edge until the first layout pass.
    EXPECT_EQ(layer->frame(), CGRectMake(-20, -20, 40, 40));
    window->layoutIfNeeded();
    EXPECT_EQ(bg->frame(), host->bounds());
    EXPECT_EQ(layer->frame(), bg->bounds());
    EXPECT_TRUE(layer->contents());
}

// First change at 5 s, then one every 4 s (3-second fade, 1-second pause),
// round the palette and back to the start.
TEST_F(GradientBackgroundTest, ColourSequenceOnTheClock) {
    addGradientLayerView(host);
    struct Step {
        double t;
        size_t pair;
    };
    const Step steps[] = {{4.99, 0},  {5.01, 1},  {8.99, 1},  {9.01, 2},  {13.01, 3},
                          {17.01, 4}, {21.01, 5}, {24.99, 5}, {25.01, 0}, {29.01, 1}};
    for (const Step& s : steps) {
        at(s.t);
        EXPECT_EQ(colours(host), pair(s.pair)) << "at " << s.t;
    }
}

TEST_F(GradientBackgroundTest, AShortHostWaitsInStepsOfTwoSeconds) {
    auto strip = alloc<UIView>();
    strip->initWithFrame(CGRectMake(0, 100, 375, 63));
    host->addSubview(strip);
    addGradientLayerView(strip);
    // Checked at 5, 7, 9 …: no change while shorter than 64.
    for (double t : {5.01, 7.01, 8.5}) {
        at(t);
        EXPECT_EQ(colours(strip), pair(0)) << "at " << t;
    }
    strip->setFrame(CGRectMake(0, 100, 375, 64));
    at(8.99);
    EXPECT_EQ(colours(strip), pair(0));
    at(9.01);
    EXPECT_EQ(colours(strip), pair(1));
    at(13.01);
    EXPECT_EQ(colours(strip), pair(2));
}

TEST_F(GradientBackgroundTest, OneBackgroundPerHostTree) {
    addGradientLayerView(host);
    addGradientLayerView(host);
    int count = 0;
    for (const auto& v : host->subviews()) count += v->tag() == kGradientBackgroundTag;
    EXPECT_EQ(count, 1);

    // A host whose tree already holds one gets none of its own, and removal
    // takes the first found in the tree.
    auto outer = alloc<UIView>();
    outer->initWithFrame(CGRectMake(0, 0, 200, 200));
    auto inner = alloc<UIView>();
    inner->initWithFrame(CGRectMake(0, 0, 100, 100));
    outer->addSubview(inner);
    host->addSubview(outer);
    addGradientLayerView(inner);
    addGradientLayerView(outer);
    EXPECT_FALSE(cast<RXBackLayerView>(outer->subviews().front()));
    removeGradientLayerView(outer);
    EXPECT_FALSE(inner->viewWithTag(kGradientBackgroundTag));

    auto bare = alloc<UIView>();
    bare->initWithFrame(CGRectMake(0, 0, 10, 10));
    removeGradientLayerView(bare);  // nothing to remove
    EXPECT_TRUE(bare->subviews().empty());
}

TEST_F(GradientBackgroundTest, TwoBackgroundsShareThePalettePosition) {
    auto a = alloc<UIView>();
    a->initWithFrame(CGRectMake(0, 0, 375, 300));
    auto b = alloc<UIView>();
    b->initWithFrame(CGRectMake(0, 300, 375, 300));
    host->addSubview(a);
    host->addSubview(b);
    addGradientLayerView(a);
    addGradientLayerView(b);
    at(5.01);
    // Each step moves the shared position one on: the second takes the
    // pair after the first's.
    EXPECT_EQ(colours(a), pair(1));
    EXPECT_EQ(colours(b), pair(2));
    at(9.01);
    EXPECT_EQ(colours(a), pair(3));
    EXPECT_EQ(colours(b), pair(4));
}

TEST_F(GradientBackgroundTest, RemovalEndsTheCycle) {
    addGradientLayerView(host);
    at(6);  // mid-fade of the first change
    auto bg = background(host);
    ASSERT_TRUE(bg);
    const Weak<RXBackLayerView> weak = bg;
    const Ref<RXGradientLayer> layer = bg->gradientLayer();
    removeGradientLayerView(host);
    bg = nullptr;
    EXPECT_FALSE(host->viewWithTag(kGradientBackgroundTag));
    EXPECT_FALSE(layer->superlayer());
    EXPECT_FALSE(layer->hasAnimations());
    const size_t index = RXBackLayerView::paletteIndex();
    at(40);
    EXPECT_EQ(RXBackLayerView::paletteIndex(), index);
    EXPECT_EQ(layer->colors(), pair(1));
    // Nothing scheduled holds the view any more.
    EXPECT_TRUE(weak.expired());
}

TEST_F(GradientBackgroundTest, AStepAlreadyScheduledRunsOnceOnTheDetachedLayer) {
    addGradientLayerView(host);
    auto bg = background(host);
    const Ref<RXGradientLayer> layer = bg->gradientLayer();
    at(1);
    removeGradientLayerView(host);
    at(5.01);  // the first step was already pending
    EXPECT_EQ(layer->colors(), pair(1));
    at(30);
    EXPECT_EQ(layer->colors(), pair(1));
    EXPECT_EQ(RXBackLayerView::paletteIndex(), 2u);
}

TEST_F(GradientBackgroundTest, Picture) {
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(20, 300, 335, 40));
    label->setText("欢迎使用");
    label->setTextAlignment(NSTextAlignment::Center);
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::boldSystemFontOfSize(28));
    host->addSubview(label);
    addGradientLayerView(host);
    at(5.01);
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("gradient-background.png")));
}

}  // namespace
