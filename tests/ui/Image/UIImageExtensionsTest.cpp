/*
 * Checks the helpers that make, ring, stretch, scale, grey, average, crop, compose and tile
 * images, using small painted pictures whose colours tell where each pixel came from. The main
 * thing to keep apart is points and pixels: pixel reads raw pixels, pointPixel takes points, and
 * the two agree only at scale 1. Some helpers return scale 1, some the screen's scale of 2 and
 * some the scale of their input, so the tests check scale together with size.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ui/Image/ImageTestSupport.h"
#include "ui/Image/UIImageExtensions.h"

namespace {

using namespace imagetest;

class UIImageExtensionsTest : public ImageTest {};

TEST_F(UIImageExtensionsTest, ColourAndDiscImagesHaveTheirSizeScaleAndShape) {
    const UIImageRef dot = imageWithColor(UIColor::redColor());
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->size(), CGSizeMake(1, 1));
    EXPECT_EQ(dot->scale(), 1);
    EXPECT_EQ(pixel(dot, 0, 0), kRed);

    const UIImageRef bar = imageWithColor(UIColor::blueColor(), CGSizeMake(3, 2));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->size(), CGSizeMake(3, 2));
    EXPECT_EQ(pixel(bar, 2, 1), kBlue);

    // Radius 5, padding 2: a 14-point square with a 10-point disc at (2, 2).
    const UIImageRef padded = roundImageWithColor(UIColor::greenColor(), 5, 2);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->size(), CGSizeMake(14, 14));
    EXPECT_EQ(padded->scale(), 1);
    struct Probe {
        size_t x, y;
        RGBA expected;
    };
    // The side is 2 * (5 + 2) = 14, and the disc covers pixels 2 to 11 on the middle row, so 1 and
    // 12 are just outside. Pixel (2, 2) is the corner of the disc's square: its centre is about
    // 6.4 from the disc's centre, beyond the radius of 5.
    for (const Probe& p : {Probe{7, 7, kGreen}, Probe{2, 7, kGreen}, Probe{11, 7, kGreen},
                           Probe{7, 2, kGreen}, Probe{1, 7, kClear}, Probe{12, 7, kClear},
                           Probe{7, 12, kClear}, Probe{0, 0, kClear}, Probe{2, 2, kClear}}) {
        const RGBA got = pixel(padded, p.x, p.y);
        // Pixels on the rim may be partly covered, so a clear probe may have a little alpha and a
        // filled one may be some way off the full colour.
        if (p.expected == kClear)
            EXPECT_LE(got.a, 40) << p.x << "," << p.y;
        else
            EXPECT_TRUE(near(got, p.expected, 60)) << p.x << "," << p.y << " " << got;
    }
    const UIImageRef plain = roundImageWithColor(UIColor::greenColor(), 5);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), CGSizeMake(10, 10));
    EXPECT_EQ(pixel(plain, 0, 0).a, 0);
    EXPECT_EQ(pixel(plain, 5, 5), kGreen);
}

TEST_F(UIImageExtensionsTest, CircleImageRingsTheImageAndCutsATallOneAtTheBottom) {
    // Screen scale is 2: points are read through pointPixel.
    const UIImageRef square =
        circleImageWithOrigImage(solidImage(10, 10, kGreen), 2, UIColor::redColor());
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), CGSizeMake(14, 14));
    EXPECT_EQ(square->scale(), 2);
    // The canvas is 10 + 2 * 2 = 14 points, with the circle centred at (7, 7). The picture fills
    // radius 5 and the ring runs from there to 7. The points (0.6, 7) and (2.5, 2.5) are both
    // about 6.4 from the centre and so in the ring; (1, 1) is about 8.5 away and outside.
    EXPECT_EQ(pointPixel(square, 7, 7), kGreen);
    EXPECT_EQ(pointPixel(square, 0.6, 7), kRed);    // in the ring
    EXPECT_EQ(pointPixel(square, 7, 13.4), kRed);   // ring at the bottom
    EXPECT_EQ(pointPixel(square, 2.5, 2.5), kRed);  // ring, towards the corner
    EXPECT_EQ(pointPixel(square, 1, 1).a, 0);       // outside the circle
    EXPECT_EQ(pointPixel(square, 0.2, 0.2).a, 0);

    // A tall image: the circle is as wide as the canvas, so below it nothing.
    const UIImageRef tall =
        circleImageWithOrigImage(solidImage(10, 20, kGreen), 2, UIColor::redColor());
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->size(), CGSizeMake(14, 24));
    // The canvas is 14 x 24 but the circle's diameter is still 14, placed at the top. Point (7,
    // 20) is 13 below its centre and stays clear.
    EXPECT_EQ(pointPixel(tall, 7, 7), kGreen);
    EXPECT_EQ(pointPixel(tall, 7, 20).a, 0);

    // No resource of that name: a disc of the border colour, 2b wide.
    const UIImageRef missing = circleImageWithName("no-such-picture", 3, UIColor::blueColor());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->size(), CGSizeMake(6, 6));
    EXPECT_EQ(pointPixel(missing, 3, 3), kBlue);
    EXPECT_FALSE(vsa_originalImageNamed("no-such-picture"));
    EXPECT_FALSE(vsa_templateImageNamed("no-such-picture"));
}

TEST_F(UIImageExtensionsTest, NamedImagesKeepTheirRenderingModeAndRingTheirPicture) {
    // A resource root of this test's own with one 10-point picture.
    const std::string root = harness_.home() + "/resources";
    std::filesystem::create_directories(root + "/images");
    const auto png = UIImagePNGRepresentation(solidImage(20, 20, kGreen, 2));
    ASSERT_TRUE(png && png->writeToFile(root + "/images/dot@2x.png", true));
    ::setenv("PHONECLIENT_RESOURCES", root.c_str(), 1);

    struct Case {
        UIImageRef image;
        UIImageRenderingMode mode;
    };
    for (const Case& c :
         {Case{vsa_originalImageNamed("dot"), UIImageRenderingMode::AlwaysOriginal},
          Case{vsa_templateImageNamed("dot"), UIImageRenderingMode::AlwaysTemplate}}) {
        ASSERT_TRUE(c.image);
        EXPECT_EQ(c.image->renderingMode(), c.mode);
        EXPECT_EQ(c.image->size(), CGSizeMake(10, 10));
    }
    // The canvas grows by the border on both sides, 10 + 2 * 1 = 12. Point (6, 0.6) is 5.4 from
    // the centre, between the picture's radius of 5 and the outer 6.
    const UIImageRef ringed = circleImageWithName("dot", 1, UIColor::redColor());
    ASSERT_TRUE(ringed);
    EXPECT_EQ(ringed->size(), CGSizeMake(12, 12));
    EXPECT_EQ(pointPixel(ringed, 6, 6), kGreen);
    EXPECT_EQ(pointPixel(ringed, 6, 0.6), kRed);
}

TEST_F(UIImageExtensionsTest, ResizableCapsAreHalfTheSizeFloored) {
    struct Case {
        size_t width, height;
        CGFloat scale;
        UIEdgeInsets caps;
    };
    // The caps come from the size in points, in the order top, left, bottom, right. 21 x 9 at
    // scale 1 halves to 10.5 and 4.5, floored to 10 and 4. At scale 2 the same pixels are 10.5 x
    // 4.5 points, which halve to 5.25 and 2.25 and floor to 5 and 2.
    const Case cases[] = {
        {21, 9, 1, UIEdgeInsetsMake(4, 10, 4, 10)},
        {1, 1, 1, UIEdgeInsetsMake(0, 0, 0, 0)},
        {10, 6, 1, UIEdgeInsetsMake(3, 5, 3, 5)},
        {21, 9, 2, UIEdgeInsetsMake(2, 5, 2, 5)},  // 10.5 × 4.5 points
    };
    for (const Case& c : cases) {
        const UIImageRef image = resizableImage(solidImage(c.width, c.height, kRed, c.scale));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->capInsets(), c.caps) << c.width << "x" << c.height << "@" << c.scale;
        EXPECT_EQ(image->resizingMode(), UIImageResizingMode::Tile);
    }
}

TEST_F(UIImageExtensionsTest, ScalingKeepsTheAspectRatioAndTheUprightPicture) {
    const UIImageRef source = quadrantImage(200, 150);
    struct Case {
        const char* name;
        UIImageRef image;
    };
    // Both calls must reach the same size: a width of 100 gives 150 * 100 / 200 = 75, and a height
    // of 75 gives 200 * 75 / 150 = 100.
    const Case cases[] = {{"fixed width 100", scaleWithFixedWidth(source, 100)},
                          {"fixed height 75", scaleWithFixedHeight(source, 75)}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.image) << c.name;
        EXPECT_EQ(c.image->size(), CGSizeMake(100, 75)) << c.name;
        EXPECT_EQ(c.image->scale(), 2) << c.name;
        // The four probes sit near the middle of each quadrant, away from the borders where
        // resampling mixes colours. A picture drawn upside down would swap red with blue and green
        // with white.
        EXPECT_TRUE(near(pointPixel(c.image, 25, 18), kRed, 2)) << c.name;
        EXPECT_TRUE(near(pointPixel(c.image, 75, 18), kGreen, 2)) << c.name;
        EXPECT_TRUE(near(pointPixel(c.image, 25, 56), kBlue, 2)) << c.name;
        EXPECT_TRUE(near(pointPixel(c.image, 75, 56), kWhite, 2)) << c.name;
    }
}

TEST_F(UIImageExtensionsTest, GreyScaleIsOnePixelPerWholePointWithoutAlpha) {
    // The colour depends on the column only, and the row holds exactly six entries, so the width
    // passed here must not exceed 6.
    const UIImageRef source = paintedImage(6, 2, 1, [](size_t x, size_t) {
        const RGBA row[] = {kWhite, kBlack, kClear, RGBA{128, 128, 128, 255}, kRed, kGreen};
        return row[x];
    });
    const UIImageRef grey = grayScale(source);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->size(), CGSizeMake(6, 2));
    EXPECT_EQ(grey->CGImage()->layout(), platform::detail::PixelLayout::Gray8);
    EXPECT_EQ(pixel(grey, 0, 0), kWhite);
    EXPECT_EQ(pixel(grey, 1, 0), kBlack);
    EXPECT_EQ(pixel(grey, 2, 1), kBlack);  // transparent turns black
    EXPECT_TRUE(near(pixel(grey, 3, 0), RGBA{128, 128, 128, 255}, 1)) << pixel(grey, 3, 0);
    const RGBA red = pixel(grey, 4, 0), green = pixel(grey, 5, 0);
    EXPECT_EQ(red.r, red.g);
    EXPECT_EQ(red.g, red.b);
    EXPECT_LT(red.r, green.r);  // green is the brighter primary

    // 5 × 3 pixels at scale 2 are 2.5 × 1.5 points: 2 × 1 grey pixels.
    const UIImageRef half = grayScale(solidImage(5, 3, kWhite, 2));
    // The point size is cut down to whole pixels, not rounded up. A width of 0.5 points therefore
    // becomes 0 pixels, which is why the 1 x 4 picture below gives nothing.
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), CGSizeMake(2, 1));
    EXPECT_EQ(half->scale(), 1);
    // Under one pixel nothing can be made.
    EXPECT_FALSE(grayScale(solidImage(1, 4, kWhite, 2)));
    EXPECT_FALSE(grayScale(nullptr));
}

TEST_F(UIImageExtensionsTest, AverageColourOfOpaqueAndTransparentImages) {
    struct Case {
        const char* name;
        UIImageRef image;
        UIColor expected;
    };
    // In the quadrant picture each channel is full in two quarters out of four: red in the red and
    // white ones, green in the green and white ones, blue in the blue and white ones. Each
    // averages 0.5.
    const Case cases[] = {
        {"red", solidImage(8, 8, kRed), UIColor(1, 0, 0, 1)},
        {"half red half blue",
         paintedImage(8, 8, 1, [](size_t x, size_t) { return x < 4 ? kRed : kBlue; }),
         UIColor(0.5, 0, 0.5, 1)},
        {"quadrants", quadrantImage(16, 16, 2), UIColor(0.5, 0.5, 0.5, 1)},
        {"transparent", solidImage(8, 8, kClear), UIColor(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        const UIColor got = averageColor(c.image);
        EXPECT_NEAR(got.r, c.expected.r, 0.02) << c.name;
        EXPECT_NEAR(got.g, c.expected.g, 0.02) << c.name;
        EXPECT_NEAR(got.b, c.expected.b, 0.02) << c.name;
        EXPECT_NEAR(got.a, c.expected.a, 0.02) << c.name;
    }
}

TEST_F(UIImageExtensionsTest, CroppingTakesPointsTimesScaleAndKeepsScale) {
    const UIImageRef source = quadrantImage(40, 40, 2);  // 20 × 20 points
    struct Case {
        CGRect frame;
        CGSize size;
        RGBA topLeft;
    };
    // Frames are in points and multiplied by 2 to find the pixels. The first one cuts pixels 20 to
    // 39 across and 0 to 19 down, exactly the green quadrant. The last would run from pixel 30 to
    // 70 but the picture ends at 40, so 10 pixels or 5 points remain.
    const Case cases[] = {
        {CGRectMake(10, 0, 10, 10), CGSizeMake(10, 10), kGreen},
        {CGRectMake(0, 10, 5, 4), CGSizeMake(5, 4), kBlue},
        {CGRectMake(15, 15, 20, 20), CGSizeMake(5, 5), kWhite},  // clamped to the image
    };
    for (const Case& c : cases) {
        const UIImageRef piece = croppedImageAtFrame(source, c.frame);
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->scale(), 2);
        EXPECT_EQ(piece->size(), c.size);
        EXPECT_EQ(pixel(piece, 0, 0), c.topLeft);
        // Checking the opposite corner as well shows that the piece does not reach into a
        // neighbouring quadrant.
        EXPECT_EQ(pixel(piece, piece->CGImage()->width() - 1, piece->CGImage()->height() - 1),
                  c.topLeft);
    }
    EXPECT_FALSE(croppedImageAtFrame(source, CGRectMake(30, 30, 5, 5)));
}

TEST_F(UIImageExtensionsTest, ComposingDrawsTheSecondImageAtItsOwnSize) {
    const UIImageRef base = solidImage(10, 10, kWhite);
    const UIImageRef stamp = solidImage(2, 2, kRed);
    // Only the origin of the rectangle counts. Whether its size is larger than the stamp, empty or
    // smaller, the 2 x 2 stamp covers pixels 3 to 4 across and 4 to 5 down, and the probes just
    // outside stay white.
    for (const CGSize rectSize : {CGSizeMake(50, 50), CGSizeMake(0, 0), CGSizeMake(1, 1)}) {
        const UIImageRef made =
            addImageToImage(base, stamp, CGRectMake(3, 4, rectSize.width, rectSize.height));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->size(), CGSizeMake(10, 10));
        EXPECT_EQ(made->scale(), 1);
        EXPECT_EQ(pixel(made, 3, 4), kRed) << rectSize.width;
        EXPECT_EQ(pixel(made, 4, 5), kRed) << rectSize.width;
        EXPECT_EQ(pixel(made, 5, 5), kWhite) << rectSize.width;
        EXPECT_EQ(pixel(made, 4, 6), kWhite) << rectSize.width;
        EXPECT_EQ(pixel(made, 2, 4), kWhite) << rectSize.width;
    }
    // The receiver's scale is kept.
    const UIImageRef sharp = addImageToImage(solidImage(8, 8, kWhite, 2), stamp, CGRectZero);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->scale(), 2);
    EXPECT_EQ(sharp->size(), CGSizeMake(4, 4));
    // The stamp is 2 points wide at scale 1, so on this scale 2 canvas it covers 4 x 4 pixels.
    // Point 1.5 is inside it and point 2.5 is outside.
    EXPECT_EQ(pointPixel(sharp, 1.5, 1.5), kRed);
    EXPECT_EQ(pointPixel(sharp, 2.5, 2.5), kWhite);
}

TEST_F(UIImageExtensionsTest, FillClipTilesFromTheOrigin) {
    const UIImageRef tile =
        paintedImage(2, 2, 1, [](size_t x, size_t y) { return x == 0 && y == 0 ? kRed : kBlue; });
    // Neither 5 nor 3 is a multiple of the tile's 2 pixels, so the last column and row show a tile
    // that is cut off. Red falls on even columns of even rows, including (4, 2).
    const UIImageRef filled = fillClipSize(tile, CGSizeMake(5, 3));
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->size(), CGSizeMake(5, 3));
    EXPECT_EQ(filled->scale(), 1);
    for (size_t y = 0; y < 3; ++y)
        for (size_t x = 0; x < 5; ++x)
            EXPECT_EQ(pixel(filled, x, y), x % 2 == 0 && y % 2 == 0 ? kRed : kBlue)
                << x << "," << y;
}

}  // namespace
