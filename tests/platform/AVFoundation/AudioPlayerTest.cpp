// The audio player: content decides the decoder, play moves with the
// virtual clock, the delegate hears of the end or of a broken clip on the
// main thread, and what was played lands in the WAV sink.
#include "AVFoundation/AudioPlayer.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/AudioToolbox/AudioFixtures.h"
#include "AudioToolbox/AudioSink.h"
#include "Core/MainThread.h"
#include "Testing/Harness.h"

namespace {

namespace pt = platform::testing;
using audiotest::Bytes;

// Plays encoded clips through AVAudioPlayer under a clock that moves only when a test advances it,
// then compares three accounts of the playback: the player's own state, the events the delegate
// recorded, and the frames in the sink's WAV file. The fixture puts its own sink in place before
// each test, and each test hands over the shared delegate before calling play. Two tables cover
// clips that play and data that is refused. The single tests cover pausing, stopping, looping,
// release and long clips.
class RecordingDelegate : public AVAudioPlayerDelegate {
  public:
    void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override {
        events.push_back(successfully ? "finished" : "finished-unsuccessfully");
        // Sticky: one callback off the main thread leaves it false for good. It starts true, so it
        // says something only together with a check that an event arrived.
        onMain = onMain && platform::isMainThread();
        finishedAt = player.currentTime();
    }
    void audioPlayerDecodeErrorDidOccur(AVAudioPlayer&, const NSError& error) override {
        events.push_back("decode-error");
        onMain = onMain && platform::isMainThread();
        errorCode = error.code;
    }
    std::vector<std::string> events;
    bool onMain = true;
    double finishedAt = -1;
    int64_t errorCode = 0;
};

class AudioPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::audio::setAudioSink(sink); }
    // The extension in the name is the test's choice and need not match the bytes, which is how
    // MP3 data ends up in a .wav file.
    std::string fixture(const std::string& name, const Bytes& bytes) {
        const std::string path = harness.home() + "/" + name;
        audiotest::writeFile(path, bytes);
        return path;
    }
    // Declared first, so it is built before the sink and the delegate and destroyed after them.
    pt::Harness harness;
    std::shared_ptr<platform::audio::WavFileSink> sink =
        std::make_shared<platform::audio::WavFileSink>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

Bytes mp3Of(double seconds) {
    return audiotest::encodeMp3(audiotest::tone(440, 22050, 2, seconds), 22050, 2);
}
// Works on a copy, so the caller's clip stays whole. drop must not exceed the size: the unsigned
// subtraction would wrap to a huge length.
Bytes cutShort(Bytes b, size_t drop) {
    b.resize(b.size() - drop);
    return b;
}

struct PlayCase {
    const char* name;
    const char* file;
    // A function rather than bytes, so a clip is encoded when its test runs and not while the
    // table is being initialised.
    std::function<Bytes()> make;
    // Inclusive bounds. MP3 rows get a range because encoding pads the clip; equal bounds demand
    // the exact duration.
    double minSeconds, maxSeconds;
    const char* event;
};

class PlayTable : public AudioPlayerTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayTable, PlaysForItsDurationThenTellsTheDelegate) {
    const auto& c = GetParam();
    NSError error;
    auto player = AVAudioPlayer::initWithContentsOfURL(
        NSURL::fileURLWithPath(fixture(c.file, c.make())), &error);
    ASSERT_TRUE(player) << error.code;
    player->setDelegate(delegate);
    const double duration = player->duration();
    EXPECT_GE(duration, c.minSeconds);
    EXPECT_LE(duration, c.maxSeconds);

    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    // Half way the position must match the clock and nothing may have been reported. The second
    // step overshoots by 0.01 s, so rounding cannot leave the end just out of reach: a 2.0 s clip
    // gets 1.0 s and then 1.01 s.
    pt::advance(duration / 2);
    EXPECT_NEAR(player->currentTime(), duration / 2, 1e-6);
    EXPECT_TRUE(delegate->events.empty());
    pt::advance(duration / 2 + 0.01);
    // Comparing the whole list also catches a second event, such as a finish reported after a
    // decode error.
    EXPECT_EQ(delegate->events, std::vector<std::string>{c.event});
    EXPECT_TRUE(delegate->onMain);
    EXPECT_FALSE(player->isPlaying());

    // Everything decoded went to the sink, once.
    ASSERT_EQ(sink->files().size(), 1u);
    const auto played = audiotest::readSoundFile(sink->files()[0]);
    ASSERT_TRUE(played.ok);
    // Dividing by the file's own rate gives seconds whatever rate the clip had. For a cut clip the
    // duration is that of the part that could be decoded.
    EXPECT_NEAR(double(played.frames()) / played.rate, duration, 1e-3);
}

