// The CAF writer's files parse back with libsndfile, sizes patched at close.
#include "AudioToolbox/AudioFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

namespace pt = platform::testing;

using audiotest::pcm16;

// The chunk sizes cover three ways of splitting half a second of sound: one write for everything
// (22050 frames), eight equal writes (8000 / 1000), and twelve writes of 333 followed by a rest of
// 4.
struct CafCase {
    const char* name;
    double rate;
    UInt32 channels;
    size_t chunkFrames;  // frames per AudioFileWritePackets call
};

class CafTable : public ::testing::TestWithParam<CafCase> {
  protected:
    pt::Harness harness;
};

TEST_P(CafTable, WrittenPacketsReadBack) {
    const auto& c = GetParam();
    const auto format = pcm16(c.rate, c.channels);
    const auto pcm = audiotest::tone(440, int(c.rate), int(c.channels), 0.5);
    const std::string path = harness.home() + "/rec.caf";
    AudioFileID file = nullptr;
    ASSERT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &format,
                                     kAudioFileFlags_EraseFile, &file),
              noErr);
    // The tone is interleaved, so samples are divided by channels to get frames. In this format
    // one packet is one frame, which lets the loop use frame counts as packet counts.
    const size_t frames = pcm.size() / c.channels;
    SInt64 packet = 0;
    for (size_t at = 0; at < frames; at += c.chunkFrames) {
        const size_t n = std::min(c.chunkFrames, frames - at);
        // Goes in as the number of packets offered and comes back as the number written. It is
        // compared with `n` below, so a short write fails at once instead of as a sample mismatch
        // later.
        UInt32 packets = UInt32(n);
        // Three units meet in this call: the size is in bytes, `packet` counts frames from the
        // start of the file, and the data pointer advances in samples, hence `at * c.channels`.
        ASSERT_EQ(AudioFileWritePackets(file, false, UInt32(n * format.mBytesPerFrame), nullptr,
                                        packet, &packets, pcm.data() + at * c.channels),
                  noErr);
        ASSERT_EQ(packets, n);
        packet += packets;
    }
    // Must come before the file is read back, since the sizes in it are only final after the
    // close.
    ASSERT_EQ(AudioFileClose(file), noErr);

    const auto back = audiotest::readSoundFile(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    EXPECT_EQ(back.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(back.rate, int(c.rate));
    EXPECT_EQ(back.channels, int(c.channels));
    // 16-bit PCM is stored without loss, so the samples must match exactly. Swapped bytes, a lost
    // last chunk or a wrong packet offset would all show here.
    EXPECT_EQ(back.samples, pcm);
}

const CafCase kCafCases[] = {
    {"Mono44k", 44100, 1, 22050},
    {"Stereo16k", 16000, 2, 1000},
    {"OddChunks", 8000, 1, 333},
};

INSTANTIATE_TEST_SUITE_P(Audio, CafTable, ::testing::ValuesIn(kCafCases),
                         [](const auto& info) { return std::string(info.param.name); });

class AudioFileTest : public ::testing::Test {
  protected:
    pt::Harness harness;
};

TEST_F(AudioFileTest, RefusesWhatItCannotWrite) {
    const std::string path = harness.home() + "/x.caf";
    auto format = pcm16(8000, 1);
    AudioFileID file = nullptr;
    EXPECT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileWAVEType, &format,
                                     kAudioFileFlags_EraseFile, &file),
              kAudioFileUnsupportedFileTypeError);
    auto mp3 = format;
    mp3.mFormatID = kAudioFormatMPEGLayer3;
    // Compressed formats give 0 here when their packets vary in size.
    mp3.mBytesPerPacket = 0;
    EXPECT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &mp3,
                                     kAudioFileFlags_EraseFile, &file),
              kAudioFileUnsupportedDataFormatError);
    // Both refusals above must come before the file is created, even though the erase flag was
    // given.
    EXPECT_FALSE(std::filesystem::exists(path));

    // An existing file is replaced only when asked to erase it.
    audiotest::writeFile(path, {1, 2, 3});
    EXPECT_EQ(
        AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &format, 0, &file),
        kAudioFilePermissionsError);
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    EXPECT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(harness.home() + "/no/such/dir/x.caf"),
                                     kAudioFileCAFType, &format, kAudioFileFlags_EraseFile, &file),
              kAudioFilePermissionsError);
}

TEST_F(AudioFileTest, EmptyRecordingIsAValidEmptyFile) {
    const std::string path = harness.home() + "/empty.caf";
    const auto format = pcm16(8000, 1);
    AudioFileID file = nullptr;
    ASSERT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &format,
                                     kAudioFileFlags_EraseFile, &file),
              noErr);
    ASSERT_EQ(AudioFileClose(file), noErr);
    const auto back = audiotest::readSoundFile(path);
    ASSERT_TRUE(back.ok);
    // A file that failed to open also reports zero frames, which is why `ok` is asserted first.
    EXPECT_EQ(back.frames(), 0u);
}

}  // namespace
