// Thumbnails the way the chat makes them: a file asset, the preferred
// transform applied, encoded pixels, the frame at 6/60 s; the pixels are the
// generated pattern, not a placeholder.
#include <gtest/gtest.h>

#include <fstream>

#include "AVFoundation/AVAssetImageGenerator.h"
#include "AVFoundation/AVURLAsset.h"
#include "Media/MediaErrors.h"
#include "Testing/Harness.h"
#include "platform/Media/VideoFixtures.h"

namespace video_test {
namespace {

using platform::testing::TestVideoKind;
using platform::testing::testVideoPath;

// 'r', 'g', 'b' or '?' for the pixel at (x, y).
char barAt(const CGImage& image, size_t x, size_t y) {
    // Pixels are stored row by row without padding, so a row is exactly width() entries long.
    // Alpha is in the top byte, followed by red, green and blue.
    uint32_t p = image.argb32()[y * image.width() + x];
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // The wide margins allow for colour shifts from video compression: 0xFFF01010 has r = 240, g =
    // 16, b = 16 and gives 'r'. Blends at the edge of a bar give '?'.
    if (r > 180 && g < 80 && b < 80) return 'r';
    if (g > 180 && r < 80 && b < 80) return 'g';
    if (b > 180 && r < 80 && g < 80) return 'b';
    return '?';
}

Ref<AVAssetImageGenerator> generatorFor(const std::string& path) {
    return AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path)));
}

TEST(AVAssetImageGeneratorTest, ThumbnailAtSixSixtiethsShowsThePattern) {
    platform::testing::Harness harness;
    // The rotated files store a 320x240 picture and carry the turn as a transform. Ignoring it
    // gives the stored picture; applying it swaps the sides and makes the bars run down, with
    // their order reversed for 270 degrees.
    const struct {
        TestVideoKind kind;
        bool transform;
        size_t width, height;
        // The bars at the first and last third along the picture's long side.
        char first, last;
        bool barsRunDown;
    } cases[] = {
        {TestVideoKind::Plain, true, 320, 240, 'r', 'b', false},
        {TestVideoKind::Rotated90, false, 320, 240, 'r', 'b', false},
        {TestVideoKind::Rotated90, true, 240, 320, 'r', 'b', true},
        {TestVideoKind::Rotated270, true, 240, 320, 'b', 'r', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + (c.transform ? " turned" : ""));
        auto generator = generatorFor(testVideoPath(c.kind));
        generator->setAppliesPreferredTrackTransform(c.transform);
        generator->setApertureMode(AVAssetImageGeneratorApertureModeEncodedPixels);
        // Starts out invalid, so the comparison below depends on the generator having written the
        // time.
        CMTime actual = kCMTimeInvalid;
        NSError error;
        CGImageRef image = generator->copyCGImageAtTime(CMTimeMake(6, 60), &actual, &error);
        ASSERT_TRUE(image) << error.localizedDescription;
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        // Compares the times as values, so another timescale is fine: 6/60 equals 1/10.
        EXPECT_EQ(CMTimeCompare(actual, CMTimeMake(6, 60)), 0);
        const size_t longSide = c.barsRunDown ? image->height() : image->width();
        // A sixth of the long side is the middle of the first third. For 320 pixels, near is 53
        // and far is 267, well inside the bars that cover about 0 to 106 and 213 to 320.
        const size_t near = longSide / 6, far = longSide - longSide / 6, edge = 4;
        if (c.barsRunDown) {
            EXPECT_EQ(barAt(*image, edge, near), c.first);
            EXPECT_EQ(barAt(*image, edge, far), c.last);
        } else {
            EXPECT_EQ(barAt(*image, near, edge), c.first);
            EXPECT_EQ(barAt(*image, far, edge), c.last);
        }
    }
}

TEST(AVAssetImageGeneratorTest, MaximumSizeBoundsTheThumbnail) {
    platform::testing::Harness harness;
    auto generator = generatorFor(testVideoPath(TestVideoKind::HD));
    generator->setMaximumSize(CGSize{200, 200});
    // Both out-parameters may be null when the caller does not need them.
    CGImageRef image = generator->copyCGImageAtTime(CMTimeMake(1, 1), nullptr, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 200u);
    // The width meets the limit first and the height follows the 16:9 shape: 200 × 9 / 16 = 112.5,
    // rounded up to 113.
    EXPECT_EQ(image->height(), 113u);
}

TEST(AVAssetImageGeneratorTest, UnreadableAssetsGiveNoImageAndAnError) {
    platform::testing::Harness harness;
    const std::string garbage = harness.home() + "/broken.mp4";
    std::ofstream(garbage) << std::string(2048, '\x7f');
    // The first three rows have no readable video behind the asset; the last has a good file and
    // only the time is unusable. All must report the same error domain.
    const struct {
        const char* name;
        Ref<AVAsset> asset;
        CMTime time;
    } cases[] = {
        {"garbage", AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(garbage)),
         CMTimeMake(6, 60)},
        {"missing", AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(harness.home() + "/no.mp4")),
         CMTimeMake(6, 60)},
        {"streamed", AVURLAsset::URLAssetWithURL(*NSURL::URLWithString("streaming://h/v.mp4")),
         CMTimeMake(6, 60)},
        {"invalid time",
         AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(testVideoPath(TestVideoKind::Plain))),
         kCMTimeInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared anew for each row, so an error left by the previous row cannot satisfy the
        // domain check.
        NSError error;
        auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(c.asset);
        EXPECT_FALSE(generator->copyCGImageAtTime(c.time, nullptr, &error));
        EXPECT_EQ(error.domain, AVFoundationErrorDomain);
    }
}

}  // namespace
}  // namespace video_test
