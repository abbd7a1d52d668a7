// Checks the QR code generator filter, the image renderer and the QR code detector against each
// other, with ZXing as a separate reader of the rendered pixels. The usual path is from message
// bytes through the filter to an image of one unit per module, which is scaled up, rendered to a
// CGImage and then read back. Other tests cover refused settings, bytes that are not text, exact
// scaling and the coordinates of a found code. The macro has to be defined before the ZXing
// headers are included, as it makes text() return UTF-8 in a std::string.
#define ZX_USE_UTF8 1
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <cmath>

#include "CoreImage/CIContext.h"
#include "CoreImage/CIDetector.h"
#include "CoreImage/CIFilter.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace {

class CIQRCodeTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    kits::testing::LogCapture log_;
};

// Passes the message on as counted bytes, so it need not be valid text. A null level leaves the
// setting untouched and the filter's default applies. The result is null if the filter is unknown
// or refuses its settings.
CIImageRef qr(std::string_view message, const char* level = nullptr) {
    auto filter = CIFilter::filterWithName("CIQRCodeGenerator");
    if (!filter) return nullptr;
    filter->setValue(NSData(message.data(), message.size()), "inputMessage");
    if (level) filter->setValue(level, "inputCorrectionLevel");
    return filter->outputImage();
}

// Grey levels of a rendered image, first row first.
std::vector<uint8_t> greyOf(const CGImage& image) {
    std::vector<uint8_t> out;
    // The lowest byte of an ARGB word is blue, which equals the grey level as long as red, green
    // and blue agree. Alpha is dropped.
    for (uint32_t p : image.argb32()) out.push_back(static_cast<uint8_t>(p & 0xFF));
    return out;
}

// What an independent reader finds in the pixels: text and level.
std::pair<std::string, std::string> readDirectly(const CGImage& image) {
    // The view only points into this buffer and does not copy it, so the buffer must live until
    // ReadBarcode has returned.
    auto grey = greyOf(image);
    ZXing::ImageView view(grey.data(), static_cast<int>(image.width()),
                          static_cast<int>(image.height()), ZXing::ImageFormat::Lum);
    auto result = ZXing::ReadBarcode(view);
    // Matches none of the messages, so a failed read shows up as a plain mismatch in the caller.
    if (!result.isValid()) return {"<none>", ""};
    return {result.text(), result.ecLevel()};
}

