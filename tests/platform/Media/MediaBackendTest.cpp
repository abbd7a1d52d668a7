// The FFmpeg back-end: what a probe reads from generated videos (files and
// byte buffers), clean failures on damaged and hostile input, and real
// frames with and without the display turn.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "Media/MediaBackend.h"
#include "Media/MediaErrors.h"
#include "platform/Media/VideoFixtures.h"

namespace media_test {
namespace {

using platform::FrameRequest;
using platform::MediaBackend;
using platform::MediaLimits;
using platform::testing::specOf;
using platform::testing::TestVideoKind;
using platform::testing::testVideoPath;

// Stream-buffer iterators copy raw bytes without skipping whitespace. A file that cannot be opened
// gives an empty vector, not an error.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rgb {
    int r, g, b;
};

// Rows are packed without padding, so a pixel sits at y * width + x. Alpha, in the top byte, is
// dropped: 0xFFFF0000 gives {255, 0, 0}. Nothing checks the bounds, so x and y must lie inside the
// image.
Rgb pixelAt(const CGImage& image, size_t x, size_t y) {
    uint32_t p = image.argb32()[y * image.width() + x];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

// Which bar colour a pixel shows: 'r', 'g', 'b', 'w' (the square) or '?'.
char colourOf(Rgb c) {
    // The limits are wide because colours shift in the YUV conversion and lossy encoding. A
    // channel from 80 to 180 counts as neither high nor low, which makes a blurred edge come out
    // as '?'.
    auto hi = [](int v) { return v > 180; };
    auto lo = [](int v) { return v < 80; };
    if (hi(c.r) && hi(c.g) && hi(c.b)) return 'w';
    if (hi(c.r) && lo(c.g) && lo(c.b)) return 'r';
    if (lo(c.r) && hi(c.g) && lo(c.b)) return 'g';
    if (lo(c.r) && lo(c.g) && hi(c.b)) return 'b';
    return '?';
}

TEST(MediaBackendProbe, ReadsDurationSizeAndRotationOfGeneratedVideos) {
    const struct {
        TestVideoKind kind;
        int width, height, rotation;
        // A quarter turn swaps the sides, so 320x240 is displayed as 240x320, while half a turn
        // keeps them. The plain width and height stay those of the encoded picture.
        double displayWidth, displayHeight;
    } cases[] = {
        {TestVideoKind::Plain, 320, 240, 0, 320, 240},
        {TestVideoKind::Rotated90, 320, 240, 90, 240, 320},
        {TestVideoKind::Rotated180, 320, 240, 180, 320, 240},
        {TestVideoKind::Rotated270, 320, 240, 270, 240, 320},
        {TestVideoKind::HD, 1280, 720, 0, 1280, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        NSError error;
        auto info = MediaBackend::probeFile(testVideoPath(c.kind), &error);
        ASSERT_TRUE(info) << error.localizedDescription;
        EXPECT_TRUE(info->hasVideo);
        EXPECT_TRUE(info->hasAudio);
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->rotationDegrees, c.rotation);
        EXPECT_EQ(info->displaySize().width, c.displayWidth);
        EXPECT_EQ(info->displaySize().height, c.displayHeight);
        // The slack of 0.05 s is one and a half frames at 30 fps.
        EXPECT_NEAR(info->durationSeconds, specOf(c.kind).seconds, 0.05);
        EXPECT_NEAR(info->frameRate, 30, 0.01);
        // A keyframe each second: 0 and 1.
        ASSERT_GE(info->keyframeTimes.size(), 2u);
        EXPECT_NEAR(info->keyframeTimes[0], 0, 1e-6);
        EXPECT_NEAR(info->keyframeTimes[1], 1, 1e-6);
    }
}

// Checks only that corners meet corners, which matrices for 90 and for 270 degrees would both
// pass. The direction of the turn is covered by the frame test that samples the bars.
TEST(MediaBackendProbe, PreferredTransformMapsTheEncodedRectOntoTheDisplayedOne) {
    for (auto kind : {TestVideoKind::Plain, TestVideoKind::Rotated90, TestVideoKind::Rotated180,
                      TestVideoKind::Rotated270}) {
        SCOPED_TRACE(int(kind));
        auto info = MediaBackend::probeFile(testVideoPath(kind));
        ASSERT_TRUE(info);
        const CGAffineTransform t = info->preferredTransform();
        // Corners of the encoded picture land on corners of the displayed one.
        const CGSize shown = info->displaySize();
        for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{320.0, 0.0}, std::pair{0.0, 240.0},
                            std::pair{320.0, 240.0}}) {
            // A clockwise quarter turn of 320x240 with a=0, b=1, c=-1, d=0, tx=240, ty=0 takes
            // (320, 240) to (0, 320), a corner of the 240x320 display.
            double dx = t.a * x + t.c * y + t.tx, dy = t.b * x + t.d * y + t.ty;
            // The comparison is exact, so a matrix built from sines and cosines must not leave
            // tiny remainders behind.
            EXPECT_TRUE(dx == 0 || dx == shown.width) << dx;
            EXPECT_TRUE(dy == 0 || dy == shown.height) << dy;
        }
    }
}

