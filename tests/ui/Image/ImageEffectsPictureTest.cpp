/*
 * Runs one sample picture through blurs, tints, greyscale, masking and image combination, then
 * draws the results in a two-column grid and writes it as a PNG for a person to judge. The checks
 * cover only that each image exists and that the file is written. No pixels are compared, so an
 * effect that merely looks wrong still passes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "Foundation/NSData.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImageGraphics.h"
#include "tests/ui/Image/ImageTestSupport.h"
#include "ui/Image/NSStringImage.h"
#include "ui/Image/UIImageBlurEffects.h"
#include "ui/Image/UIImageExtensions.h"

namespace {

using namespace imagetest;

class ImageEffectsPictureTest : public ImageTest {};

// A busy 160 × 120 point picture: a colour gradient with a disc, a bar and
// thin stripes, so blurs, tints and masks all show.
UIImageRef samplePicture() {
    return paintedImage(320, 240, 2, [](size_t x, size_t y) {
        // Coordinates here are pixels, twice the point values. The first match wins, so the disc
        // covers whatever it overlaps. In the bottom rows x 0–5 is white, 6–11 shows the gradient,
        // and so on.
        const double dx = double(x) - 110, dy = double(y) - 110;
        if (dx * dx + dy * dy < 60 * 60) return RGBA{230, 40, 60, 255};
        if (x > 190 && x < 290 && y > 40 && y < 90) return RGBA{30, 90, 220, 255};
        if (y > 180 && (x / 6) % 2 == 0) return kWhite;
        return RGBA{int(40 + x * 180 / 320), int(160 + y * 80 / 240), 120, 255};
    });
}

TEST_F(ImageEffectsPictureTest, SheetOfEffectsForPeopleToLookAt) {
    const UIImageRef picture = samplePicture();
    const UIImageRef radialMask = paintedImage(320, 240, 2, [](size_t x, size_t y) {
        const double d = std::hypot(double(x) - 160, double(y) - 120);
        return d < 80 ? kWhite : kClear;
    });
    const std::vector<UIImageRef> tiles = {
        picture,
        blurImage(picture),
        applyLightEffect(picture),
        applyDarkEffect(picture),
        applyTintEffectWithColor(picture, UIColor::blueColor()),
        blurImageAtFrame(picture, CGRectMake(40, 30, 80, 60)),
        blurImageWithMask(picture, radialMask),
        grayScale(picture),
        applyBlurWithRadius(picture, 0, std::nullopt, 0.2, nullptr),
        addImageToImage(
            circleImageWithOrigImage(scaleWithFixedWidth(picture, 80), 4, UIColor::whiteColor()),
            imgaeForSting("😀"), CGRectMake(20, 20, 0, 0)),
    };
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(375, 667), true, 2);
    ASSERT_TRUE(UIGraphicsGetCurrentContext());
    UIColor::colorWithWhite(0.9, 1).setFill();
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 375, 667));
    for (size_t i = 0; i < tiles.size(); ++i) {
        ASSERT_TRUE(tiles[i]) << i;
        // Integer division puts two tiles in each row: tile 5 goes to x 197, y 10 + 2 × 130 = 270.
        // The fifth row starts at 530, so a 120-point tile ends at 650, inside the 667-point
        // sheet.
        const CGFloat x = i % 2 == 0 ? 18 : 197, y = 10 + CGFloat(i / 2) * 130;
        const CGSize size = tiles[i]->size();
        tiles[i]->drawInRect(CGRectMake(x, y, size.width, size.height));
    }
    // The image has to be taken before the context is ended.
    const UIImageRef sheet = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(sheet);
    const auto png = UIImagePNGRepresentation(sheet);
    ASSERT_TRUE(png);
    const std::string path = platform::testing::testOutputPath("image_effects.png");
    ASSERT_TRUE(png->writeToFile(path, true)) << path;
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
