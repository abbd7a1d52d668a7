/*
 * Checks the search for a JPEG that fits a byte limit: first by lowering the quality, then by
 * shrinking the picture at the lowest quality reached. Most of the work is done with a scripted
 * encoder that invents the data length from quality and pixel size and records each call, so a
 * test can compare the exact sequence of attempts as well as the result. A last test runs the real
 * encoder on a noisy picture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "tests/ui/Image/ImageTestSupport.h"
#include "ui/Image/UIImageCompression.h"

namespace {

using namespace imagetest;

// One encoding the search asked for.
struct Try {
    double quality;
    size_t width;
    // Qualities are compared exactly, without a tolerance. That works because the search reaches
    // them by halving intervals from 0 to 1, and such values have exact binary forms.
    friend bool operator==(const Try&, const Try&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Try& t) {
        return os << "{" << t.quality << ", " << t.width << "}";
    }
};

// An encoder whose data length is scripted from the quality and the pixel
// size; it records every call.
struct ScriptedEncoder {
    std::function<size_t(double quality, size_t width, size_t height)> length;
    std::vector<Try> tries;

    // The returned function keeps a pointer to this object, so the object must stay alive and in
    // place while the search runs. The data is all zero bytes; only its length matters to the
    // search.
    UIImageJPEGEncoder encoder() {
        return [this](const UIImageRef& image, CGFloat quality) -> std::optional<NSData> {
            const size_t w = image->CGImage()->width(), h = image->CGImage()->height();
            tries.push_back({quality, w});
            return NSData(std::vector<uint8_t>(length(quality, w, h)));
        };
    }
};

std::vector<Try> at(size_t width, std::initializer_list<double> qualities) {
    std::vector<Try> out;
    for (double q : qualities) out.push_back({q, width});
    return out;
}

std::vector<Try> operator+(std::vector<Try> a, const std::vector<Try>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The attempts made when every quality is too long: full quality, then six halvings down to 1/64.
// Each failure moves the upper bound down while the lower bound stays at 0.
const std::vector<Try> kDescending = at(1000, {1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625});

class UIImageCompressionTest : public ImageTest {};

TEST_F(UIImageCompressionTest, QualitySearchFollowsTheBisectionAndNeverExceedsTheLimit) {
    struct Case {
        const char* name;
        int64_t limit;
        std::function<size_t(double, size_t, size_t)> length;
        std::vector<Try> tries;
        std::optional<size_t> resultLength;
    };
    // A length under 90 % of the limit moves the search up, one over the limit moves it down, and
    // one in between ends it. In the steep case 0.25 gives 50250, which is under 90000, so higher
    // qualities are tried; all are too long and the 0.25 result is kept. In the shrinking case
    // 1000 x 800 gives 200000 bytes, 800 x 640 gives 128000 and 640 x 512 gives 81920, the first
    // under 90000.
    const Case cases[] = {
        {"full quality under the limit is returned as it is", 100000,
         [](double, size_t, size_t) { return size_t(80000); }, at(1000, {1.0}), 80000},
        {"full quality exactly at the limit goes through the search; 0.5 within 90-100 % stops",
         100000, [](double q, size_t, size_t) { return q == 1.0 ? size_t(100000) : size_t(95000); },
         at(1000, {1.0, 0.5}), 95000},
        {"everything under 90 % but the full quality rises to 0.984375", 100000,
         [](double q, size_t, size_t) {
             return q == 1.0 ? size_t(100000) : size_t(1000 + q * 1000);
         },
         at(1000, {1.0, 0.5, 0.75, 0.875, 0.9375, 0.96875, 0.984375}), 1984},
        {"a steep step after a fitting try returns the fitting one", 100000,
         [](double q, size_t, size_t) {
             return q > 0.26 ? size_t(200000) : size_t(50000 + q * 1000);
         },
         at(1000, {1.0, 0.5, 0.25, 0.375, 0.3125, 0.28125, 0.265625}), 50250},
        {"too long at every quality: shrink by 0.8 at the last quality until it fits", 90000,
         [](double, size_t w, size_t h) { return w * h / 4; },
         kDescending + at(800, {0.015625}) + at(640, {0.015625}), 81920},
        {"a negative limit is compared unsigned: anything fits", -1,
         [](double, size_t, size_t) { return size_t(5000000); }, at(1000, {1.0}), 5000000},
    };
    const UIImageRef image = solidImage(1000, 800, kRed);
    for (const Case& c : cases) {
        ScriptedEncoder script{c.length, {}};
        const auto data = compressQualityWithMaxLength(image, c.limit, script.encoder());
        EXPECT_EQ(script.tries, c.tries) << c.name;
        ASSERT_EQ(data.has_value(), c.resultLength.has_value()) << c.name;
        if (data) {
            EXPECT_EQ(data->length(), *c.resultLength) << c.name;
        }
    }
}

TEST_F(UIImageCompressionTest, ShrinkingStopsAtA64PixelSideAndThenGivesNothing) {
    struct Case {
        const char* name;
        size_t width, height;
        std::vector<size_t> shrunkWidths;  // after the seven quality tries
    };
    // The scripted length is twice the limit at any size, so the search runs until the size floor
    // stops it. For the portrait picture the heights go 300, 240, 192 while the width reaches 64,
    // and it is the shorter side that decides.
    const Case cases[] = {
        // Shorter side 100: 80, then 64 exactly (not 51).
        {"landscape", 200, 100, {160, 128}},
        // Shorter side 100 is the width: 80, 64.
        {"portrait", 100, 300, {80, 64}},
        // Already at 64: nothing smaller is tried.
        {"already small", 64, 64, {}},
        {"smaller than the floor", 40, 30, {}},
    };
    for (const Case& c : cases) {
        ScriptedEncoder script{[](double, size_t, size_t) { return size_t(200000); }, {}};
        const auto data = compressQualityWithMaxLength(solidImage(c.width, c.height, kBlue), 100000,
                                                       script.encoder());
        EXPECT_FALSE(data) << c.name;
        // The count has to be asserted before the loop, which indexes past the seven quality
        // attempts.
        ASSERT_EQ(script.tries.size(), 7 + c.shrunkWidths.size()) << c.name;
        for (size_t i = 0; i < c.shrunkWidths.size(); ++i) {
            EXPECT_EQ(script.tries[7 + i].width, c.shrunkWidths[i]) << c.name;
            EXPECT_EQ(script.tries[7 + i].quality, 0.015625) << c.name;
        }
    }
}

TEST_F(UIImageCompressionTest, RealJpegOfANoisyPhotoFitsTheBudget) {
    // The fixed seed gives the same noise on every run, and the braces below evaluate the three
    // draws from left to right, so the picture is reproducible.
    std::mt19937 random(7);
    const UIImageRef noisy = paintedImage(480, 360, 1, [&](size_t, size_t) {
        return RGBA{int(random() % 256), int(random() % 256), int(random() % 256), 255};
    });
    const auto full = UIImageJPEGRepresentation(noisy, 1.0);
    ASSERT_TRUE(full);
    struct Case {
        int64_t limit;
        bool shrinks;
    };
    // Noise does not compress: a limit under the lowest quality's length can
    // only be met smaller.
    const auto lowest = UIImageJPEGRepresentation(noisy, 0.015625);
    ASSERT_TRUE(lowest);
    // Half the full length can be met by quality alone, so the width stays 480. One byte less than
    // the length at 1/64 cannot be met by quality, because that is the lowest one tried, so the
    // picture has to shrink.
    for (const Case c :
         {Case{int64_t(full->length() / 2), false}, Case{int64_t(lowest->length()) - 1, true}}) {
        const auto data = compressQualityWithMaxLength(noisy, c.limit);
        ASSERT_TRUE(data) << c.limit;
        EXPECT_LE(int64_t(data->length()), c.limit);
        const UIImageRef decoded = UIImage::imageWithData(*data);
        ASSERT_TRUE(decoded) << c.limit;
        EXPECT_EQ(decoded->size().width < 480, c.shrinks) << c.limit;
        EXPECT_GE(std::min(decoded->size().width, decoded->size().height), 64);
    }
    // A limit of 100 bytes is not met even at the smallest size tried, so the search ends with
    // nothing instead of returning data over the limit.
    EXPECT_FALSE(compressQualityWithMaxLength(noisy, 100));
    EXPECT_FALSE(compressQualityWithMaxLength(nullptr, 100000));
}

}  // namespace
