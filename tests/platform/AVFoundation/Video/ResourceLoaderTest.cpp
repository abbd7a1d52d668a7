// Streamed items: the requests the player makes of the resource loader's
// delegate (what the resource is, then every byte from 0, then after a seek
// the bytes from about t × bytes per second), and the buffered time growing
// with the bytes the delegate answers.
#include <fstream>
#include <iterator>

#include "AVFoundation/AVAssetResourceLoader.h"
#include "AVFoundation/AVURLAsset.h"
#include "PlayerTestSupport.h"
#include "platform/Media/VideoFixtures.h"

namespace video_test {
namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;
using platform::testing::TestVideoKind;
using platform::testing::testVideoPath;

// Answers from a file: the content information at once, data when the test
// says how much.
class FileAnswerer : public AVAssetResourceLoaderDelegate {
  public:
    struct Asked {
        int64_t offset, length;
        bool toEnd, wantsInfo;
        // Lets a test compare the whole list of requests at once, including their number and
        // order.
        bool operator==(const Asked&) const = default;
    };
    explicit FileAnswerer(const std::string& path) {
        // The whole file is held in memory, so any range can be answered later and bytes.size()
        // serves as the resource length.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool shouldWaitForLoadingOfRequestedResource(
        AVAssetResourceLoader&, const Ref<AVAssetResourceLoadingRequest>& request) override {
        auto data = request->dataRequest();
        // Noted before anything is answered, so the list keeps the order in which the requests
        // came in.
        asked.push_back({data->requestedOffset(), data->requestedLength(),
                         data->requestsAllDataToEndOfResource(),
                         request->contentInformationRequest() != nullptr});
        urls.push_back(request->request().URL()->absoluteString());
        if (auto info = request->contentInformationRequest()) {
            info->setContentType("public.mpeg-4");
            info->setContentLength(int64_t(bytes.size()));
            info->setByteRangeAccessSupported(true);
            // Sends from the start of the file, which suits the information request because it
            // asks for offset 0.
            data->respondWithData(NSData(bytes.data(), size_t(data->requestedLength())));
            request->finishLoading();
            return true;
        }
        // Data requests are only kept here; nothing is sent until answerUpTo. A later request
        // replaces the earlier one, so after a seek the answers go to the new request.
        pending = request;
        return true;
    }
    void didCancelLoadingRequest(AVAssetResourceLoader&,
                                 const Ref<AVAssetResourceLoadingRequest>& request) override {
        // Only the offset is kept, which is enough to tell which request was dropped. pending is
        // left as it is.
        cancelled.push_back(request->dataRequest()->requestedOffset());
    }

    // Hands over the bytes of the pending request up to `fraction` of the file.
    void answerUpTo(double fraction) {
        ASSERT_TRUE(pending);
        auto data = pending->dataRequest();
        // The fraction refers to the whole file, not to the request: for 1000 bytes, 0.3 means up
        // to byte 300, wherever the request began. The result is capped at the file length.
        const int64_t until =
            std::min<int64_t>(int64_t(fraction * double(bytes.size())), int64_t(bytes.size()));
        // The current offset moves on with each answer, so only the missing part is sent. After
        // 0.3, a call with 0.55 sends bytes 300 to 549 of 1000, and a repeated 0.3 sends nothing.
        const int64_t from = data->currentOffset();
        if (until > from) data->respondWithData(NSData(bytes.data() + from, size_t(until - from)));
        // The request is finished only when the last byte of the file has been sent; until then it
        // stays open for further calls.
        if (data->currentOffset() >= int64_t(bytes.size())) pending->finishLoading();
    }

    std::vector<uint8_t> bytes;
    std::vector<Asked> asked;
    std::vector<std::string> urls;
    std::vector<int64_t> cancelled;
    Ref<AVAssetResourceLoadingRequest> pending;
};

class ResourceLoaderTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    // The fixture keeps its own reference, so a test can read the recorded requests and send data
    // while the loader uses the same object.
    std::shared_ptr<FileAnswerer> answerer =
        std::make_shared<FileAnswerer>(testVideoPath(TestVideoKind::Long));
    Ref<AVPlayerItem> item;
    Ref<AVPlayer> player;

