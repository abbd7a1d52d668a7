// Audio Queue input: buffers of the requested size filled from the capture
// source on the capture thread, pumped deterministically under the virtual
// clock; stop drops what was not delivered; each call's forced failure.
#include "AudioToolbox/AudioQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "AudioToolbox/PcmSource.h"
#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

namespace pt = platform::testing;
using platform::audio::setCaptureSource;

using audiotest::pcm16;

// What the callback saw, and whether it puts buffers back as the recorder does.
struct Capture {
    // Guards the vectors and `onCaptureThread`, which the callback writes on the capture thread
    // while a test may be reading them. `reenqueue` is read without the lock, so it has to be set
    // before the queue starts.
    std::mutex mutex;
    std::vector<int16_t> samples;
    std::vector<UInt32> byteSizes;
    std::vector<double> sampleTimes;
    std::vector<UInt32> packetCounts;
    // Taken when the fixture is constructed, which happens on the test's own thread, so the
    // callback can compare its thread with it.
    std::thread::id mainThread = std::this_thread::get_id();
    // Starts true and stays false after a single callback on the test's thread. It is also true
    // when no callback ran, so it means something only together with a check on the number of
    // buffers.
    bool onCaptureThread = true;
    bool reenqueue = true;
};

void captureCallback(void* user, AudioQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp* t,
                     UInt32 packets, const AudioStreamPacketDescription*) {
    auto* c = static_cast<Capture*>(user);
    {
        std::lock_guard lock(c->mutex);
        const auto* s = static_cast<const int16_t*>(b->mAudioData);
        // The byte size is halved because samples are 16 bits wide. The data is copied, as the
        // buffer may be filled again once it is back in the queue.
        c->samples.insert(c->samples.end(), s, s + b->mAudioDataByteSize / 2);
        c->byteSizes.push_back(b->mAudioDataByteSize);
        c->sampleTimes.push_back(t->mSampleTime);
        c->packetCounts.push_back(packets);
        c->onCaptureThread = c->onCaptureThread && std::this_thread::get_id() != c->mainThread;
    }
    // Done after the lock's scope has ended, so the queue is not called while the mutex is held.
    // Without this step the queue runs out after the buffers enqueued at the start.
    if (c->reenqueue) AudioQueueEnqueueBuffer(q, b, 0, nullptr);
}

class AudioQueueTest : public ::testing::Test {
  protected:
    // A started queue with `buffers` buffers of `bytes` each, enqueued.
    AudioQueueRef startQueue(const AudioStreamBasicDescription& format, UInt32 bytes,
                             int buffers = 3) {
        // The checks in this helper are EXPECTs because gtest's ASSERT macros return from the
        // function without a value, which does not compile in one that returns a queue.
        AudioQueueRef q = nullptr;
        EXPECT_EQ(AudioQueueNewInput(&format, captureCallback, &capture, nullptr, nullptr, 0, &q),
                  noErr);
        for (int i = 0; i < buffers; ++i) {
            AudioQueueBufferRef b = nullptr;
            EXPECT_EQ(AudioQueueAllocateBuffer(q, bytes, &b), noErr);
            EXPECT_EQ(b->mAudioDataBytesCapacity, bytes);
            EXPECT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), noErr);
        }
        // Starts only after all buffers are enqueued, so the first capture period already has one
        // to fill.
        EXPECT_EQ(AudioQueueStart(q, nullptr), noErr);
        return q;
    }
    pt::Harness harness;
    // The queue is given a plain pointer to this member, so a test must dispose its queue before
    // the fixture goes away.
    Capture capture;
};

struct SourceCase {
    const char* name;
    double rate;
    UInt32 channels;
    UInt32 bufferBytes;
    // A factory rather than a finished source: the table is built before any test runs, while a
    // WAV source needs the home directory of the running test to write its file.
    std::function<std::shared_ptr<platform::audio::PcmSource>(const std::string& home)> source;
    double frequency;  // expected tone, 0 for silence
};

