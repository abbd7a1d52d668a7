// The output unit: slices pulled through the render callback reach the
// sink; a slice flagged as silence is written as silence whatever its
// buffer holds; the unit refuses formats and calls out of order.
#include "AudioToolbox/AudioUnitOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

namespace pt = platform::testing;
using platform::audio::VirtualOutputUnit;

// Checks the output unit in two ways: pumped by hand, where flags, time stamps and written samples
// can be compared exactly, and running on its own thread, where the number of calls is compared.
// The calls go in the order create, set format and callback, initialize, start, render, stop,
// dispose. The unit gets a raw pointer to the render state, so Player and Counter must outlive the
// rendering. Slice length, stamps and file length are all counted in kSlice frames.
constexpr UInt32 kSlice = VirtualOutputUnit::kSliceFrames;

using audiotest::pcm16;

// A streaming player's render side: whole slices from its queue, or, when
// the queue runs short, the silence flag over a buffer it never touched
// (scribbled here so that a unit which ignores the flag is caught).
struct Player {
    std::vector<int16_t> queue;  // interleaved
    // Counted in samples, not frames: one stereo slice moves it by 2 * kSlice. It never passes
    // queue.size(), or the unsigned subtraction in render would wrap and hide the underrun.
    size_t at = 0;
    UInt32 channels = 2;
    std::vector<Float64> stamps;
    std::vector<bool> silenceFlags;

    // A slice is played whole or not at all. On a shortfall the read position stays put, so the
    // leftover remains queued and later pulls are silent too. With 2 * kSlice + 500 stereo frames,
    // pulls 0 and 1 copy; pulls 2 and 3 find 1000 samples, too few while kSlice is above 500.
    static OSStatus render(void* self, AudioUnitRenderActionFlags* flags,
                           const AudioTimeStamp* stamp, UInt32, UInt32 frames,
                           AudioBufferList* io) {
        auto* p = static_cast<Player*>(self);
        p->stamps.push_back(stamp->mSampleTime);
        auto* out = static_cast<int16_t*>(io->mBuffers[0].mData);
        const size_t samples = size_t(frames) * p->channels;
        if (p->queue.size() - p->at < samples) {
            // The value has to be nonzero: if it reached the file, the zero check on the file's
            // tail would fail.
            std::fill(out, out + samples, int16_t(0x1234));
            *flags |= kAudioUnitRenderAction_OutputIsSilence;
            p->silenceFlags.push_back(true);
            return noErr;
        }
        std::copy_n(p->queue.begin() + long(p->at), samples, out);
        p->at += samples;
        p->silenceFlags.push_back(false);
        return noErr;
    }
};

// The caller owns the unit and must dispose of it. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value.
AudioUnit newUnit() {
    AudioComponentDescription desc{kAudioUnitType_Output, kAudioUnitSubType_RemoteIO,
                                   kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &desc);
    EXPECT_NE(component, nullptr);
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    return unit;
}

TEST(OutputUnit, PumpsSlicesToTheSinkWithSilenceOnUnderrun) {
    struct Case {
        const char* name;
        UInt32 channels;
        double rate;
        size_t queuedFrames;
        int slices;
    };
    const Case cases[] = {
        {"stereo, runs dry mid-way", 2, 44100, 2 * kSlice + 500, 4},
        {"mono, enough for all", 1, 8000, 3 * kSlice, 3},
        {"nothing queued", 2, 44100, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pt::Harness harness;
        auto sink = std::make_shared<platform::audio::WavFileSink>();
        // A new sink for each case, so the count of one file below covers this case alone.
        platform::audio::setAudioSink(sink);

        Player player;
        player.channels = c.channels;
        player.queue =
            audiotest::tone(440, int(c.rate), int(c.channels), double(c.queuedFrames) / c.rate);
        AudioUnit unit = newUnit();
        const auto format = pcm16(c.rate, c.channels);
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                       0, &format, sizeof format),
                  noErr);
        AURenderCallbackStruct cb{Player::render, &player};
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &cb, sizeof cb),
                  noErr);
        // Set before the start, so that slices come from pump alone and their number is exact.
        unit->setManualPump(true);
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
        ASSERT_EQ(AudioOutputUnitStart(unit), noErr);
        EXPECT_EQ(unit->pump(c.slices), c.slices);

        // Integer division drops the partial slice, just as Player does.
        const size_t fullSlices = c.queuedFrames / kSlice;
        std::vector<bool> expectedFlags;
        std::vector<Float64> expectedStamps;
        for (int i = 0; i < c.slices; ++i) {
            expectedFlags.push_back(size_t(i) >= fullSlices);
            // Time runs on through silence: slice 3 is expected at 3 * kSlice even though slices 2
            // and 3 were silent.
            expectedStamps.push_back(double(i) * kSlice);
        }
        EXPECT_EQ(player.silenceFlags, expectedFlags);
        EXPECT_EQ(player.stamps, expectedStamps);
        EXPECT_EQ(unit->silentSlices(),
                  uint64_t(std::count(expectedFlags.begin(), expectedFlags.end(), true)));

        ASSERT_EQ(AudioOutputUnitStop(unit), noErr);
        EXPECT_EQ(unit->pump(1), 0) << "a stopped unit renders nothing";
        AudioUnitUninitialize(unit);
        AudioComponentInstanceDispose(unit);

        // Read after the unit is stopped and disposed of, when nothing more is written. One start
        // and stop gives one file.
        ASSERT_EQ(sink->files().size(), 1u);
        const auto written = audiotest::readSoundFile(sink->files()[0]);
        ASSERT_TRUE(written.ok);
        EXPECT_EQ(written.rate, int(c.rate));
        EXPECT_EQ(written.channels, int(c.channels));
        ASSERT_EQ(written.frames(), size_t(c.slices) * kSlice);
        // Counted in samples. In the stereo case that runs dry, 2 * kSlice * 2 samples must equal
        // the queue and as many after them must be zero. In the mono case the tail is empty and
        // the zero check holds trivially.
        const size_t played = std::min<size_t>(fullSlices, size_t(c.slices)) * kSlice * c.channels;
        EXPECT_TRUE(std::equal(written.samples.begin(), written.samples.begin() + long(played),
                               player.queue.begin()));
        EXPECT_TRUE(std::all_of(written.samples.begin() + long(played), written.samples.end(),
                                [](int16_t s) { return s == 0; }));
        platform::audio::setAudioSink(nullptr);
    }
}

