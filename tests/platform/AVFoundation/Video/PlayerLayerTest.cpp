// The player layer shows the decoded frame at the player's time, keeps up
// while playing, and shows a dark placeholder with the time when there is
// no frame.
#include <gtest/gtest.h>

#include <fstream>

#include "AVFoundation/AVPlayerLayer.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/Text/UIFont.h"
#include "PlayerTestSupport.h"
#include "platform/Media/VideoFixtures.h"

namespace video_test {
namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;
using platform::testing::TestVideoKind;
using platform::testing::testVideoPath;

struct Tally {
    int red = 0, white = 0, dark = 0, other = 0;
};

Tally tally(const CGImage& image) {
    Tally t;
    for (uint32_t p : image.argb32()) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 180 && g < 80 && b < 80)
            ++t.red;
        else if (r > 200 && g > 200 && b > 200)
            ++t.white;
        else if (r < 40 && g < 40 && b < 40)
            ++t.dark;
        else
            ++t.other;
    }
    return t;
}

// The column where the white square starts on the middle row, or -1.
int squareColumn(const CGImage& image) {
    const size_t y = image.height() / 2;
    for (size_t x = 0; x < image.width(); ++x) {
        uint32_t p = image.argb32()[y * image.width() + x];
        if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) return int(x);
    }
    return -1;
}

class AVPlayerLayerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(AVPlayerLayerTest, ShowsTheFrameAtThePlayersTime) {
    auto player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithURL(
        NSURL::fileURLWithPath(testVideoPath(TestVideoKind::Long))));
    auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
    layer->setFrame(CGRect{{0, 0}, {320, 240}});
    runUntilIdle();
    ASSERT_TRUE(layer->contents());
    EXPECT_FALSE(layer->isShowingPlaceholder());
    EXPECT_EQ(layer->contents()->width(), 320u);
    const Tally first = tally(*layer->contents());
    EXPECT_GT(first.red, 320 * 240 / 4);
    const int startColumn = squareColumn(*layer->contents());
    EXPECT_GE(startColumn, 0);

    player->play();
    advance(2.1);
    EXPECT_NEAR(secondsOf(layer->displayedTime()), 2.0, 1e-3);
    EXPECT_GT(squareColumn(*layer->contents()), startColumn + 50);
    // Paused, a seek still shows the frame it lands on.
    player->pause();
    player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero);
    runUntilIdle();
    layer->displayCurrentFrame();
    EXPECT_EQ(squareColumn(*layer->contents()), startColumn);
}

TEST_F(AVPlayerLayerTest, ShowsADarkPlaceholderWithTheTimeWithoutAFrame) {
    const std::string garbage = harness.home() + "/bad.mp4";
    std::ofstream(garbage) << std::string(1000, 'q');
    auto player = AVPlayer::playerWithPlayerItem(
        AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(garbage)));
    auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
    layer->setFrame(CGRect{{0, 0}, {160, 90}});
    runUntilIdle();
    layer->displayCurrentFrame();
    ASSERT_TRUE(layer->contents());
    EXPECT_TRUE(layer->isShowingPlaceholder());
    EXPECT_EQ(layer->contents()->width(), 160u);
    const Tally t = tally(*layer->contents());
    // Mostly dark, with the light strokes of the time text.
    EXPECT_GT(t.dark, 160 * 90 * 8 / 10);
    EXPECT_GT(t.white + t.other, 20);
    EXPECT_EQ(t.red, 0);
}

// The rows from the first to the last holding a light pixel.
std::pair<int, int> lightRows(const CGImage& image) {
    int first = -1, last = -1;
    for (size_t y = 0; y < image.height(); ++y)
        for (size_t x = 0; x < image.width(); ++x) {
            const uint32_t p = image.argb32()[y * image.width() + x];
            if (((p >> 16) & 0xFF) <= 128) continue;
            if (first < 0) first = int(y);
            last = int(y);
        }
    return {first, last};
}

// The time reads the right way up: its ink sits where the same text drawn
// top-down lands, not mirrored about the middle.
TEST_F(AVPlayerLayerTest, ThePlaceholdersTimeIsUpright) {
    const std::string garbage = harness.home() + "/bad.mp4";
    std::ofstream(garbage) << std::string(1000, 'q');
    auto player = AVPlayer::playerWithPlayerItem(
        AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(garbage)));
    auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
    const CGFloat side = 400;
    layer->setFrame(CGRect{{0, 0}, {side, side}});
    runUntilIdle();
    layer->displayCurrentFrame();
    ASSERT_TRUE(layer->contents());
    ASSERT_TRUE(layer->isShowingPlaceholder());

    // The same text, drawn into a context turned to a top-left origin.
    CGContextRef ctx = CGBitmapContextCreate(
        nullptr, size_t(side), size_t(side), 8, 0, CGColorSpaceCreateDeviceRGB(),
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    ASSERT_TRUE(ctx);
    CGContextSetFillColorWithColor(ctx, CGColorCreateGenericRGB(0.1, 0.1, 0.1, 1));
    CGContextFillRect(ctx, CGRect{{0, 0}, {side, side}});
    ctx->translateCTM(0, side);
    ctx->scaleCTM(1, -1);
    NSAttributes attributes{{NSFontAttributeName, UIFont::systemFontOfSize(side / 8)},
                            {NSForegroundColorAttributeName, UIColor::whiteColor()}};
    const CGSize size = sizeWithAttributes("00:00", attributes);
    ctx->withCairo([&](cairo_t* cr) {
        drawAtPoint("00:00", cr, CGPoint{(side - size.width) / 2, (side - size.height) / 2},
                    attributes);
    });
    const auto reference = lightRows(*CGBitmapContextCreateImage(ctx));
    const auto shown = lightRows(*layer->contents());
    ASSERT_GE(reference.first, 0);
    // Off the middle, so a mirrored picture would not match it.
    ASSERT_GT(std::abs((reference.first + reference.second) - int(side - 1)), 4);
    EXPECT_NEAR(shown.first, reference.first, 1);
    EXPECT_NEAR(shown.second, reference.second, 1);
}

TEST_F(AVPlayerLayerTest, VideoGravityPlacesTheContents) {
    auto layer = AVPlayerLayer::playerLayerWithPlayer(nullptr);
    const struct {
        const char* gravity;
        std::string_view contents;
    } cases[] = {
        {AVLayerVideoGravityResizeAspect, kCAGravityResizeAspect},
        {AVLayerVideoGravityResizeAspectFill, kCAGravityResizeAspectFill},
        {AVLayerVideoGravityResize, kCAGravityResize},
    };
    for (const auto& c : cases) {
        layer->setVideoGravity(c.gravity);
        EXPECT_EQ(layer->videoGravity(), c.gravity);
        EXPECT_EQ(layer->contentsGravity(), c.contents);
    }
}

}  // namespace
}  // namespace video_test
