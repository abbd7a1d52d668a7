#include <gtest/gtest.h>

#include "UIKit/Image/UIImage.h"
#include "UIKit/Image/UIImageGraphics.h"
#include "platform/UIKit/Image/UIImageTestSupport.h"

namespace {
using uiimagetest::drawn;
using uiimagetest::imageOf;
using uiimagetest::lettersOf;
using uiimagetest::UIImageTest;

TEST_F(UIImageTest, DrawInRectIsUprightWhereDrawImageIsFlipped) {
    // Red on top of black.
    auto image = UIImage::imageWithCGImage(imageOf("R K"));
    const CGRect rect = CGRectMake(0, 0, 1, 2);
    auto viaUIImage = drawn(1, 2, 1, [&](const CGContextRef&) { image->drawInRect(rect); });
    auto viaCG = drawn(
        1, 2, 1, [&](const CGContextRef& c) { CGContextDrawImage(c, rect, image->CGImage()); });
    EXPECT_EQ(lettersOf(viaUIImage), "R K");
    EXPECT_EQ(lettersOf(viaCG), "K R");  // as on the device: upside down in a UIKit context
}

TEST_F(UIImageTest, DrawingHonoursTheOrientation) {
    struct Case {
        UIImageOrientation orientation;
        std::string shown;
    };
    const Case cases[] = {
        {UIImageOrientation::Up, "RGB KW."},
        {UIImageOrientation::Down, ".WK BGR"},
        {UIImageOrientation::UpMirrored, "BGR .WK"},
        {UIImageOrientation::DownMirrored, "KW. RGB"},
        {UIImageOrientation::Right, "KR WG .B"},
        {UIImageOrientation::Left, "B. GW RK"},
        {UIImageOrientation::LeftMirrored, "RK GW B."},
        {UIImageOrientation::RightMirrored, ".B WG KR"},
    };
    for (const auto& c : cases) {
        auto image = UIImage::imageWithCGImage(imageOf("RGB KW."), 1, c.orientation);
        const CGSize s = image->size();
        auto out = drawn(s.width, s.height, 1,
                         [&](const CGContextRef&) { image->drawAtPoint(CGPointZero); });
        EXPECT_EQ(lettersOf(out), c.shown) << int(c.orientation);
    }
}

TEST_F(UIImageTest, DrawingPlacesPointsAtTheContextScale) {
    // 2 × 2 pixels at scale 2 are one point; drawn at (1, 0) in a 2 × 1
    // point context at scale 2 they fill the right half.
    auto image = UIImage::imageWithCGImage(imageOf("RG BW"), 2);
    auto out = drawn(2, 1, 2, [&](const CGContextRef&) { image->drawAtPoint(CGPointMake(1, 0)); });
    EXPECT_EQ(lettersOf(out), "..RG ..BW");
    // Without a current context nothing happens (and nothing crashes).
    image->drawInRect(CGRectMake(0, 0, 1, 1));
}

TEST_F(UIImageTest, BlendModeAndAlpha) {
    auto red = UIImage::imageWithCGImage(imageOf("R"));
    auto clear = UIImage::imageWithCGImage(imageOf("."));
    auto half = drawn(1, 1, 1, [&](const CGContextRef&) {
        red->drawInRect(CGRectMake(0, 0, 1, 1), CGBlendMode::Normal, 0.5);
    });
    const uint32_t p = half->argb32()[0];
    EXPECT_NEAR(int(p >> 24), 128, 1);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 1);  // premultiplied red
    auto copied = drawn(1, 1, 1, [&](const CGContextRef&) {
        red->drawInRect(CGRectMake(0, 0, 1, 1));
        clear->drawInRect(CGRectMake(0, 0, 1, 1), CGBlendMode::Copy, 1);
    });
    EXPECT_EQ(lettersOf(copied), ".");
    auto over = drawn(1, 1, 1, [&](const CGContextRef&) {
        red->drawInRect(CGRectMake(0, 0, 1, 1));
        clear->drawInRect(CGRectMake(0, 0, 1, 1));
    });
    EXPECT_EQ(lettersOf(over), "R");
    // The context's own state is as it was afterwards.
    drawn(1, 1, 1, [&](const CGContextRef& c) {
        red->drawInRect(CGRectMake(0, 0, 1, 1), CGBlendMode::Copy, 0.25);
        EXPECT_EQ(c->blendMode(), CGBlendMode::Normal);
        EXPECT_EQ(c->alpha(), 1);
    });
}