class SourceTable : public AudioQueueTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceTable, DeliversBuffersOfTheRequestedSizeFromTheSource) {
    const auto& c = GetParam();
    setCaptureSource(c.source(harness.home()));
    const auto format = pcm16(c.rate, c.channels);
    AudioQueueRef q = startQueue(format, c.bufferBytes);
    // Enough buffers for at least two seconds, rounded up. At 16 kHz stereo that is 2 × 16000 × 4
    // / 3200 = 40; with 1001-byte buffers at 8 kHz mono it is 31.97, so 32.
    const size_t pumps = size_t(std::ceil(2.0 * c.rate * format.mBytesPerFrame / c.bufferBytes));
    EXPECT_EQ(pt::pumpAudioQueue(q, pumps), pumps);
    // Disposed before the mutex is taken, so this thread does not wait on the queue while holding
    // a lock that the callback needs.
    EXPECT_EQ(AudioQueueDispose(q, true), noErr);

    std::lock_guard lock(capture.mutex);
    EXPECT_TRUE(capture.onCaptureThread);
    // An ASSERT, because the loop below indexes the vectors up to `pumps`.
    ASSERT_EQ(capture.byteSizes.size(), pumps);
    // The division drops a partial frame: 1001 bytes at 2 per frame give 500 frames, so each
    // buffer must report 1000 bytes.
    const UInt32 frames = c.bufferBytes / format.mBytesPerFrame;
    for (size_t i = 0; i < pumps; ++i) {
        EXPECT_EQ(capture.byteSizes[i], frames * format.mBytesPerFrame);
        EXPECT_EQ(capture.packetCounts[i], 0u) << "constant-size PCM needs no descriptions";
        // Time is counted in frames since the start and must have no gaps: with 500 frames per
        // buffer the stamps are 0, 500, 1000 and so on.
        EXPECT_DOUBLE_EQ(capture.sampleTimes[i], double(i) * frames);
    }
    // Silence has no crossings to measure, so its samples are checked directly and the frequency
    // check is skipped.
    if (c.frequency == 0) {
        for (int16_t s : capture.samples) ASSERT_EQ(s, 0);
        return;
    }
    const double f =
        audiotest::zeroCrossingFrequency(capture.samples, int(c.rate), int(c.channels));
    EXPECT_NEAR(f, c.frequency, c.frequency * 0.01);
    // Every source in the table gives both channels the same signal, so the two samples of a frame
    // must be equal. A slip of one sample in the interleaving would break that.
    if (c.channels == 2) {
        for (size_t i = 0; i + 1 < capture.samples.size(); i += 2)
            ASSERT_EQ(capture.samples[i], capture.samples[i + 1]);
    }
}

// The file holds three seconds, more than the two or so a test captures, so its end is not
// reached. The queue's rate may differ from `fileRate`; without resampling, an 8000 Hz file read
// at 44100 Hz would sound at 500 × 44100 / 8000, about 2756 Hz instead of 500.
std::shared_ptr<platform::audio::PcmSource> wavSource(const std::string& home, int fileRate) {
    const std::string path = home + "/source.wav";
    audiotest::writeFile(path,
                         audiotest::encodeWav(audiotest::tone(500, fileRate, 2, 3.0), fileRate, 2));
    auto source = std::make_shared<platform::audio::WavFileSource>(path);
    EXPECT_TRUE(source->loaded());
    return source;
}

const SourceCase kSourceCases[] = {
    {"Sine44kMono", 44100, 1, 44100,
     [](auto&) { return std::make_shared<platform::audio::SineSource>(440); }, 440},
    {"Sine16kStereo", 16000, 2, 3200,
     [](auto&) { return std::make_shared<platform::audio::SineSource>(1000); }, 1000},
    // An odd size: the buffer holds the whole frames that fit.
    {"SineOddBytes", 8000, 1, 1001,
     [](auto&) { return std::make_shared<platform::audio::SineSource>(300); }, 300},
    {"Silence", 8000, 1, 1600,
     [](auto&) { return std::make_shared<platform::audio::SilenceSource>(); }, 0},
    {"WavSameRate", 22050, 1, 4410, [](const std::string& h) { return wavSource(h, 22050); }, 500},
    {"WavResampledUp", 44100, 2, 8820, [](const std::string& h) { return wavSource(h, 8000); },
     500},
    {"WavResampledDown", 8000, 1, 1600, [](const std::string& h) { return wavSource(h, 48000); },
     500},
};

