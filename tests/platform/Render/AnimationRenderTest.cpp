#include <vector>

#include "QuartzCore/CABasicAnimation.h"
#include "RenderTestSupport.h"

namespace {

using namespace rendertest;
using platform::testing::advance;

Ref<CABasicAnimation> linear(const char* keyPath, CAAnimationValue from, CAAnimationValue to) {
    auto anim = CABasicAnimation::animationWithKeyPath(keyPath);
    anim->setFromValue(std::move(from));
    anim->setToValue(std::move(to));
    anim->setDuration(1);
    return anim;
}

class AnimationRender : public RenderTest {};

TEST_F(AnimationRender, ASnapshotMidAnimationShowsThePresentationValues) {
    // A 20×12 white root; a red 4×4 square sliding right along the top row;
    // a blue square fading in below it; the root itself turning from white
    // to black.
    auto root = makeLayer(CGRectMake(0, 0, 20, 12), kWhite);
    auto slider = makeLayer(CGRectMake(16, 0, 4, 4), kRed);  // the model: at the end
    auto fader = makeLayer(CGRectMake(0, 6, 4, 4), kBlue);
    root->addSublayer(slider);
    root->addSublayer(fader);
    slider->addAnimation(linear("position", CGPointMake(2, 2), CGPointMake(18, 2)), "slide");
    fader->addAnimation(linear("opacity", 0.0, 1.0), "fade");
    root->addAnimation(linear("backgroundColor", colorOf(kWhite), colorOf(kBlack)), "dim");

    struct Probe {
        int x, y;
        RGBA expected;
    };
    struct Moment {
        double at;
        std::vector<Probe> probes;
    } moments[] = {
        {0.5,
         {{9, 1, kRed},                   // the square is centred at x = 10
          {7, 1, {128, 128, 128, 255}},   // left of it: the half-dimmed root
          {17, 1, {128, 128, 128, 255}},  // where the model puts it: not yet
          {1, 7, {64, 64, 191, 255}}}},   // half blue over half grey
        {1.5,                             // every animation over: the model shows
         {{17, 1, kRed}, {9, 1, kWhite}, {1, 7, kBlue}}},
    };
    double now = 0;
    for (const auto& m : moments) {
        advance(m.at - now);
        now = m.at;
        auto s = render(root);
        ASSERT_TRUE(s);
        for (const auto& p : m.probes)
            EXPECT_TRUE(near(pixel(s.get(), p.x, p.y), p.expected, 2))
                << "at " << m.at << " s, pixel (" << p.x << "," << p.y
                << "): " << pixel(s.get(), p.x, p.y) << " wanted " << p.expected;
    }
    EXPECT_FALSE(root->hasAnimations());
    EXPECT_EQ(slider->position(), CGPointMake(18, 2)) << "rendering changed no model value";
}

}  // namespace