TEST_F(CIQRCodeTest, GenerateRenderDetectRoundTrips) {
    const std::string messages[] = {
        "M123456789",
        "https://h.example/group?id=1024&code=abc",
        "张三的名片：扫一扫加我为好友",
        "混合 text 与 emoji 👍🏽 и кириллица",
    };
    auto context = CIContext::contextWithOptions();
    // One detector serves all sixteen symbols, so nothing from one picture may carry over into the
    // next.
    auto detector = CIDetector::detectorOfType(CIDetectorTypeQRCode, context,
                                               {{CIDetectorAccuracy, CIDetectorAccuracyHigh}});
    ASSERT_TRUE(detector);
    for (const auto& message : messages) {
        for (const char* level : {"L", "M", "Q", "H"}) {
            SCOPED_TRACE(message + " @" + level);
            CIImageRef symbol = qr(message, level);
            ASSERT_TRUE(symbol);
            const CGRect extent = symbol->extent();
            EXPECT_EQ(extent.origin.x, 0);
            EXPECT_EQ(extent.size.width, extent.size.height);
            // Versions have 21 + 4k modules; one module of quiet zone each side.
            const int modules = static_cast<int>(extent.size.width) - 2;
            // For example, an extent of 27 leaves 25 modules, and 25 - 21 = 4 divides evenly.
            EXPECT_EQ((modules - 21) % 4, 0) << modules;

            CIImageRef scaled = symbol->imageByApplyingTransform(CGAffineTransformMakeScale(6, 6));
            EXPECT_EQ(scaled->extent().size.width, extent.size.width * 6);
            CGImageRef pixels = context->createCGImage(scaled, scaled->extent());
            ASSERT_TRUE(pixels);
            EXPECT_EQ(CGImageGetColorSpace(pixels)->model(), CGColorSpaceModel::Monochrome);
            // The level is compared too, because a symbol made at the wrong level would still give
            // the right text.
            EXPECT_EQ(readDirectly(*pixels), std::make_pair(message, std::string(level)));

            auto features = detector->featuresInImage(CIImage::imageWithCGImage(pixels));
            ASSERT_EQ(features.size(), 1u);
            auto feature = std::dynamic_pointer_cast<CIQRCodeFeature>(features[0]);
            ASSERT_TRUE(feature);
            EXPECT_EQ(feature->type(), CIFeatureTypeQRCode);
            EXPECT_EQ(feature->messageString(), message);
            // The code sits inside the picture, covering most of it.
            const CGRect b = feature->bounds();
            const CGFloat side = scaled->extent().size.width;
            EXPECT_GE(b.origin.x, 0);
            EXPECT_GE(b.origin.y, 0);
            EXPECT_LE(b.origin.x + b.size.width, side);
            EXPECT_LE(b.origin.y + b.size.height, side);
            // Even the smallest symbol fills 21 of 23 units, about 0.91 of the side. The limit of
            // 0.6 leaves room for where the reader puts the corners, but still rules out a box
            // around just a part of the code.
            EXPECT_GT(b.size.width, side * 0.6);

            // The detector takes transformed images directly too.
            auto direct = detector->featuresInImage(scaled);
            ASSERT_EQ(direct.size(), 1u);
            EXPECT_EQ(std::static_pointer_cast<CIQRCodeFeature>(direct[0])->messageString(),
                      message);
        }
        // More correction never makes a smaller symbol.
        EXPECT_GE(qr(message, "H")->extent().size.width, qr(message, "L")->extent().size.width);
    }
}

TEST_F(CIQRCodeTest, DefaultLevelIsMAndBadSettingsGiveNothing) {
    auto context = CIContext::contextWithOptions();
    CIImageRef byDefault = qr("default level");
    ASSERT_TRUE(byDefault);
    auto pixels = context->createCGImage(
        byDefault->imageByApplyingTransform(CGAffineTransformMakeScale(4, 4)),
        CGRectMake(0, 0, byDefault->extent().size.width * 4, byDefault->extent().size.height * 4));
    EXPECT_EQ(readDirectly(*pixels).second, "M");

    EXPECT_EQ(CIFilter::filterWithName("CIGaussianBlur"), nullptr);
    auto filter = CIFilter::filterWithName("CIQRCodeGenerator");
    EXPECT_EQ(filter->outputImage(), nullptr);  // no message yet
    // With a message present, the null result below can only come from the level X.
    filter->setValue(NSData::fromString("x"), "inputMessage");
    filter->setValue("X", "inputCorrectionLevel");
    EXPECT_EQ(filter->outputImage(), nullptr);
    filter->setDefaults();
    EXPECT_EQ(filter->outputImage(), nullptr);  // defaults drop the message
    filter->setValue(NSData::fromString("x"), "inputMessage");
    filter->setValue("ignored", "inputColor");
    // Only the message was set again, so getting an image also shows that setDefaults removed the
    // level X and that an unknown key does not block the output.
    EXPECT_TRUE(filter->outputImage());
    // Asks for at least one warning during the test so far, without tying it to a particular
    // setting.
    EXPECT_FALSE(log_.texts(kits::LogFlag::Warning).empty());
    // More than any symbol holds.
    EXPECT_EQ(qr(std::string(8000, '9') + "x"), nullptr);
}

