// Virtual playback of file items on the clock: the order of the observable
// changes, the periodic observer, seeking with tolerances, the end of an
// item, failures and the volume range.
#include <cmath>
#include <fstream>

#include "AVFoundation/AVURLAsset.h"
#include "Foundation/NSNotificationCenter.h"
#include "PlayerTestSupport.h"
#include "platform/Media/VideoFixtures.h"

namespace video_test {
namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;
using platform::testing::TestVideoKind;
using platform::testing::testVideoPath;

// Plays generated video files through AVPlayer and AVPlayerItem while the tests themselves move
// the clock, so times can be checked to the millisecond. A playback test builds an item, hands it
// to a player, and calls runUntilIdle so that loading, seeks and callbacks settle; advance then
// moves the playback time. Results are gathered in two ways: by reading properties, and by
// callbacks that append to local lists, which also show the order and number of calls.
class AVPlayerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    Ref<AVPlayerItem> fileItem(TestVideoKind kind = TestVideoKind::Long) {
        return AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(testVideoPath(kind)));
    }
};

TEST_F(AVPlayerTest, ObservableChangesComeInTheDeviceOrder) {
    auto item = fileItem();
    auto player = AVPlayer::playerWithPlayerItem(item);
    // The caller starts playing and only then observes, as the video player does.
    player->play();
    // Attached after play(), so the list holds only what changes from here on. Observing earlier
    // could record other keys and alter the expected order.
    KeyRecorder rec;
    rec.watch(*item,
              {"status", "loadedTimeRanges", "playbackBufferEmpty", "playbackLikelyToKeepUp"});
    rec.watch(*player, {"rate"});
    // play() before the item has loaded is only a wish: the rate stays 0 until the item becomes
    // ready during runUntilIdle.
    EXPECT_EQ(player->rate(), 0);
    EXPECT_TRUE(item->isPlaybackBufferEmpty());
    runUntilIdle();
    // The whole list is compared, so a repeated or additional change fails as well as a wrong
    // order. The status comes before the rate because playback starts only with a ready item.
    EXPECT_EQ(rec.keys(),
              (std::vector<std::string>{"status", "rate", "loadedTimeRanges", "playbackBufferEmpty",
                                        "playbackLikelyToKeepUp"}));
    EXPECT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
    EXPECT_EQ(player->status(), AVPlayerStatus::ReadyToPlay);
    EXPECT_EQ(player->rate(), 1);
    // Stops here on an empty list, since the next check reads element 0.
    ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
    EXPECT_NEAR(secondsOf(CMTimeRangeGetEnd(item->loadedTimeRanges()[0])), 5, 0.05);
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
    EXPECT_TRUE(item->isPlaybackLikelyToKeepUp());
    EXPECT_NEAR(secondsOf(item->duration()), 5, 0.05);
}

TEST_F(AVPlayerTest, PeriodicObserverFiresEachIntervalWhileTheTimeMoves) {
    auto item = fileItem();
    auto player = AVPlayer::playerWithPlayerItem(item);
    std::vector<double> seen;
    // The callback writes into seen by reference. The token is what removeTimeObserver needs
    // further down to stop the calls.
    auto token =
        player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 1), dispatch_get_main_queue(),
                                                   [&](CMTime t) { seen.push_back(secondsOf(t)); });
    runUntilIdle();
    player->play();
    runUntilIdle();
    advance(2.5);
    // From 0 to 2.5 s with a one second interval there are calls at 1 and 2, and none at the
    // starting time 0.
    EXPECT_EQ(seen, (std::vector<double>{1, 2}));
    EXPECT_NEAR(secondsOf(player->currentTime()), 2.5, 1e-3);
    // Paused, the time and the observer stand still.
    player->pause();
    advance(3);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NEAR(secondsOf(player->currentTime()), 2.5, 1e-3);
    player->play();
    advance(1.2);
    ASSERT_EQ(seen.size(), 3u);
    // The interval is counted anew from where playback resumes: 2.5 + 1 = 3.5, not the next whole
    // second 3. The 1.2 s played reach 3.7, so exactly one call is added.
    EXPECT_NEAR(seen[2], 3.5, 1e-3);
    player->removeTimeObserver(token);
    // Moves from 3.7 to 4.7 s, past 4.5 where the next call would have been due, so an unchanged
    // count proves the removal.
    advance(1);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(AVPlayerTest, SeekLandsWithinTheTolerance) {
    // Keyframes every second.
    const CMTime inf = kCMTimePositiveInfinity;
    // The keyframe before the target wins if it lies within the tolerance, then the one after,
    // otherwise the seek is exact. For 2.5 with 1/2 before, the limit is 2.0 and still counts;
    // with 49/100 it is 2.01, so keyframe 2.0 is out of reach and the seek lands on 2.5. Targets
    // outside the item are held to 0 and 5; with infinite tolerance, 9.0 falls back to the last
    // keyframe at 4.
    const struct {
        double target;
        CMTime before, after;
        double landing;
    } cases[] = {
        {2.5, inf, inf, 2.0},
        {2.5, CMTimeMake(1, 1000), CMTimeMake(1, 1000), 2.5},
        {2.5, kCMTimeZero, CMTimeMake(1, 1), 3.0},
        {2.5, CMTimeMake(1, 2), kCMTimeZero, 2.0},
        {2.5, CMTimeMake(49, 100), kCMTimeZero, 2.5},
        {3.0, kCMTimeZero, kCMTimeZero, 3.0},
        {9.0, kCMTimeZero, kCMTimeZero, 5.0},
        {9.0, inf, inf, 4.0},
        {-1.0, kCMTimeZero, kCMTimeZero, 0.0},
    };
    auto item = fileItem();
    auto player = AVPlayer::playerWithPlayerItem(item);
    runUntilIdle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Empty until the completion runs, so a callback that never comes fails the check just as
        // a false does.
        std::optional<bool> finished;
        // One player serves all rows, so each seek starts where the previous one landed. A
        // timescale of 600 holds these targets exactly: 2.5 s is 1500/600.
        player->seekToTime(CMTimeMakeWithSeconds(c.target, 600), c.before, c.after,
                           [&](bool f) { finished = f; });
        runUntilIdle();
        EXPECT_EQ(finished, true);
        EXPECT_NEAR(secondsOf(player->currentTime()), c.landing, 1e-2);
    }
}

