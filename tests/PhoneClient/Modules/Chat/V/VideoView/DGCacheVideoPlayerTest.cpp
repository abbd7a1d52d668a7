// The caching player with a generated video on a loopback server: streamed
// while it downloads, played from the cache afterwards without the network,
// pre-caching beside a running playback, and what a replaced download
// leaves behind.
#include "PhoneClient/Modules/Chat/V/VideoView/DGCacheVideoPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "QuartzCore/CALayer.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "Vessa/Cache/JTCache.h"
#include "platform/Media/VideoFixtures.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using Player = DGCacheVideoPlayer;

// Plays a generated video through the shared player and judges the outcome from three sides: the
// delegate log, the count of download notifications and the server's list of requests. The first
// play of a key goes through a resource loader, and its download leaves a file and a cache entry;
// a later play of that key uses the file and sends no request. Pre-caching fills the same cache
// without touching the item being played. Tests wait for the notification count before they look
// at the cache, and clear the log before a step whose reports they want to see alone.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlayerLog : public NSObject, public DGCacheVideoPlayerDelegate {
    PF_CLASS(PlayerLog, NSObject)
  public:
    void DGCacheVideoPlayFailed(const NSError&) override { ++failures; }
    void DGCacheVideoPlaySuccessful() override { ++ends; }
    void DGCacheVideoPlayStatusChanged(uint64_t s) override { states.push_back(s); }
    void DGCacheVideoCacheProgress(double p) override { progress.push_back(p); }
    // The middle argument is ignored; position and ratio are kept in step, one pair per report.
    void DGCacheVideoPlayerCurrentTime(double c, double, double r) override {
        positions.push_back(c);
        ratios.push_back(r);
    }
    int failures = 0, ends = 0;
    std::vector<uint64_t> states;
    std::vector<double> progress, positions, ratios;
};

class DGCacheVideoPlayerTest : public ::testing::Test {
  protected:
    DGCacheVideoPlayerTest() {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that.
        EXPECT_TRUE(server.start());
        video = bytesOf(pt::testVideoPath(pt::TestVideoKind::Long));
        // All four paths serve the same bytes, so one reference string checks every cached file
        // and the requests differ by path alone.
        for (const char* p : {"/a", "/b", "/c", "/d"}) {
            pt::HttpReply r{200, {{"Content-Type", "video/mp4"}}, video};
            r.honourRanges = true;
            server.route(p, r);
        }
        player->DGCacheVideoDelegate = log;
        // The callback does not look at which download ended, so notes is a total over all keys
        // and the tests wait for sums.
        posted = NSNotificationCenter::defaultCenter()->addObserverForName(
            kVideoDownloadSuccess, nullptr, nullptr, [this](const NSNotification&) { ++notes; });
    }
    void play(const std::string& path, const std::string& key) {
        // Despite its name, this is the key of the cache entry and not a file path. It is set
        // first because setPlayUrl has to know whether that key is cached already.
        player->path = key;
        player->setPlayUrl(server.url(path), AVLayerVideoGravityResizeAspect, host, true,
                           CGRectMake(0, 0, 375, 667));
    }
    size_t requestsFor(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path() == path;
        return n;
    }

    // Members are built in this order and destroyed in reverse, so the harness exists before the
    // server and the player reference and outlasts them.
    pt::Harness harness;
    pt::HttpFixture server;
    std::string video;
    Ref<Player> player = Player::shareInstance();
    Ref<PlayerLog> log = alloc<PlayerLog>();
    Ref<CALayer> host = alloc<CALayer>();
    int notes = 0;
    NotificationToken posted;
};

