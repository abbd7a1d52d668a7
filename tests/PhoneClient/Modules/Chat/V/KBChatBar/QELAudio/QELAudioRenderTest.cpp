// The PCM queue and the renderer of the streaming engine: what the queue
// hands out, the ring buffer's size and pace, the volume, silence on an
// underrun and the playback clock, with the output unit pumped by hand.
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <thread>

#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioDecoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioLPCM.h"
#include "Testing/Harness.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/StreamEngineSupport.h"

namespace {

namespace pt = platform::testing;
using streamtest::MemorySink;

std::vector<uint8_t> qrtRead(QELAudioLPCM& q, bool* ok) {
    void* bytes = nullptr;
    uint64_t length = 0;
    *ok = q.readBytes(&bytes, &length);
    std::vector<uint8_t> out(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + length);
    std::free(bytes);
    return out;
}

TEST(QELAudioLPCMTest, BlocksComeOutInOrderUntilTheEndedQueueIsDrained) {
    auto q = alloc<QELAudioLPCM>();
    bool ok = false;
    EXPECT_TRUE(qrtRead(*q, &ok).empty());
    EXPECT_TRUE(ok);  // open and empty: true, no bytes
    const uint8_t a[] = {1, 2, 3}, b[] = {4};
    q->writeBytes(a, 3);
    q->writeBytes(nullptr, 5);  // nothing
    q->writeBytes(b, 0);        // nothing
    q->writeBytes(b, 1);
    q->setEnd(true);
    q->writeBytes(a, 3);  // an ended queue refuses writes
    q->setEnd(false);     // and stays ended
    EXPECT_TRUE(q->isEnd());
    EXPECT_EQ(qrtRead(*q, &ok), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(qrtRead(*q, &ok), (std::vector<uint8_t>{4}));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(qrtRead(*q, &ok).empty());
    EXPECT_FALSE(ok);  // ended and empty
}

class QELAudioRenderTest : public ::testing::Test {
  protected:
    QELAudioRenderTest() { platform::audio::setAudioSink(sink); }
    ~QELAudioRenderTest() override { platform::audio::setAudioSink(nullptr); }

    // A renderer whose unit renders only when pumped.
    Ref<QELAudioRender> renderer(const AudioStreamBasicDescription& format) {
        auto r = QELAudioRender::rendererWithBufferTime(200);
        EXPECT_TRUE(r->setupWithAudioStreamDescription(format));
        r->outputAudioUnit()->setManualPump(true);
        return r;
    }
    static std::vector<int16_t> ramp(size_t n, int start = 1) {
        std::vector<int16_t> v(n);
        std::iota(v.begin(), v.end(), int16_t(start));
        return v;
    }

    pt::Harness harness;
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
};

TEST_F(QELAudioRenderTest, RingHoldsTheBufferTimeOfTheFormatPlayed) {
    auto r = QELAudioRender::rendererWithBufferTime(200);
    ASSERT_TRUE(r->setupWithAudioStreamDescription(QELAudioDecoder::defaultAMROutputFormat()));
    EXPECT_EQ(r->bufferByteCount(), 3200u);
    // 3,200 bytes are less than one 1,024-frame stereo slice: a ring kept
    // from the AMR format would leave a following MP3 silent.
    ASSERT_TRUE(r->setupWithAudioStreamDescription(QELAudioDecoder::defaultOutputFormat()));
    EXPECT_EQ(r->bufferByteCount(), 35280u);
    auto mono = QELAudioRender::rendererWithBufferTime(200);
    ASSERT_TRUE(mono->setupWithAudioStreamDescription(QELAudioDecoder::defaultAMROutputFormat()));
    EXPECT_EQ(mono->bufferByteCount(), 3200u);
    // A format the unit cannot play leaves no unit behind.
    AudioStreamBasicDescription bad = QELAudioDecoder::defaultOutputFormat();
    bad.mBitsPerChannel = 24;
    auto refused = QELAudioRender::rendererWithBufferTime(200);
    EXPECT_FALSE(refused->setupWithAudioStreamDescription(bad));
    EXPECT_EQ(refused->outputAudioUnit(), nullptr);
    refused->renderBytes("abcd", 4);  // nothing without a unit
}

TEST_F(QELAudioRenderTest, TheWriteThatFindsTheRingFullStartsTheUnitAndWrapsWithoutLoss) {
    auto r = renderer(QELAudioDecoder::defaultAMROutputFormat());  // 1,600 samples of ring
    const auto first = ramp(1600);
    r->renderBytes(first.data(), first.size() * 2);
    EXPECT_FALSE(r->isStarted());  // full, but no write found it full yet
    // 1,000 more samples: the writer starts the unit and waits for room.
    const auto more = ramp(1000, 1601);
    std::thread writer([&] { r->renderBytes(more.data(), more.size() * 2); });
    ASSERT_TRUE(pt::waitFor([&] { return r->isStarted(); }));
    // Each slice takes 1,024 samples, so the writer wraps round the ring.
    EXPECT_EQ(r->outputAudioUnit()->pump(1), 1);
    writer.join();
    EXPECT_EQ(r->outputAudioUnit()->pump(1), 1);
    r->outputAudioUnit()->pump(1);  // 2,600 written: 552 are left, too few for a slice
    const auto out = sink->joined().samples;
    ASSERT_GE(out.size(), 2048u);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2048), ramp(2048));
    // The underrun slice is silence and the clock stands still.
    EXPECT_TRUE(std::all_of(out.begin() + 2048, out.end(), [](int16_t s) { return s == 0; }));
    const uint64_t before = r->currentTime();
    pt::advance(1.0);
    EXPECT_EQ(r->currentTime(), before);
    // At the end of a stream the tail is played out, then the unit stops.
    std::thread drainer([&] { r->drain(); });
    ASSERT_TRUE(pt::waitFor([&] {
        r->outputAudioUnit()->pump(1);
        return !r->isStarted();
    }));
    drainer.join();
    const auto all = sink->joined().samples;
    std::vector<int16_t> audible;
    for (int16_t s : all)
        if (s != 0) audible.push_back(s);
    EXPECT_EQ(audible, ramp(2600));  // every sample once, in order
}

