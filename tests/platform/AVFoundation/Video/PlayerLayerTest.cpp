// The player layer shows the decoded frame at the player's time, keeps up
// while playing, and shows a dark placeholder with the time when there is
// no frame.
#include <gtest/gtest.h>

#include <fstream>

#include "AVFoundation/AVPlayerLayer.h"
#include "CoreGraphics/CGImage.h"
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
