// The recording file writers on their own, fed buffers the way the recorder
// feeds them: the bytes they leave, the limits and what completion adds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AudioToolbox/Mp3Decoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderAMREncoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderCAFEncoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderMP3Encoder.h"
#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/VoiceTestSupport.h"

namespace {

namespace pt = platform::testing;
using voicetest::readFile;

// Fixture for driving a writer without a live capture: a test creates the file, pushes PCM through
// write or writeAll, completes the writer and then reads the file back. The recorder is passed to
// every writer call and carries the limits and encoder type that tests set on it. GoogleTest
// builds a new fixture for each test, so those settings don't leak from one test to the next.
class QELAudioWritersTest : public ::testing::Test {
  protected:
    // The packet count is the byte length halved, as the samples are 16-bit mono. An odd byte
    // rounds down, so a one-byte buffer is announced as 0 packets.
    bool write(QELAudioEncoder& writer, const NSData& data) {
        return writer.writeFileData(*recorder, data, nullptr, AudioTimeStamp{},
                                    UInt32(data.length() / 2), nullptr);
    }
    // Writes `pcm` in buffers of `samplesPerBuffer`.
    void writeAll(QELAudioEncoder& writer, const std::vector<int16_t>& pcm,
                  size_t samplesPerBuffer) {
        for (size_t at = 0; at < pcm.size(); at += samplesPerBuffer) {
            // The last buffer may be short: 88,200 samples in buffers of 1,000 make 88 full ones
            // and one of 200.
            const size_t n = std::min(samplesPerBuffer, pcm.size() - at);
            // A failed ASSERT here leaves only this helper; the calling test carries on with its
            // next statement.
            ASSERT_TRUE(write(writer, NSData(pcm.data() + at, n * 2)));
        }
    }
    std::string file(const char* name) const { return harness.home() + "/" + name; }