    void start() {
        auto asset = AVURLAsset::URLAssetWithURL(*NSURL::URLWithString("streaming://host/v.mp4"));
        // The delegate is set before the item and player exist, so the first load already finds
        // it. On the main queue its calls run during runUntilIdle, which keeps them in step with
        // the test.
        asset->resourceLoader()->setDelegate(answerer, dispatch_get_main_queue());
        item = AVPlayerItem::playerItemWithAsset(asset);
        player = AVPlayer::playerWithPlayerItem(item);
    }
    int64_t size() const { return int64_t(answerer->bytes.size()); }
    double bufferedEnd() const {
        // With no range yet the end counts as 0. Only the first range is read, so tests that
        // depend on a single range check the count themselves.
        return item->loadedTimeRanges().empty()
                   ? 0
                   : secondsOf(CMTimeRangeGetEnd(item->loadedTimeRanges()[0]));
    }
};

TEST_F(ResourceLoaderTest, AsksWhatTheResourceIsThenForEveryByte) {
    start();
    player->play();
    runUntilIdle();
    using Asked = FileAnswerer::Asked;
    // The first request asks for two bytes together with the content information; the second asks
    // for the full length from 0, which is known only from the first answer.
    EXPECT_EQ(answerer->asked, (std::vector<Asked>{{0, 2, false, true}, {0, size(), true, false}}));
    EXPECT_EQ(answerer->urls,
              (std::vector<std::string>{"streaming://host/v.mp4", "streaming://host/v.mp4"}));
    // Nothing is known before bytes arrive.
    EXPECT_EQ(item->status(), AVPlayerItemStatus::Unknown);
    EXPECT_TRUE(item->loadedTimeRanges().empty());

    // Attached once the requests are out, so the list shows only what the first data sets off.
    KeyRecorder rec;
    rec.watch(*item, {"status", "loadedTimeRanges", "playbackBufferEmpty"});
    rec.watch(*player, {"rate"});
    answerer->answerUpTo(0.3);
    runUntilIdle();
    EXPECT_EQ(rec.keys(), (std::vector<std::string>{"status", "rate", "loadedTimeRanges",
                                                    "playbackBufferEmpty"}));
    EXPECT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
    const double d = secondsOf(item->duration());
    EXPECT_NEAR(d, 5, 1e-3);
    // The buffered time is the bytes answered × duration / length.
    const double perByte = d / double(size());
    // The first round repeats the 0.3 already answered, so no bytes are sent and the buffered time
    // must stay the same.
    for (double fraction : {0.3, 0.55, 0.8}) {
        SCOPED_TRACE(fraction);
        answerer->answerUpTo(fraction);
        runUntilIdle();
        ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
        EXPECT_NEAR(secondsOf(item->loadedTimeRanges()[0].start), 0, 1e-9);
        // The cast cuts to whole bytes just as answerUpTo does. For 1000 bytes and 5 s, 0.55 is
        // 550 bytes, or 2.75 s.
        EXPECT_NEAR(bufferedEnd(), double(int64_t(fraction * double(size()))) * perByte, 2e-3);
    }
    answerer->answerUpTo(1.0);
    runUntilIdle();
    EXPECT_TRUE(answerer->pending->isFinished());
    EXPECT_NEAR(bufferedEnd(), d, 2e-3);
}

TEST_F(ResourceLoaderTest, PlaybackWaitsAtTheBufferedEdgeAndGoesOnWithMoreBytes) {
    start();
    player->play();
    runUntilIdle();
    answerer->answerUpTo(0.3);
    runUntilIdle();
    // About 0.3 × 5 = 1.5 s, which is enough to start playing but below the two seconds that count
    // as likely to keep up.
    const double edge = bufferedEnd();
    ASSERT_GT(edge, 0.5);
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
    EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());  // less than two seconds ahead
    // Moves the clock one second further than there is data; the playback time must stop at the
    // edge instead of following.
    advance(edge + 1);
    EXPECT_TRUE(item->isPlaybackBufferEmpty());
    EXPECT_NEAR(secondsOf(player->currentTime()), edge, 2e-3);
    EXPECT_EQ(player->rate(), 1);  // still wants to play
    answerer->answerUpTo(1.0);
    runUntilIdle();
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
    EXPECT_TRUE(item->isPlaybackLikelyToKeepUp());
    advance(1);
    // The second spent waiting is not made up: playback goes on from the edge, so one more second
    // gives edge + 1.
    EXPECT_NEAR(secondsOf(player->currentTime()), edge + 1, 2e-3);
}