// The AMR row loses 5 bytes, which spoils only the last of its fifty 20 ms frames: 49 × 0.02 =
// 0.98 s remain.
const PlayCase kPlayCases[] = {
    {"Mp3", "clip.mp3", [] { return mp3Of(1.0); }, 0.95, 1.2, "finished"},
    // Voice clips recorded here are named .wav and hold MP3.
    {"Mp3NamedWav", "voice.wav", [] { return mp3Of(1.0); }, 0.95, 1.2, "finished"},
    {"Mp3WithId3", "tagged.mp3", [] { return audiotest::withId3(mp3Of(0.5)); }, 0.45, 0.7,
     "finished"},
    {"Wav", "clip.wav",
     [] { return audiotest::encodeWav(audiotest::tone(440, 16000, 1, 2.0), 16000, 1); }, 2.0, 2.0,
     "finished"},
    {"Amr", "clip.amr", [] { return audiotest::encodeAmr(audiotest::tone(440, 8000, 1, 1.0)); },
     1.0, 1.0, "finished"},
    {"Mp3CutShort", "cut.mp3", [] { return cutShort(mp3Of(1.0), 40); }, 0.5, 1.2, "decode-error"},
    {"WavCutShort", "cut.wav",
     [] {
         // One second at 8000 Hz is 16000 bytes of 16-bit samples. Dropping 4000 leaves 12000
         // bytes, or 6000 frames, which is 0.75 s. The header is not rewritten and still promises
         // the full length.
         return cutShort(audiotest::encodeWav(audiotest::tone(440, 8000, 1, 1.0), 8000, 1), 4000);
     },
     0.75, 0.75, "decode-error"},
    {"AmrCutShort", "cut.amr",
     [] { return cutShort(audiotest::encodeAmr(audiotest::tone(440, 8000, 1, 1.0)), 5); }, 0.98,
     0.98, "decode-error"},
};

// The row's name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Audio, PlayTable, ::testing::ValuesIn(kPlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::function<Bytes()> make;
    int64_t code;
};

class RefusedTable : public AudioPlayerTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTable, InitFailsWithTheStatus) {
    const auto& c = GetParam();
    const Bytes bytes = c.make();
    NSError error;
    // In the empty row data() may be null with a size of 0, and that too must come back as an
    // error.
    EXPECT_FALSE(AVAudioPlayer::initWithData(NSData(bytes.data(), bytes.size()), &error));
    EXPECT_EQ(error.domain, NSOSStatusErrorDomain);
    EXPECT_EQ(error.code, c.code);
}

// Bytes of no known format and a tag with nothing behind it are told apart: the tag alone gets the
// invalid-file code.
const RefusedCase kRefusedCases[] = {
    {"Garbage", [] { return Bytes(1000, 0x11); }, 1954115647},  // 'typ?'
    {"Empty", [] { return Bytes{}; }, 1954115647},
    {"Id3WithoutAudio", [] { return audiotest::withId3({}); }, kAudioFileInvalidFileError},
};

INSTANTIATE_TEST_SUITE_P(Audio, RefusedTable, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPlayerTest, MissingFileFails) {
    NSError error;
    EXPECT_FALSE(AVAudioPlayer::initWithContentsOfURL(
        NSURL::fileURLWithPath(harness.home() + "/nothing.mp3"), &error));
    EXPECT_EQ(error.code, kAudioFileUnspecifiedError);
}

TEST_F(AudioPlayerTest, PauseHoldsThePositionAndTheSinkGetsOnlyWhatPlayed) {
    const Bytes wav = audiotest::encodeWav(audiotest::tone(440, 8000, 1, 2.0), 8000, 1);
    auto player = AVAudioPlayer::initWithData(NSData(wav.data(), wav.size()));
    ASSERT_TRUE(player);
    player->setDelegate(delegate);
    ASSERT_TRUE(player->play());
    pt::advance(0.5);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    // Longer than the whole 2 s clip, so a player that went on counting while paused would have
    // finished by now.
    pt::advance(10);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_TRUE(delegate->events.empty()) << "a paused player does not finish";
    // 0.5 s at 8000 Hz is 4000 frames, and they must be readable while the player is only paused.
    ASSERT_EQ(audiotest::readSoundFile(sink->files().at(0)).frames(), 4000u);

    ASSERT_TRUE(player->play());
    // 1.5 s are left, so 1.6 s passes the end. Resuming adds to the same file: 4000 + 12000 =
    // 16000 frames.
    pt::advance(1.6);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"finished"});
    EXPECT_EQ(audiotest::readSoundFile(sink->files().at(0)).frames(), 16000u);
}