INSTANTIATE_TEST_SUITE_P(Audio, SourceTable, ::testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioQueueTest, StopDropsBuffersNotYetDelivered) {
    setCaptureSource(std::make_shared<platform::audio::SineSource>(440));
    // The delivered buffer must not return to the queue, otherwise there would be one to fill
    // after the restart and the zero below would prove nothing.
    capture.reenqueue = false;
    AudioQueueRef q = startQueue(pcm16(8000, 1), 1600, 3);
    EXPECT_EQ(pt::pumpAudioQueue(q, 1), 1u);
    EXPECT_EQ(AudioQueueStop(q, true), noErr);
    EXPECT_EQ(pt::pumpAudioQueue(q, 5), 0u) << "a stopped queue captures nothing";
    // Restarted, the two buffers that were waiting are gone: nothing to fill.
    ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
    EXPECT_EQ(pt::pumpAudioQueue(q, 5), 0u);
    EXPECT_EQ(AudioQueueDispose(q, true), noErr);
    std::lock_guard lock(capture.mutex);
    // Still one callback in total, so neither the stop nor the dispose handed over the two waiting
    // buffers.
    EXPECT_EQ(capture.byteSizes.size(), 1u);
}

TEST_F(AudioQueueTest, PeriodsWithoutAnEnqueuedBufferDeliverNothing) {
    setCaptureSource(std::make_shared<platform::audio::SineSource>(440));
    capture.reenqueue = false;
    AudioQueueRef q = startQueue(pcm16(8000, 1), 1600, 2);
    // Four periods pass but only two buffers were enqueued and none comes back, so the result
    // counts deliveries, not periods.
    EXPECT_EQ(pt::pumpAudioQueue(q, 4), 2u);
    EXPECT_EQ(AudioQueueDispose(q, true), noErr);
}

// With the real clock a microphone cannot hand over audio faster than it
// hears it: each buffer takes its duration to fill.
TEST_F(AudioQueueTest, RealClockCapturesAtRealTimePace) {
    platform::setClock(nullptr);
    setCaptureSource(std::make_shared<platform::audio::SineSource>(440));
    // Taken before the queue starts, so the measured time includes the filling of the first
    // buffer.
    const auto started = std::chrono::steady_clock::now();
    AudioQueueRef q = startQueue(pcm16(8000, 1), 320, 3);  // 20 ms each
    EXPECT_EQ(pt::pumpAudioQueue(q, 1), 0u) << "nothing to pump in real time";
    const bool fiveBuffers = pt::waitFor(
        [&] {
            std::lock_guard lock(capture.mutex);
            return capture.byteSizes.size() >= 5;
        },
        10);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Comes before the ASSERT below, which would leave the test early with the queue still running
    // and pointing at `capture`.
    EXPECT_EQ(AudioQueueDispose(q, true), noErr);
    ASSERT_TRUE(fiveBuffers);
    // Five buffers of 160 frames at 8000 Hz last 5 × 20 = 100 ms. Only the lower bound is checked,
    // since a busy machine may take longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
}

struct StopFromCallback {
    AudioQueueRef queue = nullptr;
    int calls = 0;
};

