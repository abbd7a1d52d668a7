// Renders texts as QR pictures and reads them back through two independent readers, ZXing and the
// CoreImage detector, so that a fault in one reader cannot hide a fault in the picture. The second
// test leaves QR codes aside and scales a tiny hand-made grid, where the expected pixels can be
// worked out by hand. Both look at the raw grey bytes as well, since a smoothed picture may still
// decode. The macro has to stand before the ZXing headers, because they choose the string type of
// text() by it.
#define ZX_USE_UTF8 1
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <cmath>

#include "CoreImage/CIDetector.h"
#include "CoreImage/CIFilter.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

class ZVToolsQRCodeTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

// The image's grey bytes, first row first.
std::vector<uint8_t> greyOf(const UIImage& image) {
    const NSData bytes = image.CGImage()->copyBytes();
    return bytes.vector();
}

std::optional<std::string> decode(const UIImage& image) {
    auto grey = greyOf(image);
    // The view only points into grey, so the vector has to outlive the read. No row stride is
    // given, which means that rows must follow each other without padding.
    ZXing::ImageView view(grey.data(), static_cast<int>(image.CGImage()->width()),
                          static_cast<int>(image.CGImage()->height()), ZXing::ImageFormat::Lum);
    auto result = ZXing::ReadBarcode(view);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

TEST_F(ZVToolsQRCodeTest, ImagesDecodeBackToTheirText) {
    const std::string texts[] = {"M123456789", "https://h.example/group?id=1024&code=中文名片",
                                 "张三 👍"};
    auto detector = CIDetector::detectorOfType(CIDetectorTypeQRCode, nullptr,
                                               {{CIDetectorAccuracy, CIDetectorAccuracyHigh}});
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // The symbol the generator makes at its defaults.
        auto filter = CIFilter::filterWithName("CIQRCodeGenerator");
        filter->setValue(NSData::fromString(text), kCIInputMessageKey);
        const CGRect extent = filter->outputImage()->extent();
        // A round size, one with a fraction and one so small that modules get hardly more than a
        // pixel each.
        for (double size : {200.0, 117.5, 33.0}) {
            auto image = ZVToolsObject::generateQRCodeWithString(text, size);
            ASSERT_TRUE(image) << size;
            const double s = std::min(size / extent.size.width, size / extent.size.height);
            const auto& cg = image->CGImage();
            // The cast cuts the fraction off: an extent 27 wide at size 117.5 gives s of about
            // 4.35 and a picture 117 pixels wide, not 118.
            EXPECT_EQ(cg->width(), static_cast<size_t>(extent.size.width * s)) << size;
            EXPECT_EQ(cg->height(), static_cast<size_t>(extent.size.height * s)) << size;
            EXPECT_LE(cg->width(), static_cast<size_t>(size));
            EXPECT_EQ(image->scale(), 1);
            // An 8-bit grey picture without alpha.
            EXPECT_EQ(CGImageGetColorSpace(cg)->model(), CGColorSpaceModel::Monochrome);
            EXPECT_EQ(CGImageGetAlphaInfo(cg), kCGImageAlphaNone);
            EXPECT_EQ(CGImageGetBitsPerPixel(cg), 8u);
            // Sharp: black and white only, never a smoothed grey.
            for (uint8_t g : greyOf(*image)) ASSERT_TRUE(g == 0 || g == 255) << int(g);
            // Even the smallest symbol has 21 modules a side, so 33 pixels leave about one and a
            // half per module. At that size only the dimensions, the format and the sharpness are
            // checked.
            if (size >= 100) {
                EXPECT_EQ(decode(*image), text) << size;
                auto found = detector->featuresInImage(CIImage::imageWithCGImage(cg));
                ASSERT_EQ(found.size(), 1u);
                EXPECT_EQ(std::static_pointer_cast<CIQRCodeFeature>(found[0])->messageString(),
                          text);
            }
        }
    }
}

TEST_F(ZVToolsQRCodeTest, ScalingKeepsModulesSharp) {
    // 2 × 2 modules: dark on the diagonal.
    auto grid = CIImage::imageWithGreyGrid(2, 2, {0, 255, 255, 0});
    struct Case {
        double size;
        size_t side;
    };
    // Two modules do not divide 5 or 9 evenly, so one must get more pixels than the other, and an
    // interpolating scaler would show a grey seam there.
    const Case cases[] = {{4, 4}, {5, 5}, {9, 9}, {1, 1}};
    for (const auto& c : cases) {
        auto image = ZVToolsObject::createNonInterpolatedUIImageFromCIImage(grid, c.size);
        ASSERT_TRUE(image) << c.size;
        ASSERT_EQ(image->CGImage()->width(), c.side) << c.size;
        ASSERT_EQ(image->CGImage()->height(), c.side);
        const auto grey = greyOf(*image);
        for (uint8_t b : grey) EXPECT_TRUE(b == 0 || b == 255) << c.size;
        // Upright: dark top-left and bottom-right.
        EXPECT_EQ(grey.front(), 0) << c.size;
        EXPECT_EQ(grey.back(), 0) << c.size;
        // With a side of 1 the index would be 0, the dark top-left pixel again, so there is no
        // light corner to check.
        if (c.side > 1) {
            EXPECT_EQ(grey[c.side - 1], 255) << c.size;  // top-right light
        }
    }
    // Whole scale factors give exact module squares.
    auto four = ZVToolsObject::createNonInterpolatedUIImageFromCIImage(grid, 4);
    // Size 4 over 2 modules is a factor of 2, so each module fills a block of 2 by 2 bytes.
    EXPECT_EQ(greyOf(*four), (std::vector<uint8_t>{0, 0, 255, 255,  //
                                                   0, 0, 255, 255,  //
                                                   255, 255, 0, 0,  //
                                                   255, 255, 0, 0}));
    // No pixels, no image; nothing in, nothing out.
    EXPECT_EQ(ZVToolsObject::createNonInterpolatedUIImageFromCIImage(grid, 0), nullptr);
    // Half a pixel is cut to a side of 0, so a size above zero can still leave no picture.
    EXPECT_EQ(ZVToolsObject::createNonInterpolatedUIImageFromCIImage(grid, 0.5), nullptr);
    // NaN makes every ordered comparison false, so a plain test for "size <= 0" would let it
    // through.
    EXPECT_EQ(ZVToolsObject::createNonInterpolatedUIImageFromCIImage(grid, NAN), nullptr);
    EXPECT_EQ(ZVToolsObject::createNonInterpolatedUIImageFromCIImage(nullptr, 100), nullptr);
    // Text too long for any symbol is an empty answer, not a crash.
    EXPECT_EQ(ZVToolsObject::generateQRCodeWithString(std::string(8000, '9') + "x", 100), nullptr);
}

}  // namespace