TEST_F(AVPlayerTest, ASeekOverTakenByAnotherReportsNotFinished) {
    auto item = fileItem();
    auto player = AVPlayer::playerWithPlayerItem(item);
    runUntilIdle();
    std::vector<std::pair<int, bool>> done;
    player->seekToTime(CMTimeMake(1, 1), kCMTimeZero, kCMTimeZero, [&](bool f) {
        done.push_back({1, f});
    });
    // Issued before the queue runs, so the first seek is still open. Each completion must run
    // exactly once, the overtaken one first.
    player->seekToTime(CMTimeMake(4, 1), kCMTimeZero, kCMTimeZero, [&](bool f) {
        done.push_back({2, f});
    });
    runUntilIdle();
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_NEAR(secondsOf(player->currentTime()), 4, 1e-3);
}

TEST_F(AVPlayerTest, EndOfTheItemIsPostedOnceAtTheDuration) {
    auto item = fileItem();
    auto player = AVPlayer::playerWithPlayerItem(item);
    std::vector<double> endedAt;
    Ref<NSObject> endedObject;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        AVPlayerItemDidPlayToEndTimeNotification, nullptr, nullptr, [&](const NSNotification& n) {
            // Reads the time inside the handler, to show that the player already stands at the end
            // when the notification arrives.
            endedAt.push_back(secondsOf(player->currentTime()));
            endedObject = n.objectRef();
        });
    player->play();
    runUntilIdle();
    advance(4.9);
    EXPECT_TRUE(endedAt.empty());
    // Runs to 7.9 s on the clock, far beyond the 5 s item, so a second notification would show up
    // here.
    advance(3);
    ASSERT_EQ(endedAt.size(), 1u);
    EXPECT_NEAR(endedAt[0], secondsOf(item->duration()), 1e-3);
    EXPECT_EQ(endedObject, item);
    EXPECT_EQ(player->rate(), 0);
    // Playing again starts over.
    player->play();
    advance(1);
    // Without the return to the start, the time would remain at the duration instead of reading 1.
    EXPECT_NEAR(secondsOf(player->currentTime()), 1, 1e-3);
}

TEST_F(AVPlayerTest, UnreadableFilesFailTheItemAndThePlayer) {
    const std::string garbage = harness.home() + "/garbage.mp4";
    // This file exists but holds no video, while the second case has no file at all; both must end
    // in the same failure.
    std::ofstream(garbage) << std::string(3000, 'z');
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"garbage", garbage}, {"missing", harness.home() + "/none.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(c.path));
        auto player = AVPlayer::playerWithPlayerItem(item);
        KeyRecorder rec;
        rec.watch(*player, {"status", "rate"});
        player->play();
        runUntilIdle();
        EXPECT_EQ(item->status(), AVPlayerItemStatus::Failed);
        EXPECT_EQ(player->status(), AVPlayerStatus::Failed);
        ASSERT_TRUE(player->error());
        EXPECT_EQ(player->error()->domain, "AVFoundationErrorDomain");
        EXPECT_EQ(player->rate(), 0);
        // play() was called, yet no rate change is recorded: a failed item never starts, and the
        // failure is reported once.
        EXPECT_EQ(rec.keys(), std::vector<std::string>{"status"});
        advance(2);
        EXPECT_EQ(secondsOf(player->currentTime()), 0);
    }
}

TEST_F(AVPlayerTest, VolumeIsClampedToZeroToTen) {
    auto player = AVPlayer::playerWithPlayerItem(fileItem());
    const struct {
        // NaN needs its own row because it compares false with everything, so a plain range check
        // can let it through. The closing 3 shows that an odd value leaves nothing behind for the
        // next one.
        float set, read;
    } cases[] = {{0.5f, 0.5f}, {-1, 0}, {10, 10}, {16, 10}, {NAN, 0}, {INFINITY, 10}, {3, 3}};
    for (const auto& c : cases) {
        player->setVolume(c.set);
        EXPECT_EQ(player->volume(), c.read) << c.set;
    }
}

}  // namespace
}  // namespace video_test