TEST_F(DGCacheVideoPlayerTest, StreamsWhileDownloadingThenPlaysFromTheCacheWithoutTheNetwork) {
    play("/a", "key-a");
    EXPECT_TRUE(player->resourceLoader());
    ASSERT_EQ(player->layer()->superlayer(), host);
    ASSERT_TRUE(pt::waitFor([&] { return notes == 1; }));
    EXPECT_EQ(bytesOf(DGVideoStrFileHandle::getMyCacheFile("key-a")), video);
    // The cache entry holds the path of the stored file, not the video itself.
    EXPECT_EQ(JTCache::sharedCache()->objectForKey("key-a").string(),
              DGVideoStrFileHandle::getMyCacheFile("key-a"));
    EXPECT_DOUBLE_EQ(log->progress.back(), 1.0);
    pt::advance(2.2);
    EXPECT_EQ(player->currentPlayeStatus(), Player::kPlaying);
    ASSERT_GE(log->positions.size(), 2u);
    // After 2.2 s of playback the last report may lie between 1.7 and 2.3 s.
    EXPECT_NEAR(log->positions.back(), 2.0, 0.3);

    // Streaming may have taken several requests, so the second play is measured against this count
    // instead of a fixed number.
    const size_t before = server.requests().size();
    log->states.clear();
    log->progress.clear();
    play("/a", "key-a");
    EXPECT_FALSE(player->resourceLoader());
    // A cached video reports its progress once, as complete.
    EXPECT_EQ(log->progress, std::vector<double>{1.0});
    ASSERT_FALSE(log->states.empty());
    EXPECT_EQ(log->states.back(), Player::kPlaying);
    pt::advance(5.5);
    // The count covers the whole test, so the first playback, replaced before its end, must not
    // have added to it.
    EXPECT_EQ(log->ends, 1);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(DGCacheVideoPlayerTest, ANewUrlCancelsTheRunningDownloadWithoutTraces) {
    pt::HttpReply slow{200, {{"Content-Type", "video/mp4"}}, video};
    slow.delivery = pt::HttpReply::Delivery::Drip;
    // Small pieces with pauses stretch this download, so that the next URL arrives while it is
    // still running.
    slow.dripChunk = 4096;
    slow.dripInterval = 0.05;
    server.route("/slow", slow);
    play("/slow", "key-slow");
    // Without this wait the second URL could come before the first request went out, and the test
    // would show nothing about cancelling.
    ASSERT_TRUE(pt::waitFor([&] { return requestsFor("/slow") > 0; }));
    play("/b", "key-b");
    ASSERT_TRUE(pt::waitFor([&] { return notes == 1; }));
    // This wait is expected to run out: for one more second no second notification arrives, so the
    // replaced download stays silent.
    EXPECT_FALSE(pt::waitFor([&] { return notes > 1; }, 1.0));
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey("key-slow"));
    EXPECT_TRUE(DGVideoStrFileHandle::myCacheFileIsExist("key-b"));
    // Stop, then play: there is no URL any more.
    log->states.clear();
    player->playOperate(3);
    ASSERT_FALSE(log->states.empty());
    EXPECT_EQ(log->states.back(), Player::kStopped);
    log->states.clear();
    // With the URL gone, asking to play just reports stopped once more.
    player->playOperate(1);
    EXPECT_EQ(log->states, std::vector<uint64_t>{Player::kStopped});
}

TEST_F(DGCacheVideoPlayerTest, PrecachingABurstLeavesThePlaybackAloneAndStoresAllInOrder) {
    play("/a", "key-a");
    ASSERT_TRUE(pt::waitFor([&] { return notes == 1; }));
    pt::advance(1.5);
    // The item and its position are noted here to show that the pre-caching below neither swaps
    // the item nor moves it.
    const auto item = player->playerItem();
    const double position = CMTimeGetSeconds(item->currentTime());
    log->states.clear();
    const size_t fetchesOfA = requestsFor("/a");
    player->precacheUrl(server.url("/b"), "key-b");
    player->precacheUrl(server.url("/c"), "key-c");
    player->precacheUrl(server.url("/d"), "key-d");
    player->precacheUrl(server.url("/a"), "key-a");  // cached already: skipped
    // One notification from the playback's own download plus three for /b, /c and /d make 4; the
    // skipped key adds none.
    ASSERT_TRUE(pt::waitFor([&] { return notes == 4; }, 20));
    EXPECT_EQ(player->playerItem(), item);
    // The comparison is exact, so the wait itself must not let playback time pass either.
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(item->currentTime()), position);
    for (uint64_t s : log->states) EXPECT_EQ(s, Player::kPlaying);
    for (const char* key : {"key-b", "key-c", "key-d"})
        EXPECT_EQ(bytesOf(DGVideoStrFileHandle::getMyCacheFile(key)), video) << key;
    // One at a time, in arrival order.
    std::vector<std::string> order;
    for (const auto& r : server.requests())
        if (r.path() != "/a") order.push_back(r.path());
    // Equality with three entries also shows that each file was fetched with a single request.
    EXPECT_EQ(order, (std::vector<std::string>{"/b", "/c", "/d"}));
    EXPECT_EQ(requestsFor("/a"), fetchesOfA) << "the cached key is not fetched again";
}

TEST_F(DGCacheVideoPlayerTest, EndOfAnotherItemDoesNotEndThisPlayback) {
    play("/a", "key-a");
    ASSERT_TRUE(pt::waitFor([&] { return notes == 1; }));
    auto other = AVPlayerItem::playerItemWithURL(
        NSURL::fileURLWithPath(pt::testVideoPath(pt::TestVideoKind::Plain)));
    // Posting calls the observers before it returns, so the count can be checked right away. The
    // notification carries the item it concerns, and this one is not the player's.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        AVPlayerItemDidPlayToEndTimeNotification, Ref<NSObject>(other));
    EXPECT_EQ(log->ends, 0);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        AVPlayerItemDidPlayToEndTimeNotification, Ref<NSObject>(player->playerItem()));
    EXPECT_EQ(log->ends, 1);
}

}  // namespace