// The bytes arrive without a path, so the format has to be recognised from the content alone. The
// turned clip is used to show that the rotation survives this route too.
TEST(MediaBackendProbe, ByteBufferGivesTheSameAnswerAsTheFile) {
    const std::vector<uint8_t> bytes = readAll(testVideoPath(TestVideoKind::Rotated90));
    NSError error;
    auto info = MediaBackend::probeBytes(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(info) << error.localizedDescription;
    EXPECT_EQ(info->width, 320);
    EXPECT_EQ(info->height, 240);
    EXPECT_EQ(info->rotationDegrees, 90);
    EXPECT_NEAR(info->durationSeconds, 2, 0.05);
}

TEST(MediaBackendProbe, DamagedInputFailsCleanly) {
    const std::vector<uint8_t> good = readAll(testVideoPath(TestVideoKind::Plain));
    std::vector<uint8_t> garbage(4096);
    // A fixed formula, wrapped to a byte, gives the same noise on every run: 7, 138, 13 and so on.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
    // The header up front, cut before its end: nothing playable is known.
    std::vector<uint8_t> cutHeader(good.begin(), good.begin() + 200);
    // A playlist that names another file must not be followed.
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" +
                                 testVideoPath(TestVideoKind::Plain) + "\n#EXT-X-ENDLIST\n";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"cut header", cutHeader},
        {"playlist", std::vector<uint8_t>(playlist.begin(), playlist.end())},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        // For the empty row the size is 0 and data() may be null, so the probe has to cope with
        // both.
        auto info = MediaBackend::probeBytes(c.bytes.data(), c.bytes.size(), &error);
        // The playlist row names a real, playable clip, so following it would produce info and
        // fail this check.
        EXPECT_FALSE(info);
        EXPECT_EQ(error.domain, AVFoundationErrorDomain);
        EXPECT_EQ(error.code, AVErrorFileFormatNotRecognized);
    }
}

