// Content decides the decoder, never the name: the sniff table over
// generated fixtures, cut-short files, and the limits kept for outside data.
#include "AudioToolbox/AudioSniffer.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

using audiotest::Bytes;
using platform::audio::AudioContainer;
using platform::audio::decodeAudio;
using platform::audio::DecodeLimits;

// MP3 stores whole frames and the encoder pads, so a one-second tone does not come back as exactly
// one second. The table therefore allows 0.95 to 1.2 seconds.
Bytes mp3Tone() {
    return audiotest::encodeMp3(audiotest::tone(440, 16000, 1, 1.0), 16000, 1);
}
// One second of 16-bit stereo at 8000 Hz is 32000 bytes of samples after the header; the cut cases
// in the table count on these numbers.
Bytes wavTone() {
    return audiotest::encodeWav(audiotest::tone(440, 8000, 2, 1.0), 8000, 2);
}
// AMR frames last 20 ms each, so this second of sound is 50 frames.
Bytes amrTone() {
    return audiotest::encodeAmr(audiotest::tone(440, 8000, 1, 1.0));
}
// The amount dropped must not exceed the size, because the unsigned subtraction would wrap round
// to a huge length.
Bytes cut(Bytes b, size_t dropFromEnd) {
    b.resize(b.size() - dropFromEnd);
    return b;
}
// Only shortens when keep is below the size; a larger value would pad the end with zero bytes
// instead.
Bytes head(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

struct SniffCase {
    const char* name;
    // A function rather than ready bytes, so that the encoders run inside the test that needs them
    // and not while the static table is built.
    std::function<Bytes()> make;
    AudioContainer container;
    OSStatus status;
    // Independent of the status: a file cut after some whole frames decodes with noErr and sets
    // this, while one cut before any audio is an error and leaves it false.
    bool truncated;
    double minSeconds, maxSeconds;  // duration of what decodes
};

class SniffTable : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffTable, DecodesByContent) {
    const auto& c = GetParam();
    const Bytes bytes = c.make();
    const auto decoded = decodeAudio(bytes.data(), bytes.size());
    EXPECT_EQ(decoded.container, c.container);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.truncated, c.truncated);
    EXPECT_GE(decoded.pcm.duration(), c.minSeconds);
    EXPECT_LE(decoded.pcm.duration(), c.maxSeconds);
    // A refused file must hand back no samples at all; the zero duration bounds of those cases say
    // the same of its length.
    if (c.status != noErr) {
        EXPECT_TRUE(decoded.pcm.samples.empty());
    }
}

