// The sound-device sink on SDL's dummy driver (no sound hardware here):
// streams open at their own rate and layout, take what players write, and
// a player plays through the sink like through any other.
#include "AudioToolbox/Sdl/SdlAudioSink.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AVFoundation/AudioPlayer.h"
#include "Testing/Harness.h"

namespace {

class SdlAudioSinkTest : public ::testing::Test {
  protected:
    SdlAudioSinkTest() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
    platform::testing::Harness harness;
};

std::vector<int16_t> tone(int rate, int channels, double seconds) {
    std::vector<int16_t> pcm(size_t(rate * seconds) * size_t(channels));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i / size_t(channels)) / rate));
    return pcm;
}

TEST_F(SdlAudioSinkTest, StreamsOpenAtTheirOwnFormatAndTakeSamples) {
    std::string error;
    auto sink = platform::audio::makeSdlAudioSink(&error);
    ASSERT_TRUE(sink) << error;
    struct Format {
        int rate, channels;
    };
    for (const Format f : {Format{44100, 2}, Format{8000, 1}, Format{16000, 1}}) {
        SCOPED_TRACE(f.rate);
        auto stream = sink->open(f.rate, f.channels);
        ASSERT_TRUE(stream);
        const auto pcm = tone(f.rate, f.channels, 0.2);
        stream->write(pcm.data(), pcm.size() / size_t(f.channels));
        stream->write(pcm.data(), 0);  // nothing to play is fine
    }
    // Streams that ended are closed once drained; the sink stays usable.
    EXPECT_TRUE(sink->open(44100, 2));
}

TEST_F(SdlAudioSinkTest, APlayerPlaysThroughIt) {
    auto sink = platform::audio::makeSdlAudioSink();
    ASSERT_TRUE(sink);
    platform::audio::setAudioSink(sink);
    // A short WAV file written by hand: 0.3 s of a 440 Hz tone.
    const auto pcm = tone(8000, 1, 0.3);
    std::vector<uint8_t> wav;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        wav.push_back(uint8_t(v));
        wav.push_back(uint8_t(v >> 8));
    };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put32(36 + bytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(bytes);
    for (int16_t s : pcm) put16(uint16_t(s));

    auto player = AVAudioPlayer::initWithData(NSData(wav));
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->play());
    platform::testing::advance(0.5);
    EXPECT_FALSE(player->isPlaying());
    platform::audio::setAudioSink(nullptr);
}

}  // namespace

namespace {

// The deferred sink leaves SDL's audio down until the first sound, then
// plays through the device; with no driver it falls back to dropping the
// samples and says why once.
TEST_F(SdlAudioSinkTest, TheDeferredSinkOpensTheDeviceOnTheFirstSound) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    auto sink = platform::audio::makeDeferredSdlAudioSink();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "audio brought up before any sound";
    auto stream = sink->open(8000, 1);
    ASSERT_TRUE(stream);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    const auto pcm = tone(8000, 1, 0.1);
    stream->write(pcm.data(), pcm.size());
}

TEST_F(SdlAudioSinkTest, TheDeferredSinkWithoutADriverDropsSoundAndSaysWhyOnce) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<std::string> reasons;
    auto sink = platform::audio::makeDeferredSdlAudioSink(
        [&](const std::string& why) { reasons.push_back(why); });
    for (int i = 0; i < 2; ++i) {
        auto stream = sink->open(8000, 1);
        ASSERT_TRUE(stream);
        const auto pcm = tone(8000, 1, 0.05);
        stream->write(pcm.data(), pcm.size());
    }
    EXPECT_EQ(reasons.size(), 1u);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
