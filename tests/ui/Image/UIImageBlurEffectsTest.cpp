/*
 * Checks the blur, tint, mask and saturation effects by running them on small painted pictures and
 * reading single pixels back. Several tests start from a picture that is black on the left and
 * white on the right, so spreading shows as grey near the edge and a disturbance elsewhere as a
 * departure from pure black or white. Pictures are painted in pixels but probed in points, so at
 * scale 2 an edge at pixel 40 lies at point 20. Colours that went through a blur or tint are
 * compared with a tolerance, pixels outside a mask or frame exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "UIKit/UIScreen.h"
#include "tests/ui/Image/ImageTestSupport.h"
#include "ui/Image/UIImageBlurEffects.h"

namespace {

using namespace imagetest;

class UIImageBlurEffectsTest : public ImageTest {};

// Black on the left half, white on the right: a blur shows as greys around
// the middle.
// Made at the screen's scale (2), so drawing it adds no resampling of its own.
UIImageRef edgeImage(size_t edgeAt = 40) {
    return paintedImage(80, 40, 2, [&](size_t x, size_t) { return x < edgeAt ? kBlack : kWhite; });
}

// A null image on either side counts as different, so a comparison also fails when an effect
// returned nothing. The pixel data must match exactly, without the tolerance that near allows.
bool sameImage(const UIImageRef& a, const UIImageRef& b) {
    return a && b && a->CGImage()->width() == b->CGImage()->width() &&
           a->CGImage()->argb32() == b->CGImage()->argb32();
}

TEST_F(UIImageBlurEffectsTest, BoxSizeGrowsWithRadiusAndScaleAndIsOdd) {
    struct Case {
        CGFloat radius, scale;
        uint32_t box;
    };
    // The expected boxes agree with floor(radius * scale * 1.88 + 0.5), plus one when that is
    // even. Radius 10 at scale 2 gives floor(38.1) = 38, so 39; radius 20 at scale 2 gives
    // floor(75.7) = 75, already odd. 20 at scale 3 and 30 at scale 2 are both 60 pixels and share
    // box 113.
    const Case cases[] = {
        {1, 1, 3}, {2, 1, 5}, {10, 2, 39}, {20, 2, 75}, {20, 3, 113}, {30, 2, 113}, {0.3, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blurBoxSize(c.radius, c.scale), c.box) << c.radius << "@" << c.scale;
}

TEST_F(UIImageBlurEffectsTest, EffectsWorkAtTheScreensScale) {
    struct Case {
        const platform::ScreenPreset* screen;
        CGFloat scale;
    };
    for (const Case& c : {Case{&platform::Screen375x667, 2}, Case{&platform::Screen375x812, 3}}) {
        // The screen has to be set before the effect runs, because the result takes its scale from
        // the screen and not from the picture. edgeImage stays at scale 2, so on the second screen
        // its 80 pixels come back as 120 for the same 40 points.
        platform::testing::setScreen(*c.screen);
        const UIImageRef made = applyBlurWithRadius(edgeImage(), 3, std::nullopt, 1, nullptr);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->scale(), c.scale);
        EXPECT_EQ(made->size(), CGSizeMake(40, 20));
        EXPECT_EQ(made->CGImage()->width(), size_t(40 * c.scale));
        // The blur radius is in points: the same spread at either scale.
        EXPECT_GT(pointPixel(made, 18, 10).r, 20) << c.scale;
        EXPECT_TRUE(near(pointPixel(made, 3, 10), kBlack, 1)) << c.scale;
    }
}

TEST_F(UIImageBlurEffectsTest, RefusedImagesGiveNothingAndALogLine) {
    struct Case {
        const char* name;
        UIImageRef image, mask;
        const char* line;
    };
    // One pixel at scale 2 is half a point, which is below the minimum of 1 although the picture
    // has pixels: the size check works in points. The mask case uses a valid picture, so that the
    // size check passes and the mask is what gets refused.
    const Case cases[] = {
        {"half a point wide", solidImage(1, 20, kRed, 2), nullptr,
         "*** error: invalid size: (0.50 x 10.00). Both dimensions must be >= 1: "},
        {"no pixels", alloc<UIImage>(), nullptr, "*** error: invalid size: (0.00 x 0.00)"},
        {"mask without pixels", solidImage(4, 4, kRed), alloc<UIImage>(),
         "*** error: maskImage must be backed by a CGImage: "},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const UIImageRef made = applyBlurWithRadius(c.image, 5, std::nullopt, 1.8, c.mask);
        // Reading the captured text also ends the capture. This has to happen on every turn, since
        // a second capture cannot start while one is running.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(made) << c.name;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.name << ": " << log;
    }
    EXPECT_FALSE(blurImage(nullptr));
}

TEST_F(UIImageBlurEffectsTest, BlurSpreadsEdgesAndExtendsThePictureEdges) {
    const UIImageRef blurred = applyBlurWithRadius(edgeImage(), 3, std::nullopt, 1, nullptr);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->size(), CGSizeMake(40, 20));
    EXPECT_EQ(blurred->scale(), 2);
    // Across the edge the greys step up from black to white.
    const RGBA left = pointPixel(blurred, 18, 10), right = pointPixel(blurred, 21, 10);
    EXPECT_GT(left.r, 20);
    EXPECT_LT(right.r, 235);
    EXPECT_LT(left.r, right.r);
    // Far from the edge, and at the picture's own edges and corners, the
    // colours stay as they were and opaque: nothing fades in from outside.
    for (const CGPoint p : {CGPointMake(0.2, 0.2), CGPointMake(0.2, 19.8), CGPointMake(3, 10)})
        EXPECT_TRUE(near(pointPixel(blurred, p.x, p.y), kBlack, 1)) << p.x << "," << p.y;
    // The picture is 40 points wide and 20 high, so 39.8 and 19.8 fall in its last pixel column
    // and row, where a blur mixing in transparent surroundings would show first.
    for (const CGPoint p : {CGPointMake(39.8, 0.2), CGPointMake(39.8, 19.8), CGPointMake(37, 10)})
        EXPECT_TRUE(near(pointPixel(blurred, p.x, p.y), kWhite, 1)) << p.x << "," << p.y;

    // The preset with its saturation change leaves greys grey, edges included.
    const UIImageRef grey = blurImage(solidImage(30, 30, RGBA{128, 128, 128, 255}));
    ASSERT_TRUE(grey);
    for (const CGPoint p : {CGPointMake(0.2, 0.2), CGPointMake(29.8, 29.8), CGPointMake(15, 15)})
        EXPECT_TRUE(near(pointPixel(grey, p.x, p.y), RGBA{128, 128, 128, 255}, 2))
            << pointPixel(grey, p.x, p.y);
}

TEST_F(UIImageBlurEffectsTest, MaskLimitsTheBlurAndAClearTintChangesNothing) {
    const UIImageRef image = edgeImage();
    // Opaque on the left 25 points only.
    const UIImageRef mask =
        paintedImage(80, 40, 2, [](size_t x, size_t) { return x < 50 ? kWhite : kClear; });
    // The edge at point 20 lies inside the mask, which ends at point 25, so the blur shows there.
    // The probes at 25.5 and 30 are past the mask and must be pure white.
    const UIImageRef masked = applyBlurWithRadius(image, 3, std::nullopt, 1, mask);
    ASSERT_TRUE(masked);
    EXPECT_GT(pointPixel(masked, 19.5, 10).r, 20);    // blurred where the mask shows
    EXPECT_EQ(pointPixel(masked, 25.5, 10), kWhite);  // sharp where it is clear
    EXPECT_EQ(pointPixel(masked, 30, 10), kWhite);

    // Here the edge is at pixel 60, which is point 30 and beyond the mask. Half a point to either
    // side must be exactly black and white, which shows that the original picture is drawn where
    // the mask is clear.
    const UIImageRef moved = edgeImage(60);
    const UIImageRef maskedMoved = applyBlurWithRadius(moved, 3, std::nullopt, 1, mask);
    ASSERT_TRUE(maskedMoved);
    EXPECT_EQ(pointPixel(maskedMoved, 29.5, 10), kBlack);  // the unblurred edge
    EXPECT_EQ(pointPixel(maskedMoved, 30.5, 10), kWhite);

    const UIImageRef untinted = applyBlurWithRadius(image, 3, std::nullopt, 1.4, nullptr);
    const UIImageRef clearTint = applyBlurWithRadius(image, 3, UIColor::clearColor(), 1.4, nullptr);
    EXPECT_TRUE(sameImage(untinted, clearTint));
    EXPECT_TRUE(sameImage(blurImageWithRadius(image, 3), clearTint));
}

TEST_F(UIImageBlurEffectsTest, TintsAndPresetsLayTheirColourOverTheResult) {
    const UIImageRef white = solidImage(20, 20, kWhite);
    struct Case {
        const char* name;
        UIImageRef made;
        RGBA expected;
    };
    // With alpha 0.6 over white, a channel the tint lacks keeps 0.4 of 255, which is 102, and a
    // channel it has in full stays at 255. That gives 255, 102, 102 for red and 102 throughout for
    // black.
    const Case cases[] = {
        {"opaque tint covers all", applyBlurWithRadius(white, 2, UIColor::blueColor(), 1, nullptr),
         kBlue},
        // The colour's own alpha is replaced by 0.6.
        {"tint effect, RGB colour", applyTintEffectWithColor(white, UIColor::redColor()),
         RGBA{255, 102, 102, 255}},
        {"tint effect, grey colour", applyTintEffectWithColor(white, UIColor::blackColor()),
         RGBA{102, 102, 102, 255}},
        {"light", applyLightEffect(white), kWhite},
        {"extra light", applyExtraLightEffect(white), RGBA{249, 249, 249, 255}},
        {"dark", applyDarkEffect(white), RGBA{89, 89, 89, 255}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.made) << c.name;
        for (const CGPoint p : {CGPointMake(0.2, 0.2), CGPointMake(10, 10)})
            EXPECT_TRUE(near(pointPixel(c.made, p.x, p.y), c.expected, 2))
                << c.name << " " << pointPixel(c.made, p.x, p.y);
    }
}

TEST_F(UIImageBlurEffectsTest, SaturationAloneIsApplied) {
    // Factor 0 without a blur: the luminance of red, not red.
    const UIImageRef red = solidImage(10, 10, kRed);
    const UIImageRef grey = applyBlurWithRadius(red, 0, std::nullopt, 0, nullptr);
    ASSERT_TRUE(grey);
    const RGBA p = pointPixel(grey, 5, 5);
    // Red has a luminance weight of about 0.2126, and 0.2126 * 255 is about 54 in each channel.
    EXPECT_TRUE(near(p, RGBA{54, 54, 54, 255}, 2)) << p;

    // With neither change the picture comes back as it was.
    const UIImageRef same = applyBlurWithRadius(red, 0, std::nullopt, 1, nullptr);
    ASSERT_TRUE(same);
    EXPECT_EQ(pointPixel(same, 5, 5), kRed);
}

TEST_F(UIImageBlurEffectsTest, BlurAtFrameBlursOnlyTheFrame) {
    const UIImageRef image = paintedImage(120, 40, 2, [](size_t x, size_t) {
        return (x / 4) % 2 == 0 ? kBlack : kWhite;  // 2-point stripes
    });
    const UIImageRef made = blurImageAtFrame(image, CGRectMake(20, 0, 20, 20));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), CGSizeMake(60, 20));
    // Each point column is sampled at its middle. The frame covers columns 20 to 39: outside it
    // the stripes must match the source exactly, right up to the border, and inside no column may
    // stay near black or white.
    for (size_t x = 0; x < 60; x += 1) {
        const RGBA got = pointPixel(made, x + 0.5, 10);
        const RGBA original = pointPixel(image, x + 0.5, 10);
        if (x < 20 || x >= 40)
            EXPECT_EQ(got, original) << x;
        else
            EXPECT_TRUE(got.r > 40 && got.r < 215) << x << " " << got;  // stripes melt
    }
}

}  // namespace