// A long clip plays from its first decoded seconds while the rest decodes:
// the sink still gets every sample of the whole, and a clip whose later part
// is broken still reports the break where it is.
TEST_F(AudioPlayerTest, LongClipStartsBeforeItIsDecodedWholeAndPlaysToItsEnd) {
    struct Case {
        const char* name;
        Bytes bytes;
        double seconds;
        const char* event;
    };
    const Bytes whole = audiotest::encodeMp3(audiotest::tone(440, 44100, 1, 30.0), 44100, 1, 64);
    const Case cases[] = {
        {"whole", whole, 30.0, "finished"},
        {"cut in its last part", cutShort(whole, 1000), 29.9, "decode-error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own sink and delegate, so files().at(0) and the events belong to this
        // row alone.
        sink = std::make_shared<platform::audio::WavFileSink>(harness.home() + "/" + c.name);
        platform::audio::setAudioSink(sink);
        delegate = std::make_shared<RecordingDelegate>();
        auto player = AVAudioPlayer::initWithData(NSData(c.bytes.data(), c.bytes.size()));
        ASSERT_TRUE(player);
        player->setDelegate(delegate);
        ASSERT_TRUE(player->play());
        pt::advance(0.5);
        EXPECT_NEAR(player->currentTime(), 0.5, 1e-6);
        // Asked only 0.5 s into play, yet the answer must already be close to the length of the
        // whole clip.
        EXPECT_NEAR(player->duration(), c.seconds, 0.15);
        pt::advance(c.seconds + 1);
        EXPECT_EQ(delegate->events, std::vector<std::string>{c.event});
        player.reset();
        const auto played = audiotest::readSoundFile(sink->files().at(0));
        EXPECT_NEAR(double(played.frames()) / 44100, c.seconds, 0.15);
        // The frame count alone would miss chunks that were garbled or out of place. The tone must
        // still measure 440 Hz within 2 %, from 431.2 to 448.8.
        EXPECT_NEAR(audiotest::zeroCrossingFrequency(played.samples, 44100, 1), 440, 440 * 0.02);
    }
}

TEST_F(AudioPlayerTest, StopEndsWithoutDelegateAndVolumeScalesSamples) {
    // A constant signal makes the scaling exact: 1000 at volume 0.5 is 500 in every sample,
    // checked at both ends of the 0.25 s × 8000 = 2000 frames.
    const Bytes wav = audiotest::encodeWav(std::vector<int16_t>(8000, 1000), 8000, 1);
    auto player = AVAudioPlayer::initWithData(NSData(wav.data(), wav.size()));
    ASSERT_TRUE(player);
    player->setDelegate(delegate);
    player->setVolume(0.5f);
    ASSERT_TRUE(player->play());
    pt::advance(0.25);
    player->stop();
    // The clip lasts 1 s, so this goes well past the point where it would have ended had it not
    // been stopped.
    pt::advance(2);
    EXPECT_TRUE(delegate->events.empty());
    const auto played = audiotest::readSoundFile(sink->files().at(0));
    ASSERT_EQ(played.frames(), 2000u);
    EXPECT_EQ(played.samples.front(), 500);
    EXPECT_EQ(played.samples.back(), 500);
}

TEST_F(AudioPlayerTest, LoopsPlayTheClipAgainBeforeFinishing) {
    const Bytes wav = audiotest::encodeWav(audiotest::tone(440, 8000, 1, 1.0), 8000, 1);
    auto player = AVAudioPlayer::initWithData(NSData(wav.data(), wav.size()));
    ASSERT_TRUE(player);
    player->setDelegate(delegate);
    // Two loops mean two repeats after the first pass, so 3 s in all: silent at 2.9 s, finished by
    // 3.1 s, with 3 × 8000 = 24000 frames in one file.
    player->setNumberOfLoops(2);
    ASSERT_TRUE(player->play());
    pt::advance(2.9);
    EXPECT_TRUE(delegate->events.empty());
    pt::advance(0.2);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"finished"});
    EXPECT_EQ(audiotest::readSoundFile(sink->files().at(0)).frames(), 24000u);
}

TEST_F(AudioPlayerTest, ReleasedPlayerNeverCallsBack) {
    const Bytes wav = audiotest::encodeWav(audiotest::tone(440, 8000, 1, 1.0), 8000, 1);
    auto player = AVAudioPlayer::initWithData(NSData(wav.data(), wav.size()));
    ASSERT_TRUE(player);
    player->setDelegate(delegate);
    ASSERT_TRUE(player->play());
    // Drops the test's reference in mid-play. The fixture still owns the delegate, so a late
    // callback would be recorded and fail the check below.
    player.reset();
    pt::advance(2);
    EXPECT_TRUE(delegate->events.empty());
}

}  // namespace