TEST(MediaBackendProbe, MissingFileAndOutsideLimitsFail) {
    NSError error;
    EXPECT_FALSE(MediaBackend::probeFile("/nonexistent/clip.mp4", &error));
    EXPECT_EQ(error.code, AVErrorFileFormatNotRecognized);

    const std::string& hd = testVideoPath(TestVideoKind::HD);
    // Each row sets one limit and leaves the others at their defaults, so a refusal points to that
    // limit. In the first row the clip's width of 1280 exceeds 1000.
    const struct {
        const char* name;
        MediaLimits limits;
    } cases[] = {
        {"dimension", MediaLimits{.maxDimension = 1000}},
        {"duration", MediaLimits{.maxDurationSeconds = 1.5}},
        {"frame count", MediaLimits{.maxFrameCount = 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSError limited;
        EXPECT_FALSE(MediaBackend::probeFile(hd, &limited, c.limits));
        EXPECT_EQ(limited.code, AVErrorFileFormatNotRecognized);
        // Decoding a frame must respect the same limits as probing, even for a default request.
        EXPECT_FALSE(MediaBackend::frameAtTime(hd, FrameRequest{}, &limited, c.limits));
    }
}

TEST(MediaBackendFrames, FrameShowsThePatternWithAndWithoutTheTurn) {
    // Bars left to right are red, green, blue; turned a quarter clockwise
    // they run top to bottom, half a turn right to left.
    const struct {
        TestVideoKind kind;
        bool applyTransform;
        size_t width, height;
        // The order is left to right, or top to bottom when vertical is set. For half a turn and
        // for 270 degrees it is reversed, so a turn in the wrong direction shows up as swapped red
        // and blue.
        const char* firstToLast;  // colours sampled along the bars' axis
        bool vertical;
    } cases[] = {
        {TestVideoKind::Plain, false, 320, 240, "rgb", false},
        {TestVideoKind::Plain, true, 320, 240, "rgb", false},
        {TestVideoKind::Rotated90, false, 320, 240, "rgb", false},
        {TestVideoKind::Rotated90, true, 240, 320, "rgb", true},
        {TestVideoKind::Rotated180, true, 320, 240, "bgr", false},
        {TestVideoKind::Rotated270, true, 240, 320, "bgr", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + (c.applyTransform ? " turned" : " encoded"));
        NSError error;
        FrameRequest request{.seconds = 6.0 / 60, .applyTransform = c.applyTransform};
        auto frame = MediaBackend::frameAtTime(testVideoPath(c.kind), request, &error);
        ASSERT_TRUE(frame) << error.localizedDescription;
        ASSERT_TRUE(frame->image);
        EXPECT_EQ(frame->image->width(), c.width);
        EXPECT_EQ(frame->image->height(), c.height);
        // 6/60 s is frame 3 at 30 fps.
        EXPECT_NEAR(frame->actualSeconds, 0.1, 1e-6);
        const CGImage& img = *frame->image;
        // The odd sixths of the length are the centres of the three bars: 53, 160 and 266 on a
        // side of 320, where the bars begin at 0, 107 and 214.
        for (int band = 0; band < 3; ++band) {
            // Sample near the edge of each bar, away from the square.
            size_t along = (c.vertical ? img.height() : img.width()) * (2 * band + 1) / 6;
            // An eighth of 240 is 30, while the square drawn by drawPattern covers 105 to 134 on
            // that axis, so it cannot hide a bar.
            size_t across = c.vertical ? img.width() / 8 : img.height() / 8;
            // When the bars run downwards, the position along them is y, so the two coordinates
            // change places.
            Rgb px = c.vertical ? pixelAt(img, across, along) : pixelAt(img, along, across);
            EXPECT_EQ(colourOf(px), c.firstToLast[band]) << "band " << band;
        }
    }
}

TEST(MediaBackendFrames, TheSquareMovesWithTime) {
    // The white square crosses the middle row from left to right.
    const std::string& path = testVideoPath(TestVideoKind::Plain);
    // Starting below zero lets the first frame pass the strict comparison even with the square at
    // column 0.
    double previous = -1;
    for (double t : {0.0, 0.5, 1.0, 1.5, 1.9}) {
        SCOPED_TRACE(t);
        auto frame = MediaBackend::frameAtTime(path, FrameRequest{.seconds = t});
        ASSERT_TRUE(frame);
        const CGImage& img = *frame->image;
        // The image width stands for "no white pixel found", since no column can have that index.
        // The assertion after the search relies on it.
        size_t y = img.height() / 2, first = img.width();
        for (size_t x = 0; x < img.width(); ++x)
            if (colourOf(pixelAt(img, x, y)) == 'w') {
                first = x;
                break;
            }
        ASSERT_LT(first, img.width());
        EXPECT_GT(double(first), previous);
        previous = double(first);
        // The expected frame is the last one that starts at or before t. The 1e-9 keeps a product
        // that rounds to just under a whole number from dropping to the frame before: 1.9 s is
        // frame 57, not 56.
        EXPECT_NEAR(frame->actualSeconds, std::floor(t * 30 + 1e-9) / 30, 1e-6);
    }
}

TEST(MediaBackendFrames, MaximumSizeFitsTheTurnedPictureWithoutEnlarging) {
    const struct {
        TestVideoKind kind;
        bool turn;
        // The box applies to the picture after any turn. A 1280x720 frame in 320x320 is scaled by
        // 0.25 to 320x180. The turned 240x320 frame in 120x120 is scaled by 0.375 to 90x120, and
        // without the turn it becomes 120x90. A box larger than the frame leaves the size alone.
        CGSize maximum;
        size_t width, height;
    } cases[] = {
        {TestVideoKind::HD, false, {320, 320}, 320, 180},
        {TestVideoKind::HD, false, {4000, 4000}, 1280, 720},
        {TestVideoKind::Rotated90, true, {120, 120}, 90, 120},
        {TestVideoKind::Rotated90, false, {120, 120}, 120, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        auto frame = MediaBackend::frameAtTime(
            testVideoPath(c.kind),
            FrameRequest{.seconds = 1, .applyTransform = c.turn, .maximumSize = c.maximum});
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->image->width(), c.width);
        EXPECT_EQ(frame->image->height(), c.height);
    }
}

TEST(MediaBackendFrames, TimesOutsideTheVideoGiveTheNearestEnd) {
    const std::string& path = testVideoPath(TestVideoKind::Plain);
    auto late = MediaBackend::frameAtTime(path, FrameRequest{.seconds = 60});
    ASSERT_TRUE(late);
    // Two seconds at 30 fps are frames 0 to 59, so the last one starts at 59/30 s, a little before
    // the end of the clip.
    EXPECT_NEAR(late->actualSeconds, 59.0 / 30, 1e-6);
    // A negative time is not an error either and falls back to the first frame.
    auto early = MediaBackend::frameAtTime(path, FrameRequest{.seconds = -3});
    ASSERT_TRUE(early);
    EXPECT_NEAR(early->actualSeconds, 0, 1e-6);
}

}  // namespace
}  // namespace media_test
