// The WAV-file sink: one numbered file per stream in the sandbox's
// tmp/audio-out, never over a file already there, readable while open.
#include "AudioToolbox/AudioSink.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

namespace pt = platform::testing;

TEST(WavFileSink, NumbersStreamsAndSkipsExistingFiles) {
    pt::Harness harness;
    const std::string folder = harness.home() + "/tmp/audio-out";
    std::filesystem::create_directories(folder);
    // Takes number 0002 before the sink opens anything, so the second stream has to step over it
    // to 0003. The three bytes give the size check below something to compare: a sink that reused
    // the file would change its length.
    audiotest::writeFile(folder + "/0002.wav", {1, 2, 3});

    platform::audio::WavFileSink sink;
    auto first = sink.open(8000, 1);
    auto second = sink.open(22050, 2);
    EXPECT_EQ(sink.files(), (std::vector<std::string>{folder + "/0001.wav", folder + "/0003.wav"}));
    EXPECT_EQ(std::filesystem::file_size(folder + "/0002.wav"), 3u);

    const auto mono = audiotest::tone(440, 8000, 1, 0.1);
    // In mono, frames and samples are the same count, so 400 splits the 800 samples into two
    // writes. The read back must show them joined in order.
    first->write(mono.data(), 400);
    first->write(mono.data() + 400, mono.size() - 400);
    const auto stereo = audiotest::tone(440, 22050, 2, 0.1);
    // The count is in frames, not samples, so interleaved stereo passes half the vector's size.
    second->write(stereo.data(), stereo.size() / 2);

    // Complete files while the streams are still open.
    const auto a = audiotest::readSoundFile(folder + "/0001.wav");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.rate, 8000);
    EXPECT_EQ(a.samples, mono);
    const auto b = audiotest::readSoundFile(folder + "/0003.wav");
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.channels, 2);
    EXPECT_EQ(b.samples, stereo);
}

TEST(WavFileSink, IsInstalledPerRuntimeAndNullByDefault) {
    pt::Harness harness;
    EXPECT_NE(dynamic_cast<platform::audio::NullSink*>(platform::audio::audioSink().get()),
              nullptr);
    auto sink = std::make_shared<platform::audio::WavFileSink>();
    platform::audio::setAudioSink(sink);
    EXPECT_EQ(platform::audio::audioSink(), sink);
    // Setting null removes the WAV sink, yet the getter still returns an object: a NullSink stands
    // in again.
    platform::audio::setAudioSink(nullptr);
    EXPECT_NE(dynamic_cast<platform::audio::NullSink*>(platform::audio::audioSink().get()),
              nullptr);
}

}  // namespace