// Here the dispose runs on the capture thread itself, so it cannot wait for that thread to end,
// and the pump on the test's thread is still in progress when it happens. After the pump returns,
// `state.queue` must not be used again.
TEST_F(AudioQueueTest, DisposeFromItsOwnCallbackIsSafe) {
    setCaptureSource(std::make_shared<platform::audio::SilenceSource>());
    StopFromCallback state;
    const auto format = pcm16(8000, 1);
    ASSERT_EQ(AudioQueueNewInput(
                  &format,
                  [](void* user, AudioQueueRef q, AudioQueueBufferRef, const AudioTimeStamp*,
                     UInt32, const AudioStreamPacketDescription*) {
                      ++static_cast<StopFromCallback*>(user)->calls;
                      AudioQueueDispose(q, true);
                  },
                  &state, nullptr, nullptr, 0, &state.queue),
              noErr);
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(AudioQueueAllocateBuffer(state.queue, 320, &b), noErr);
    ASSERT_EQ(AudioQueueEnqueueBuffer(state.queue, b, 0, nullptr), noErr);
    ASSERT_EQ(AudioQueueStart(state.queue, nullptr), noErr);
    EXPECT_EQ(pt::pumpAudioQueue(state.queue, 1), 1u);
    EXPECT_EQ(state.calls, 1);
    // The queue frees itself once its thread ends; leak checking covers it.
    pt::runUntilIdle();
}

struct FailureCase {
    const char* name;
    pt::AudioQueueCall call;
    OSStatus status;
};

class FailureTable : public AudioQueueTest, public ::testing::WithParamInterface<FailureCase> {};

// Each forced failure hits exactly its call once; the next try succeeds.
TEST_P(FailureTable, FailsTheNextCallOnce) {
    const auto& c = GetParam();
    setCaptureSource(std::make_shared<platform::audio::SineSource>(440));
    // Armed once, before the first call. The queue functions called ahead of the chosen one must
    // leave the failure in place for it.
    pt::failNextAudioQueueCall(c.call, c.status);
    const auto format = pcm16(8000, 1);
    AudioQueueRef q = nullptr;
    AudioQueueBufferRef b = nullptr;
    std::vector<OSStatus> results;
    // Makes one call of the sequence. If it is the call under test, the first try must return the
    // forced status and the second must succeed; any other call must succeed at its first try,
    // which shows that the failure did not hit the wrong function.
    auto attempt = [&](pt::AudioQueueCall call, const std::function<OSStatus()>& fn) {
        OSStatus rc = fn();
        if (call == c.call) {
            EXPECT_EQ(rc, c.status);
            rc = fn();
        }
        EXPECT_EQ(rc, noErr);
    };
    attempt(pt::AudioQueueCall::NewInput, [&] {
        return AudioQueueNewInput(&format, captureCallback, &capture, nullptr, nullptr, 0, &q);
    });
    // Uses the `q` set by the step before. When NewInput is the failing call, it is the retry that
    // fills it in.
    attempt(pt::AudioQueueCall::AllocateBuffer,
            [&] { return AudioQueueAllocateBuffer(q, 800, &b); });
    attempt(pt::AudioQueueCall::EnqueueBuffer,
            [&] { return AudioQueueEnqueueBuffer(q, b, 0, nullptr); });
    attempt(pt::AudioQueueCall::Start, [&] { return AudioQueueStart(q, nullptr); });
    // Two deliveries from a single buffer: the callback puts it back each time, so a queue that
    // failed once still runs normally.
    EXPECT_EQ(pt::pumpAudioQueue(q, 2), 2u);
    EXPECT_EQ(AudioQueueDispose(q, true), noErr);
}

// Each row forces a different status, so a fixed error code returned for every failure would not
// pass the table.
const FailureCase kFailureCases[] = {
    {"NewInput", pt::AudioQueueCall::NewInput, kAudioQueueErr_InvalidDevice},
    {"AllocateBuffer", pt::AudioQueueCall::AllocateBuffer, kAudio_ParamError},
    {"EnqueueBuffer", pt::AudioQueueCall::EnqueueBuffer, kAudioQueueErr_InvalidBuffer},
    {"Start", pt::AudioQueueCall::Start, kAudioQueueErr_CannotStart},
};