// The bounds of the cut cases follow from the fixtures. Dropping 8000 of the 32000 WAV sample
// bytes leaves 0.75 s, and dropping 10 bytes from the AMR file spoils the last of its 50 frames,
// leaving 0.98 s. Keeping 36 bytes of the WAV file ends it just before the header of its data
// chunk.
const SniffCase kSniffCases[] = {
    {"Mp3", mp3Tone, AudioContainer::MP3, noErr, false, 0.95, 1.2},
    {"Mp3AfterId3", [] { return audiotest::withId3(mp3Tone()); }, AudioContainer::MP3, noErr, false,
     0.95, 1.2},
    {"Wav", wavTone, AudioContainer::WAVE, noErr, false, 1.0, 1.0},
    {"Amr", amrTone, AudioContainer::AMR, noErr, false, 1.0, 1.0},
    {"Garbage", [] { return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}; },
     AudioContainer::Unknown, kAudioFileUnsupportedFileTypeError, false, 0, 0},
    {"Empty", [] { return Bytes{}; }, AudioContainer::Unknown, kAudioFileUnsupportedFileTypeError,
     false, 0, 0},
    {"RiffButNotWave", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}; },
     AudioContainer::Unknown, kAudioFileUnsupportedFileTypeError, false, 0, 0},
    // An AAC ADTS header shares the sync bits but names layer 0.
    {"AdtsIsNotMp3", [] { return Bytes{0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC}; },
     AudioContainer::Unknown, kAudioFileUnsupportedFileTypeError, false, 0, 0},
    {"Id3WithoutAudio", [] { return audiotest::withId3({}); }, AudioContainer::MP3,
     kAudioFileInvalidFileError, false, 0, 0},
    {"Mp3CutInsideLastFrame", [] { return cut(mp3Tone(), 50); }, AudioContainer::MP3, noErr, true,
     0.5, 1.2},
    {"Mp3CutInsideFirstFrame", [] { return head(mp3Tone(), 20); }, AudioContainer::MP3,
     kAudioFileInvalidFileError, false, 0, 0},
    {"WavCutInsideData", [] { return cut(wavTone(), 8000); }, AudioContainer::WAVE, noErr, true,
     0.74, 0.76},
    {"WavWithoutData", [] { return head(wavTone(), 36); }, AudioContainer::WAVE,
     kAudioFileInvalidFileError, false, 0, 0},
    {"AmrCutInsideFrame", [] { return cut(amrTone(), 10); }, AudioContainer::AMR, noErr, true, 0.97,
     0.99},
    {"AmrMagicOnly", [] { return Bytes{'#', '!', 'A', 'M', 'R', '\n'}; }, AudioContainer::AMR,
     kAudioFileInvalidFileError, false, 0, 0},
    // CAF is recognised, and read only by the file stream.
    {"CafIsStreamedOnly",
     [] { return Bytes{'c', 'a', 'f', 'f', 0, 1, 0, 0, 'd', 'e', 's', 'c', 0, 0, 0, 0}; },
     AudioContainer::CAF, kAudioFileUnsupportedFileTypeError, false, 0, 0},
};

// The case name becomes part of the test's name, so it must be unique in the table and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Audio, SniffTable, ::testing::ValuesIn(kSniffCases),
                         [](const auto& info) { return std::string(info.param.name); });

// WAV holds the samples uncompressed, so they can be compared one for one; the lossy formats are
// checked by duration only.
TEST(AudioDecode, WavSamplesComeBackExactly) {
    const auto pcm = audiotest::tone(1000, 8000, 2, 0.1);
    const Bytes bytes = audiotest::encodeWav(pcm, 8000, 2);
    const auto decoded = decodeAudio(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.status, noErr);
    EXPECT_EQ(decoded.pcm.sampleRate, 8000);
    EXPECT_EQ(decoded.pcm.channels, 2);
    EXPECT_EQ(decoded.pcm.samples, pcm);
}

struct LimitCase {
    const char* name;
    DecodeLimits limits;
    std::function<Bytes()> make;
};

class DecodeLimitTable : public ::testing::TestWithParam<LimitCase> {};

// Outside data over the limits is refused, never half-decoded.
TEST_P(DecodeLimitTable, RefusesOverLimit) {
    const auto& c = GetParam();
    const Bytes bytes = c.make();
    const auto decoded = decodeAudio(bytes.data(), bytes.size(), c.limits);
    EXPECT_EQ(decoded.status, kAudioFileInvalidFileError);
    EXPECT_TRUE(decoded.pcm.samples.empty());
}

// Each limit pair is a size in bytes, then a length in seconds. The first three cases exceed only
// the length, one second against 0.5, and the last two only the size: the WAV tone takes over
// 32000 bytes against 1000.
const LimitCase kLimitCases[] = {
    {"Mp3TooLong", {64u << 20, 0.5}, mp3Tone}, {"WavTooLong", {64u << 20, 0.5}, wavTone},
    {"AmrTooLong", {64u << 20, 0.5}, amrTone}, {"Mp3TooLarge", {1000, 600}, mp3Tone},
    {"WavTooLarge", {1000, 600}, wavTone},
};

INSTANTIATE_TEST_SUITE_P(Audio, DecodeLimitTable, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