    // Declared before the recorder, so it is built first and destroyed last.
    pt::Harness harness;
    Ref<QELAudioRecorder> recorder = alloc<QELAudioRecorder>();
};

TEST_F(QELAudioWritersTest, Mp3KeepsEverySampleWhateverTheBufferSize) {
    // Short buffers once overflowed an output block the size of the input;
    // the end of a clip waited in the encoder unless flushed.
    const auto pcm = audiotest::tone(440, 44100, 1, 2.0);
    // For the 88,200-sample clip these sizes mean 882, 89 and 4 writes.
    for (size_t perBuffer : {size_t(100), size_t(1000), size_t(22050)}) {
        SCOPED_TRACE(perBuffer);
        QELAudioRecorderMP3Encoder writer;
        // The path is the same on each pass, so creating the file has to replace the previous
        // clip. Appending would decode to about 4 seconds and break the upper bound below.
        const std::string path = file("clip.mp3");
        ASSERT_TRUE(writer.createFileAtPath(*recorder, path));
        writeAll(writer, pcm, perBuffer);
        EXPECT_TRUE(writer.completedRecordWithError(*recorder, nullptr));
        const auto bytes = readFile(path);
        auto decoded = platform::audio::decodeMP3(bytes.data(), bytes.size(), {});
        ASSERT_EQ(decoded.status, noErr);
        EXPECT_EQ(decoded.pcm.channels, 1);
        // The decoder's output also holds the encoder's start delay and the
        // last frame's padding, never less than the input.
        EXPECT_GE(decoded.pcm.duration(), 2.0);
        // The 0.08 seconds of slack are 3,528 samples at 44,100 Hz, a little over three MP3 frames
        // of 1,152 samples.
        EXPECT_LT(decoded.pcm.duration(), 2.08);
        // No tag frame: the file starts with an audio frame.
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_TRUE(platform::audio::parseMpegFrameHeader(bytes.data(), bytes.size()));
    }
}

TEST_F(QELAudioWritersTest, Mp3SkipsOneByteAndAnswersTrue) {
    QELAudioRecorderMP3Encoder writer;
    const std::string path = file("one.mp3");
    ASSERT_TRUE(writer.createFileAtPath(*recorder, path));
    uint8_t one = 7;
    EXPECT_TRUE(write(writer, NSData(&one, 1)));
    // Measured before completion, since completing a writer may flush more bytes into the file.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(writer.completedRecordWithError(*recorder, nullptr));
    EXPECT_TRUE(writer.completedRecordWithError(*recorder, nullptr));  // twice: harmless
}

// Buffers past a limit are dropped but still answered with true, or writeAll would fail. Each
// buffer holds 0.5 seconds: with a limit of 2.0, the fourth lands exactly on it and is kept, while
// the fifth would reach 2.5 and is left out.
TEST_F(QELAudioWritersTest, LimitsStopBeforeTheBufferOrChunkThatCrossesThem) {
    struct Case {
        const char* name;
        double maxSeconds;
        uint64_t maxFileSize;
        double expectAtMost;  // seconds of audio kept
    };
    const auto pcm = audiotest::tone(300, 44100, 1, 3.0);
    for (const Case& c : {Case{"seconds", 2.0, 0, 2.08}, Case{"size", 0, 10000, 3.0}}) {
        SCOPED_TRACE(c.name);
        // Both limits are set on each pass because the cases share one recorder; otherwise the 2.0
        // seconds of the first case would also cut the second. A file size of 0 sets no limit, as
        // the first case keeps its full 2 seconds.
        recorder->setMaxSeconds(c.maxSeconds);
        recorder->setMaxFileSize(c.maxFileSize);
        QELAudioRecorderMP3Encoder writer;
        const std::string path = file("limit.mp3");
        ASSERT_TRUE(writer.createFileAtPath(*recorder, path));
        writeAll(writer, pcm, 22050);
        writer.completedRecordWithError(*recorder, nullptr);
        const auto bytes = readFile(path);
        if (c.maxFileSize) {
            // Read after completion, so whatever the encoder flushes at the end counts toward the
            // limit too.
            EXPECT_LE(bytes.size(), c.maxFileSize);
        }
        auto decoded = platform::audio::decodeMP3(bytes.data(), bytes.size(), {});
        EXPECT_LE(decoded.pcm.duration(), c.expectAtMost);
        if (c.maxSeconds) {
            EXPECT_GE(decoded.pcm.duration(), c.maxSeconds);
        }
    }
}

// An AMR frame covers 160 samples, or 320 bytes. 8,000 bytes make exactly 25 frames. 1,001 bytes
// make 3 frames (960 bytes) with 41 over, of which 40 are held because the odd byte is no whole
// sample. Completion pads those 40 to one more frame, so the file grows from 6 + 42 = 48 bytes to
// 62.
TEST_F(QELAudioWritersTest, AmrFramesWholeFramesAndPadsTheTailAtCompletion) {
    struct Case {
        size_t bytes;
        size_t frames;  // before completion
        size_t held;
    };
    recorder->setEncoderType(QELAudioRecorder::kAMR);
    for (const Case& c : {Case{8000, 25, 0}, Case{1001, 3, 40}}) {
        SCOPED_TRACE(c.bytes);
        QELAudioRecorderAMREncoder writer;
        const std::string path = file("clip.amr");
        ASSERT_TRUE(writer.createFileAtPath(*recorder, path));
        // The extra 0.01 seconds make the tone longer than c.bytes, so the buffer built from its
        // pointer stays inside the vector: 8,000 bytes are taken from 4,080 samples, or 8,160
        // bytes.
        const auto pcm = audiotest::tone(300, 8000, 1, double(c.bytes) / 16000.0 + 0.01);
        ASSERT_TRUE(write(writer, NSData(pcm.data(), c.bytes)));
        EXPECT_EQ(writer.heldOverBytes(), c.held);
        const size_t before = std::filesystem::file_size(path);
        // 5.15 kbit/s frames are 14 bytes with their header.
        EXPECT_EQ(before, 6 + 14 * c.frames);
        EXPECT_TRUE(writer.completedRecordWithError(*recorder, nullptr));
        const auto bytes = readFile(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "#!AMR\n");
        EXPECT_EQ(bytes.size(), before + (c.held ? 14 : 0));
    }
}

// With a limit of 1 second, all 132,300 samples of the 3-second tone must still be in the file,
// unlike the MP3 writer, which drops what crosses the limit.
TEST_F(QELAudioWritersTest, CafRunsPastTheLengthLimit) {
    recorder->setMaxSeconds(1);
    recorder->setEncoderType(QELAudioRecorder::kCAF);
    recorder->startRecording();  // the capture format the writer copies
    recorder->stopRecording();
    QELAudioRecorderCAFEncoder writer;
    const std::string path = file("clip.caf");
    ASSERT_TRUE(writer.createFileAtPath(*recorder, path));
    const auto pcm = audiotest::tone(300, 44100, 1, 3.0);
    writeAll(writer, pcm, 22050);
    EXPECT_TRUE(writer.completedRecordWithError(*recorder, nullptr));
    // The second completion must leave the file as it was; the sample count read back below covers
    // both calls.
    EXPECT_TRUE(writer.completedRecordWithError(*recorder, nullptr));
    const auto read = audiotest::readSoundFile(path);
    EXPECT_EQ(read.samples.size(), pcm.size());
}

}  // namespace