INSTANTIATE_TEST_SUITE_P(Audio, FailureTable, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    // Spoils a format that is otherwise valid (16 kHz mono, 16 bits), so that a refusal can be
    // traced to the fields changed here.
    std::function<void(AudioStreamBasicDescription&)> change;
};

class FormatRefusalTable : public AudioQueueTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FormatRefusalTable, RefusesFormatsItCannotCapture) {
    auto format = pcm16(16000, 1);
    GetParam().change(format);
    AudioQueueRef q = nullptr;
    EXPECT_EQ(AudioQueueNewInput(&format, captureCallback, &capture, nullptr, nullptr, 0, &q),
              kAudioFormatUnsupportedDataFormatError);
    // A refused format must leave the caller's queue pointer null, and so there is nothing to
    // dispose.
    EXPECT_EQ(q, nullptr);
}

const RefusalCase kRefusalCases[] = {
    {"Mp3", [](auto& f) { f.mFormatID = kAudioFormatMPEGLayer3; }},
    {"Float",
     [](auto& f) {
         f.mFormatFlags = kLinearPCMFormatFlagIsFloat;
         f.mBitsPerChannel = 32;
     }},
    {"EightBit", [](auto& f) { f.mBitsPerChannel = 8; }},
    {"SixChannels",
     [](auto& f) {
         // The frame size is changed along with the channels, 6 × 2 = 12 bytes, to keep the two
         // consistent. That way the channel count is what gets refused, not a frame size mismatch.
         f.mChannelsPerFrame = 6;
         f.mBytesPerFrame = 12;
     }},
    {"FrameSizeMismatch", [](auto& f) { f.mBytesPerFrame = 4; }},
    {"ZeroRate", [](auto& f) { f.mSampleRate = 0; }},
};

INSTANTIATE_TEST_SUITE_P(Audio, FormatRefusalTable, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioQueueTest, StartWithoutAnInputDeviceFails) {
    setCaptureSource(nullptr);
    const auto format = pcm16(8000, 1);
    AudioQueueRef q = nullptr;
    // Creating the queue works without a source. The missing device is reported only at the start,
    // and the queue still has to be disposed afterwards.
    ASSERT_EQ(AudioQueueNewInput(&format, captureCallback, &capture, nullptr, nullptr, 0, &q),
              noErr);
    EXPECT_EQ(AudioQueueStart(q, nullptr), kAudioQueueErr_InvalidDevice);
    EXPECT_EQ(AudioQueueDispose(q, true), noErr);
}

// A source that counts how often a queue opened and closed it.
class CountingSource final : public platform::audio::PcmSource {
  public:
    void read(int16_t* out, size_t frames, int, int channels) override {
        std::fill(out, out + frames * size_t(channels), int16_t(0));
    }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // Atomic so the test can read the counts whichever thread the queue opens and closes the
    // source from.
    std::atomic<int> starts{0}, stops{0};
};

TEST_F(AudioQueueTest, ASourceIsOpenOnlyWhileAQueueRuns) {
    auto source = std::make_shared<CountingSource>();
    setCaptureSource(source);
    const auto format = pcm16(8000, 1);
    // Two queues in turn share one source. In round 2 the counts go from 1 start and 1 stop to 2
    // and 1 while the queue runs, then to 2 and 2, so a source can be opened again after it was
    // closed.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        AudioQueueRef q = startQueue(format, 1600);
        EXPECT_EQ(source->starts.load(), round);
        EXPECT_EQ(source->stops.load(), round - 1);
        EXPECT_EQ(AudioQueueStart(q, nullptr), noErr);  // running already: no second open
        EXPECT_EQ(source->starts.load(), round);
        EXPECT_EQ(AudioQueueDispose(q, true), noErr);
        // Read right after the dispose, without waiting, so the source must already be closed when
        // AudioQueueDispose returns.
        EXPECT_EQ(source->stops.load(), round);
    }
}

}  // namespace