// Corners R, edges K (left/right) and G B (top/bottom, centre): the
// middle column pattern "G B" repeats when tiled and widens when stretched.
TEST_F(UIImageTest, NinePatchTilesOrStretchesTheMiddle) {
    const auto source = imageOf("RGBR KGBK RGBR");
    const UIEdgeInsets caps = UIEdgeInsetsMake(1, 1, 1, 1);
    auto tile = UIImage::imageWithCGImage(source)->resizableImageWithCapInsets(
        caps, UIImageResizingMode::Tile);
    auto stretch = UIImage::imageWithCGImage(source)->resizableImageWithCapInsets(
        caps, UIImageResizingMode::Stretch);

    auto tiled =
        drawn(8, 3, 1, [&](const CGContextRef&) { tile->drawInRect(CGRectMake(0, 0, 8, 3)); });
    EXPECT_EQ(lettersOf(tiled), "RGBGBGBR KGBGBGBK RGBGBGBR");

    auto stretched =
        drawn(8, 3, 1, [&](const CGContextRef&) { stretch->drawInRect(CGRectMake(0, 0, 8, 3)); });
    const std::string s = lettersOf(stretched);
    // Corners and caps stay; the middle goes G G … B B without repeating.
    EXPECT_EQ(s.substr(0, 3), "RGG") << s;
    EXPECT_EQ(s.substr(5, 3), "BBR") << s;
    EXPECT_EQ(s[9], 'K') << s;
    EXPECT_EQ(s[16], 'K') << s;

    // Taller than the source: the caps rows stay one pixel, the middle row
    // repeats (tile) in both directions.
    auto tall =
        drawn(4, 5, 1, [&](const CGContextRef&) { tile->drawInRect(CGRectMake(0, 0, 4, 5)); });
    EXPECT_EQ(lettersOf(tall), "RGBR KGBK KGBK KGBK RGBR");

    // Narrower than the caps: the caps shrink to fit, the middle vanishes.
    auto narrow =
        drawn(2, 3, 1, [&](const CGContextRef&) { tile->drawInRect(CGRectMake(0, 0, 2, 3)); });
    EXPECT_EQ(lettersOf(narrow), "RR KK RR");

    // A resizable template is tinted patch by patch.
    auto tinted = drawn(8, 3, 1, [&](const CGContextRef&) {
        tile->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate)
            ->drawInRect(CGRectMake(0, 0, 8, 3), UIColor::colorWithRed(1, 1, 0, 1));
    });
    EXPECT_EQ(lettersOf(tinted), "YYYYYYYY YYYYYYYY YYYYYYYY");

    // Caps in points: at scale 2 a one-point cap is two pixels.
    auto big = UIImage::imageWithCGImage(imageOf("RRGBRR RRGBRR KKGBKK KKGBKK RRGBRR RRGBRR"), 2)
                   ->resizableImageWithCapInsets(caps, UIImageResizingMode::Tile);
    auto scaled =
        drawn(4, 3, 2, [&](const CGContextRef&) { big->drawInRect(CGRectMake(0, 0, 4, 3)); });
    EXPECT_EQ(lettersOf(scaled).substr(0, 8), "RRGBGBRR");
}

TEST_F(UIImageTest, TemplatesAreTintedWhereViewsAskForIt) {
    // Opaque red, transparent, half-transparent black.
    std::vector<uint32_t> px = {uiimagetest::letterColour('R'), 0,
                                platform::imageio::packARGB(128, 0, 0, 0)};
    auto image =
        UIImage::imageWithCGImage(CGImage::create(3, 1, px, platform::detail::PixelLayout::ARGB32));
    const UIColor blue = UIColor::blueColor();
    struct Case {
        UIImageRenderingMode mode;
        bool automaticIsTemplate;
        bool tinted;
    };
    const Case cases[] = {
        {UIImageRenderingMode::AlwaysTemplate, false, true},
        {UIImageRenderingMode::AlwaysOriginal, true, false},
        {UIImageRenderingMode::Automatic, false, false},
        {UIImageRenderingMode::Automatic, true, true},
    };
    for (const auto& c : cases) {
        auto i = image->imageWithRenderingMode(c.mode);
        auto out = drawn(3, 1, 1, [&](const CGContextRef&) {
            i->drawInRect(CGRectMake(0, 0, 3, 1), blue, c.automaticIsTemplate);
        });
        const auto& w = out->argb32();
        EXPECT_EQ(lettersOf(out).substr(0, 2), c.tinted ? "B." : "R.") << int(c.mode);
        // The shape's alpha is kept; a tinted pixel takes the tint's colour.
        EXPECT_NEAR(int(w[2] >> 24), 128, 1);
        EXPECT_NEAR(int(w[2] & 0xFF), c.tinted ? 128 : 0, 1);
    }
    // An opaque template (no alpha channel) is a full block of tint.
    auto opaque = UIImage::imageWithCGImage(CGImage::create(2, 1, {0xFF000000u, 0xFFFFFFFFu},
                                                            platform::detail::PixelLayout::XRGB32))
                      ->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate);
    auto block = drawn(2, 1, 1, [&](const CGContextRef&) {
        opaque->drawInRect(CGRectMake(0, 0, 2, 1), UIColor::greenColor());
    });
    EXPECT_EQ(lettersOf(block), "GG");
}

TEST_F(UIImageTest, ImageContextGivesAnImageAtItsScale) {
    auto red = UIImage::imageWithCGImage(imageOf("R"));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 2), false, 2);
    red->drawInRect(CGRectMake(0, 0, 3, 2));
    // Balanced state changes leave the scale readable.
    CGContextSaveGState(UIGraphicsGetCurrentContext());
    CGContextTranslateCTM(UIGraphicsGetCurrentContext(), 5, 5);
    CGContextRestoreGState(UIGraphicsGetCurrentContext());
    UIImageRef image = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size().width, 3);
    EXPECT_EQ(image->size().height, 2);
    EXPECT_EQ(image->CGImage()->width(), 6u);
    EXPECT_EQ(lettersOf(image->CGImage()), "RRRRRR RRRRRR RRRRRR RRRRRR");

    // Screen scale for scale 0.
    platform::detail::setImageContextScreenScale(3);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 1), true, 0);
    EXPECT_EQ(UIGraphicsGetUIImageFromCurrentImageContext()->scale(), 3);
    UIGraphicsEndImageContext();

    // Not an image context: nothing.
    EXPECT_EQ(UIGraphicsGetUIImageFromCurrentImageContext(), nullptr);
    auto bitmap = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    UIGraphicsPushContext(bitmap);
    EXPECT_EQ(UIGraphicsGetUIImageFromCurrentImageContext(), nullptr);
    UIGraphicsPopContext();
}

}  // namespace