TEST_F(ResourceLoaderTest, ASeekPastTheBufferAsksForTheBytesFromThere) {
    start();
    runUntilIdle();
    // Buffers about 0.4 × 5 = 2 s, which puts the seek to 1 inside the buffer and the seek to 4
    // outside it.
    answerer->answerUpTo(0.4);
    runUntilIdle();
    ASSERT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
    const double d = secondsOf(item->duration());

    // Inside what is buffered: no new request.
    player->seekToTime(CMTimeMake(1, 1), kCMTimeZero, kCMTimeZero);
    runUntilIdle();
    EXPECT_EQ(answerer->asked.size(), 2u);

    std::optional<bool> finished;
    // The narrow tolerance holds the landing at 4 s, so the byte offset expected below is well
    // defined.
    player->seekToTime(CMTimeMake(4, 1), CMTimeMake(1, 1000), CMTimeMake(1, 1000),
                       [&](bool f) { finished = f; });
    runUntilIdle();
    // The seek counts as finished before any byte from the new position has arrived; the empty
    // buffer is reported separately.
    EXPECT_EQ(finished, true);
    // The open request from offset 0 is given up exactly once, and the earlier seek inside the
    // buffer cancelled nothing.
    EXPECT_EQ(answerer->cancelled, std::vector<int64_t>{0});
    ASSERT_EQ(answerer->asked.size(), 3u);
    const auto& again = answerer->asked[2];
    // Time is turned into bytes in proportion: 4 of 5 seconds is four fifths of the length. One
    // byte either way is allowed for rounding.
    const int64_t expected = int64_t(4.0 / d * double(size()));
    EXPECT_NEAR(double(again.offset), double(expected), 1);
    EXPECT_EQ(again.length, size() - again.offset);
    EXPECT_TRUE(again.toEnd);
    EXPECT_FALSE(again.wantsInfo);
    EXPECT_TRUE(item->isPlaybackBufferEmpty());

    // pending is now the third request, so the bytes sent begin at its offset and not at the start
    // of the file.
    answerer->answerUpTo(1.0);
    runUntilIdle();
    ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
    // The buffered range now begins at the seek target; the stretch loaded earlier from 0 is no
    // longer listed.
    EXPECT_NEAR(secondsOf(item->loadedTimeRanges()[0].start), 4, 2e-3);
    EXPECT_NEAR(bufferedEnd(), d, 2e-3);
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
}

TEST_F(ResourceLoaderTest, RefusedOrBrokenLoadsFailTheItem) {
    // Overrides nothing, so this row tests the answer the base class gives by default.
    struct Refuser : AVAssetResourceLoaderDelegate {};
    struct WrongLength : AVAssetResourceLoaderDelegate {
        bool shouldWaitForLoadingOfRequestedResource(
            AVAssetResourceLoader&, const Ref<AVAssetResourceLoadingRequest>& r) override {
            // A negative length cannot describe a resource. The request itself finishes without an
            // error, so the player has to reject the value on its own.
            if (auto info = r->contentInformationRequest()) info->setContentLength(-5);
            r->finishLoading();
            return true;
        }
    };
    struct Erring : AVAssetResourceLoaderDelegate {
        bool shouldWaitForLoadingOfRequestedResource(
            AVAssetResourceLoader&, const Ref<AVAssetResourceLoadingRequest>& r) override {
            r->finishLoadingWithError(NSError::make("NSURLErrorDomain", -1004, "no route"));
            return true;
        }
    };
    const struct {
        const char* name;
        std::shared_ptr<AVAssetResourceLoaderDelegate> delegate;
    } cases[] = {
        {"no delegate", nullptr},
        {"refused", std::make_shared<Refuser>()},
        {"bad length", std::make_shared<WrongLength>()},
        {"error", std::make_shared<Erring>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = AVURLAsset::URLAssetWithURL(*NSURL::URLWithString("streaming://host/v.mp4"));
        // The "no delegate" row leaves the loader untouched, so nobody can answer for the
        // streaming scheme.
        if (c.delegate) asset->resourceLoader()->setDelegate(c.delegate, nullptr);
        auto failing = AVPlayerItem::playerItemWithAsset(asset);
        auto p = AVPlayer::playerWithPlayerItem(failing);
        // Playing is requested first, so the failure must also reach a player that is waiting to
        // start.
        p->play();
        runUntilIdle();
        EXPECT_EQ(failing->status(), AVPlayerItemStatus::Failed);
        EXPECT_EQ(p->status(), AVPlayerStatus::Failed);
        EXPECT_TRUE(failing->error());
    }
}

}  // namespace
}  // namespace video_test