TEST_F(QELAudioRenderTest, VolumeScalesTowardZeroAndSaturates) {
    struct Case {
        double volume;
        std::vector<int16_t> in, out;
    };
    const Case cases[] = {
        {1.0, {3, -3, 32767, -32768}, {3, -3, 32767, -32768}},
        {0.5, {3, -3, 1001, -1001}, {1, -1, 500, -500}},
        {2.0, {20000, -20000, 5, -5}, {32767, -32768, 10, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        auto s = std::make_shared<MemorySink>();
        platform::audio::setAudioSink(s);
        auto r = renderer(QELAudioDecoder::defaultAMROutputFormat());
        r->setVolume(c.volume);
        // One slice of the pattern repeated: 1,024 samples, all present.
        std::vector<int16_t> slice;
        while (slice.size() < 1024) slice.insert(slice.end(), c.in.begin(), c.in.end());
        slice.resize(1024);
        r->renderBytes(slice.data(), slice.size() * 2);
        std::thread drainer([&] { r->drain(); });
        ASSERT_TRUE(pt::waitFor([&] { return r->isStarted(); }));
        ASSERT_TRUE(pt::waitFor([&] {
            r->outputAudioUnit()->pump(1);
            return !r->isStarted();
        }));
        drainer.join();
        const auto out = s->joined().samples;
        ASSERT_GE(out.size(), c.out.size());
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + long(c.out.size())), c.out);
    }
}

TEST_F(QELAudioRenderTest, ClockRunsWhileSoundComesOutAndFlushResetsIt) {
    auto r = renderer(QELAudioDecoder::defaultAMROutputFormat());
    EXPECT_EQ(r->currentTime(), 0u);
    const auto block = ramp(1600);
    r->renderBytes(block.data(), block.size() * 2);
    std::thread writer([&] { r->renderBytes(block.data(), 2048); });
    ASSERT_TRUE(pt::waitFor([&] { return r->isStarted(); }));
    r->outputAudioUnit()->pump(1);  // sound: the clock starts
    writer.join();
    pt::advance(0.25);
    EXPECT_EQ(r->currentTime(), 250u);
    r->stop();  // stopped: the clock stands still
    pt::advance(0.5);
    EXPECT_EQ(r->currentTime(), 250u);
    r->flushShouldResetTiming(false);
    EXPECT_EQ(r->currentTime(), 250u);  // a seek keeps it
    r->flush();
    EXPECT_EQ(r->currentTime(), 0u);
}

}  // namespace