TEST_F(CIQRCodeTest, BytesThatAreNotUTF8AreEncodedAsTheyAre) {
    // Not valid UTF-8: it begins with a continuation byte, and 0xFF never occurs in UTF-8 at all.
    const std::string bytes = "\xB0\xA1\xFF\x01 raw";
    CIImageRef symbol = qr(bytes);
    ASSERT_TRUE(symbol);
    auto pixels = CIContext::contextWithOptions()->createCGImage(
        symbol->imageByApplyingTransform(CGAffineTransformMakeScale(4, 4)),
        CGRectMake(0, 0, symbol->extent().size.width * 4, symbol->extent().size.height * 4));
    auto grey = greyOf(*pixels);
    ZXing::ImageView view(grey.data(), static_cast<int>(pixels->width()),
                          static_cast<int>(pixels->height()), ZXing::ImageFormat::Lum);
    auto result = ZXing::ReadBarcode(view);
    ASSERT_TRUE(result.isValid());
    // Compares the raw bytes, because text() would first convert them from whatever character set
    // the reader assumes.
    EXPECT_EQ(std::string(result.bytes().begin(), result.bytes().end()), bytes);
}

TEST_F(CIQRCodeTest, RenderingIsNearestNeighbour) {
    // 2 × 2 samples: dark on the diagonal.
    auto grid = CIImage::imageWithGreyGrid(2, 2, {0, 255, 255, 0});
    ASSERT_TRUE(grid);
    auto context = CIContext::contextWithOptions();
    struct Case {
        double scale;
        size_t side;
    };
    // The side is 2 × scale, rounded up to whole pixels: 2 × 2.5 = 5 fits exactly, while 2 × 7.3 =
    // 14.6 needs 15.
    for (const Case& c : {Case{1, 2}, Case{3, 6}, Case{2.5, 5}, Case{7.3, 15}}) {
        auto scaled = grid->imageByApplyingTransform(CGAffineTransformMakeScale(c.scale, c.scale));
        auto pixels = context->createCGImage(scaled, scaled->extent());
        ASSERT_TRUE(pixels) << c.scale;
        ASSERT_EQ(pixels->width(), c.side) << c.scale;
        const auto grey = greyOf(*pixels);
        for (uint8_t g : grey) EXPECT_TRUE(g == 0 || g == 255) << c.scale;
        // Top-left and bottom-right dark, the other corners light.
        EXPECT_EQ(grey.front(), 0);
        EXPECT_EQ(grey.back(), 0);
        // The last pixel of the first row is the top-right corner; the first pixel of the last
        // row, checked next, is the bottom-left one.
        EXPECT_EQ(grey[c.side - 1], 255);
        EXPECT_EQ(grey[(c.side - 1) * c.side], 255);
        if (std::floor(c.scale) == c.scale) {
            // Whole scales give exact blocks.
            const auto k = static_cast<size_t>(c.scale);
            for (size_t y = 0; y < c.side; ++y) {
                for (size_t x = 0; x < c.side; ++x) {
                    // Dividing by k gives the grid cell. At scale 3, pixel (4,5) falls in cell
                    // (1,1) and is dark, while (2,4) falls in cell (0,1) and is light.
                    const bool dark = (x / k) == (y / k);
                    EXPECT_EQ(grey[y * c.side + x], dark ? 0 : 255) << x << "," << y;
                }
            }
        }
    }
    // Outside the grid is white; a CGImage-backed image is clear outside.
    auto wide = context->createCGImage(grid, CGRectMake(-1, 0, 4, 2));
    ASSERT_TRUE(wide);
    // The rectangle reaches one column past the grid on either side, so each row of two samples is
    // framed in white: 255, [0, 255], 255 and then 255, [255, 0], 255.
    EXPECT_EQ(greyOf(*wide), (std::vector<uint8_t>{255, 0, 255, 255, 255, 255, 0, 255}));
    auto fromCG = CIImage::imageWithCGImage(
        CGImage::create(1, 1, {0xFFFF0000u}, platform::detail::PixelLayout::ARGB32));
    auto framed = context->createCGImage(fromCG, CGRectMake(0, 0, 2, 1));
    EXPECT_EQ(framed->argb32(), (std::vector<uint32_t>{0xFFFF0000u, 0}));
    EXPECT_EQ(context->createCGImage(nullptr, CGRectMake(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(context->createCGImage(grid, CGRectZero), nullptr);
    EXPECT_EQ(CIImage::imageWithGreyGrid(2, 2, {0}), nullptr);
}

TEST_F(CIQRCodeTest, DetectorFindsNothingWhereThereIsNoCode) {
    auto context = CIContext::contextWithOptions();
    EXPECT_EQ(CIDetector::detectorOfType("CIDetectorTypeFace", context), nullptr);
    // A null context is accepted here, and the detector still has to read the pictures below.
    auto detector = CIDetector::detectorOfType(CIDetectorTypeQRCode, nullptr);
    ASSERT_TRUE(detector);
    EXPECT_TRUE(detector->featuresInImage(nullptr).empty());
    auto blank = CIImage::imageWithGreyGrid(40, 40, std::vector<uint8_t>(1600, 255));
    EXPECT_TRUE(detector->featuresInImage(blank).empty());

    // A code of black modules on a clear background reads as on paper.
    CIImageRef symbol = qr("透明背景");
    auto pixels = context->createCGImage(
        symbol->imageByApplyingTransform(CGAffineTransformMakeScale(5, 5)),
        CGRectMake(0, 0, symbol->extent().size.width * 5, symbol->extent().size.height * 5));
    std::vector<uint32_t> clearBack;
    // Light pixels become fully clear and dark ones opaque black. Both then have black as their
    // colour and differ only in alpha, so the code can be read only if alpha is taken into
    // account.
    for (uint32_t p : pixels->argb32()) clearBack.push_back((p & 0xFF) ? 0u : 0xFF000000u);
    auto transparent = CGImage::create(pixels->width(), pixels->height(), clearBack,
                                       platform::detail::PixelLayout::ARGB32);
    auto found = detector->featuresInImage(CIImage::imageWithCGImage(transparent));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<CIQRCodeFeature>(found[0])->messageString(), "透明背景");
}

TEST_F(CIQRCodeTest, BoundsAreInCoreImageSpace) {
    // The code in the top-left third of a white picture: in Core Image's
    // bottom-left space it lies high up and to the left.
    CIImageRef symbol = qr("角落");
    auto context = CIContext::contextWithOptions();
    auto code = context->createCGImage(
        symbol->imageByApplyingTransform(CGAffineTransformMakeScale(4, 4)),
        CGRectMake(0, 0, symbol->extent().size.width * 4, symbol->extent().size.height * 4));
    const size_t side = code->width(), canvas = side * 3;
    std::vector<uint32_t> pixels(canvas * canvas, 0xFFFFFFFFu);
    for (size_t y = 0; y < side; ++y) {
        // Pixel rows count from the top, so copying to the start of the first rows puts the code
        // in the top-left corner.
        for (size_t x = 0; x < side; ++x) pixels[y * canvas + x] = code->argb32()[y * side + x];
    }
    auto picture = CIImage::imageWithCGImage(
        CGImage::create(canvas, canvas, pixels, platform::detail::PixelLayout::ARGB32));
    auto detector = CIDetector::detectorOfType(CIDetectorTypeQRCode, context);
    auto found = detector->featuresInImage(picture);
    ASSERT_EQ(found.size(), 1u);
    const CGRect b = found[0]->bounds();
    EXPECT_LT(b.origin.x + b.size.width, static_cast<CGFloat>(side));
    // With a side of 100 the canvas is 300 high and the code fills the rows from y = 200 to 300,
    // counted from the bottom. Without the flip from pixel rows, y would come out below 100. The
    // quiet zone is what allows the strict comparison.
    EXPECT_GT(b.origin.y, static_cast<CGFloat>(canvas - side));
    EXPECT_LE(b.origin.y + b.size.height, static_cast<CGFloat>(canvas));
}

}  // namespace