TEST(OutputUnit, RefusesWhatItCannotDo) {
    pt::Harness harness;
    AudioComponentDescription other{fourCC("aufx"), 0, 0, 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &other), nullptr);
    // All fields zero act as wildcards, so a component is found.
    AudioComponentDescription any{};
    EXPECT_NE(AudioComponentFindNext(nullptr, &any), nullptr);

    AudioUnit unit = newUnit();
    EXPECT_EQ(AudioOutputUnitStart(unit), kAudioUnitErr_Uninitialized);
    auto floats = pcm16(44100, 2);
    floats.mFormatFlags = kLinearPCMFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    floats.mBitsPerChannel = 32;
    // Two channels of 4 bytes make 8, so the description is consistent and the refusal is about
    // the float samples, not the arithmetic.
    floats.mBytesPerFrame = floats.mBytesPerPacket = 8;
    auto surround = pcm16(44100, 6);
    for (const auto& f : {floats, surround}) {
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                       0, &f, sizeof f),
                  kAudioUnitErr_FormatNotSupported);
    }
    AudioStreamBasicDescription got;
    UInt32 size = sizeof got;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &got, &size),
              noErr);
    EXPECT_EQ(got.mChannelsPerFrame, 2u) << "a refused format leaves the old one";
    AudioComponentInstanceDispose(unit);
}

TEST(OutputUnit, RenderThreadPullsUntilStopped) {
    pt::Harness harness;
    struct Counter {
        std::mutex m;
        std::condition_variable cv;
        int calls = 0;
        static OSStatus render(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                               UInt32, UInt32, AudioBufferList*) {
            auto* c = static_cast<Counter*>(self);
            // render runs on the unit's thread while the test reads calls, so both sides take the
            // mutex.
            std::lock_guard lock(c->m);
            ++c->calls;
            c->cv.notify_all();
            return noErr;
        }
    } counter;
    AudioUnit unit = newUnit();
    // A high rate keeps the slices short.
    const auto format = pcm16(192000, 1);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &format, sizeof format),
              noErr);
    AURenderCallbackStruct cb{Counter::render, &counter};
    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb,
                         sizeof cb);
    AudioUnitInitialize(unit);
    ASSERT_EQ(AudioOutputUnitStart(unit), noErr);
    {
        std::unique_lock lock(counter.m);
        // The predicate also covers calls made before the wait began; a bare wait could miss their
        // notifications.
        counter.cv.wait(lock, [&] { return counter.calls >= 3; });
    }
    AudioOutputUnitStop(unit);
    int atStop = 0;
    {
        std::lock_guard lock(counter.m);
        atStop = counter.calls;
    }
    // One callback per rendered slice. The two counts can be compared because stop has returned
    // and neither moves any more.
    EXPECT_EQ(uint64_t(atStop), unit->renderedSlices());
    EXPECT_FALSE(unit->isRunning());
    AudioComponentInstanceDispose(unit);
    std::lock_guard lock(counter.m);
    EXPECT_EQ(counter.calls, atStop) << "no render after stop returned";
}

}  // namespace
