// A message's media lengths read from generated files: voice clips of each
// audio kind (judged by content, not by name) and videos through the probe.
#include <gtest/gtest.h>

#include <filesystem>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"
#include "platform/Media/VideoFixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TestVideoKind;

// The members are public because the row lambdas reach them through a plain MessageMediaTest&.
// TEST_F puts each test body in a derived class, which may not use protected members through a
// reference to the base.
class MessageMediaTest : public ::testing::Test {
  public:
    std::string file(const std::string& name, const audiotest::Bytes& bytes) {
        const std::string path = harness_.home() + "/" + name;
        audiotest::writeFile(path, bytes);
        return path;
    }
    platform::testing::Harness harness_;
};

// voiceLength is both the cache and the result: 0 means no length is known yet, and a nonzero
// value is returned as it stands, so a preset 7 stays 7 though the clip runs 5.5 s. A length that
// is read loses its fraction instead of being rounded: 2.6 s gives 2. A path that yields no audio
// leaves 0.
TEST_F(MessageMediaTest, VoiceLengthIsTheClipsWholeSecondsKeptOnceRead) {
    using audiotest::tone;
    struct Row {
        const char* name;
        // Takes the fixture so that a clip is encoded and written only when its row runs.
        std::function<std::string(MessageMediaTest&)> make;  // "" for no file
        int64_t preset;
        int64_t expected;
    };
    const Row rows[] = {
        // Local recordings are MP3 under a .wav name.
        {"MP3 named .wav, 3.5 s",
         [](MessageMediaTest& t) {
             return t.file("rec.wav", audiotest::encodeMp3(tone(440, 44100, 1, 3.5), 44100, 1));
         },
         0, 3},
        {"WAV, 2.6 s",
         [](MessageMediaTest& t) {
             return t.file("clip.wav", audiotest::encodeWav(tone(440, 16000, 1, 2.6), 16000, 1));
         },
         0, 2},
        {"AMR, 1.5 s",
         [](MessageMediaTest& t) {
             return t.file("clip.amr", audiotest::encodeAmr(tone(440, 8000, 1, 1.5)));
         },
         0, 1},
        {"already known: the file is not read",
         [](MessageMediaTest& t) {
             return t.file("other.wav", audiotest::encodeWav(tone(440, 16000, 1, 5.5), 16000, 1));
         },
         7, 7},
        {"no file", [](MessageMediaTest& t) { return t.harness_.home() + "/missing.wav"; }, 0, 0},
        {"no path", [](MessageMediaTest&) { return std::string(); }, 0, 0},
        {"not audio",
         [](MessageMediaTest& t) { return t.file("junk.wav", audiotest::Bytes(4000, 0x5a)); }, 0,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto message = alloc<KBChatBaseMessage>();
        message->localaddress = row.make(*this);
        message->voiceLength = row.preset;
        EXPECT_EQ(message->getVoiceTimeLength(), row.expected);
        EXPECT_EQ(message->voiceLength, row.expected);
    }
}

// The call fills the message as well as the returned JSON: for a video voiceLength holds the byte
// count, not a time, and vtime holds the seconds.
TEST_F(MessageMediaTest, VideoInfoIsTheFileSizeAndWholeSeconds) {
    struct Row {
        const char* name;
        std::string path;
        int64_t duration;
    };
    const std::string junk = file("junk.mp4", audiotest::Bytes(1234, 0x42));
    const Row rows[] = {
        {"2 s with sound", platform::testing::testVideoPath(TestVideoKind::Plain), 2},
        {"5 s without sound", platform::testing::testVideoPath(TestVideoKind::Long), 5},
        {"not a video", junk, 0},
        {"missing", harness_.home() + "/missing.mp4", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto message = alloc<KBChatBaseMessage>();
        // Stale values show that both fields are overwritten even when the answer is 0, as for the
        // missing file.
        message->voiceLength = 99;
        message->vtime = 99;
        std::error_code ec;
        const auto size = fs::file_size(row.path, ec);
        // With an error code file_size does not throw for the missing path, and its return value
        // is then no real size, so 0 is expected. The junk file still counts its 1234 bytes, with
        // duration 0.
        const int64_t bytes = ec ? 0 : int64_t(size);
        const JsonValue info = message->getVideoInfoWithSourcePath(row.path);
        EXPECT_EQ(info, (JsonValue{{"size", bytes}, {"duration", row.duration}}));
        EXPECT_EQ(message->voiceLength, bytes);
        EXPECT_EQ(message->vtime, double(row.duration));
    }
}

}  // namespace
