#define ZX_USE_UTF8 1
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include "Testing/Harness.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

class ZVToolsQRCodeTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

std::optional<std::string> decode(const ZVGreyBitmap& bitmap) {
    ZXing::ImageView view(bitmap.bytes.data(), bitmap.width, bitmap.height,
                          ZXing::ImageFormat::Lum);
    auto result = ZXing::ReadBarcode(view);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

TEST_F(ZVToolsQRCodeTest, ImagesDecodeBackToTheirText) {
    const std::string texts[] = {"M123456789", "https://h.example/group?id=1024&code=中文名片",
                                 "张三 👍"};
    for (const auto& text : texts) {
        auto matrix = ZVToolsObject::qrMatrixWithString(text);
        ASSERT_TRUE(matrix) << text;
        auto image = ZVToolsObject::generateQRCodeWithString(text, 200);
        ASSERT_TRUE(image) << text;
        const double s = std::min(200.0 / matrix->width, 200.0 / matrix->height);
        EXPECT_EQ(image->width, static_cast<int>(matrix->width * s));
        EXPECT_EQ(image->height, static_cast<int>(matrix->height * s));
        EXPECT_LE(image->width, 200);
        EXPECT_EQ(decode(*image), text);
    }
}

TEST_F(ZVToolsQRCodeTest, ScalingKeepsModulesSharp) {
    // 2 × 2 modules: dark on the diagonal.
    ZVQRMatrix m{2, 2, {true, false, false, true}};
    struct Case {
        double size;
        int side;
        std::vector<uint8_t> firstRow;
    };
    const Case cases[] = {
        {4, 4, {0, 0, 255, 255}},
        {5, 5, {0, 0, 0, 255, 255}},  // s = 2.5: pixel 2 still lies in module 0
        {1, 1, {0}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        auto bitmap = ZVToolsObject::createNonInterpolatedUIImageFromCIImage(m, c.size);
        ASSERT_EQ(bitmap.width, c.side) << c.size;
        ASSERT_EQ(bitmap.height, c.side);
        ASSERT_EQ(bitmap.bytes.size(), static_cast<size_t>(c.side * c.side));
        std::vector<uint8_t> row(bitmap.bytes.begin(), bitmap.bytes.begin() + c.side);
        EXPECT_EQ(row, c.firstRow) << c.size;
        // Only black and white: no smoothing.
        for (uint8_t b : bitmap.bytes) EXPECT_TRUE(b == 0 || b == 255);
        if (c.side) {
            EXPECT_EQ(bitmap.bytes.back(), 0);  // bottom-right module is dark
        }
    }
    // Text too long for any symbol is an empty answer, not a crash.
    EXPECT_EQ(ZVToolsObject::generateQRCodeWithString(std::string(8000, '9') + "x", 100),
              std::nullopt);
}

}  // namespace
