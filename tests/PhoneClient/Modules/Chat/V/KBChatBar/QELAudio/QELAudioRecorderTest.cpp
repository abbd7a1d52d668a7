// The voice recorder end to end on the virtual clock: capture from a test
// source, the real writers, the real file; how each recording ends, what it
// leaves in the folder and what it reports.
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "AVFoundation/AudioSession.h"
#include "AudioToolbox/AudioQueue.h"
#include "AudioToolbox/Mp3Decoder.h"
#include "AudioToolbox/PcmSource.h"
#include "Automation/ClockPump.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioEncoder.h"
#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/VoiceTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using platform::audio::SineSource;
using voicetest::readFile;

// The error_code overload makes a folder that cannot be opened count as 0 instead of throwing. A
// result of 0 therefore does not tell an empty folder from a missing one.
size_t filesIn(const std::string& folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

// What a recording reported.
struct Outcome {
    // Counted rather than flagged, so a recording that reports its finish twice is caught.
    int finishes = 0;
    std::vector<NSError> errors;
};

// The two blocks write into outcome, and the tests read it after the recording ends. Counts add up
// over several recordings, so a test that records repeatedly resets outcome before each one.
class QELAudioRecorderTest : public ::testing::Test {
  protected:
    QELAudioRecorderTest() {
        platform::audio::setCaptureSource(std::make_shared<SineSource>(440, 0.5));
        recorder = alloc<QELAudioRecorder>();
        recorder->setEncoderType(QELAudioRecorder::kMP3);
        recorder->recordFinishBlock = [this](QELAudioRecorder&) { ++outcome.finishes; };
        recorder->recordErrorBlock = [this](QELAudioRecorder&, const NSError& e) {
            outcome.errors.push_back(e);
        };
    }
    // Built from the recorder's current file name, which a new start replaces. Call it after
    // startRecording, and save the result if it is needed once the recorder is gone.
    std::string path() const { return recorder->filePath() + "/" + recorder->filename(); }
    void pass(double seconds) { automation::advanceVirtual(seconds); }

    pt::Harness harness;
    Ref<QELAudioRecorder> recorder;
    Outcome outcome;
};

TEST_F(QELAudioRecorderTest, SixtySecondLimitKeepsOneHundredTwentyBuffersOfMonoMp3) {
    recorder->setMaxSeconds(60);
    recorder->startRecording();
    ASSERT_TRUE(recorder->isRecording());
    pass(61);
    // The limit is noticed while buffers are delivered, and the stop it asks for may still be
    // pending when the clock has finished advancing. So the test waits for the state and then
    // drains what is queued.
    ASSERT_TRUE(pt::waitFor([&] { return !recorder->isRecording(); }));
    pt::runUntilIdle();
    EXPECT_EQ(outcome.finishes, 1);
    EXPECT_TRUE(outcome.errors.empty());
    // The 121st buffer (due at 60.5 s) asked for the stop.
    EXPECT_NEAR(recorder->seconds(), 60.5, 0.51);

    const auto bytes = readFile(path());
    ASSERT_FALSE(bytes.empty());
    auto decoded = platform::audio::decodeMP3(bytes.data(), bytes.size(), {});
    ASSERT_EQ(decoded.status, noErr);
    EXPECT_EQ(decoded.pcm.sampleRate, 44100);
    EXPECT_EQ(decoded.pcm.channels, 1);
    // Shorter than the reported seconds on purpose. Buffers hold half a second, so 120 of them
    // make 60 s; the 121st triggers the stop and its sound is not kept in the file.
    EXPECT_NEAR(decoded.pcm.duration(), 60.0, 0.1);
    EXPECT_NEAR(audiotest::zeroCrossingFrequency(decoded.pcm.samples, 44100, 1), 440, 440 * 0.02);
}

TEST_F(QELAudioRecorderTest, FileNameIsDigestThenDateWithoutSeparatorThenExtension) {
    recorder->startRecording();
    const std::string first = recorder->filename();
    pass(1);
    recorder->stopRecording();
    // The group of four digits before the first colon is day and hour run together: day 05 at 9
    // o'clock reads 0509. Two underscores separate the digest from the date.
    const std::regex form("[0-9a-f]{32}__[0-9]{4}-[0-9]{2}-[0-9]{4}:[0-9]{2}:[0-9]{2}\\.mp3");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_EQ(fs::path(path()).parent_path().filename(), "com.KB.KBAudioRecorder");
    EXPECT_EQ(fs::path(path()).parent_path().parent_path().filename(), "Documents");

    // Made in the same second, two names differ in their digest only.
    const std::string a = QELAudioRecorder::randomFilename(24);
    const std::string b = QELAudioRecorder::randomFilename(24);
    // The cut at 32 is the digest length from the pattern above, so everything after it is the
    // date part.
    EXPECT_NE(a.substr(0, 32), b.substr(0, 32));
    EXPECT_EQ(a.substr(32), b.substr(32));
}

TEST_F(QELAudioRecorderTest, LengthDecidesBetweenFinishAndTooShort) {
    struct Case {
        double seconds;
        bool accepted;
    };
    // 0.5 s is already accepted, so the shortest valid length lies above 0.3 s and no higher than
    // 0.5 s.
    for (const Case c : {Case{0.3, false}, Case{0.5, true}, Case{2.0, true}}) {
        SCOPED_TRACE(c.seconds);
        outcome = {};
        recorder->startRecording();
        pass(c.seconds);
        recorder->stopRecording();
        pt::runUntilIdle();
        EXPECT_FALSE(recorder->isRecording());
        // The length is exact and not rounded to buffers: 0.3 s is reported as 0.3, where counting
        // half-second buffers would give 0 or 0.5.
        EXPECT_NEAR(recorder->seconds(), c.seconds, 1e-9);
        if (c.accepted) {
            EXPECT_EQ(outcome.finishes, 1);
            EXPECT_TRUE(outcome.errors.empty());
            EXPECT_TRUE(fs::exists(path()));
        } else {
            EXPECT_EQ(outcome.finishes, 0);
            // ASSERT rather than EXPECT, because the lines below index the first error and an
            // empty vector would make that undefined.
            ASSERT_EQ(outcome.errors.size(), 1u);
            EXPECT_EQ(outcome.errors[0].domain, "com.KBAudioRecorderErrorDomain");
            EXPECT_EQ(outcome.errors[0].code, 4);
            EXPECT_EQ(outcome.errors[0].localizedDescription, "录音文件时长太短");
            // Nothing reads a refused recording: it does not stay behind.
            EXPECT_FALSE(fs::exists(path()));
        }
        EXPECT_FALSE(pt::isAudioSessionActive());
    }
}

TEST_F(QELAudioRecorderTest, StopWhenIdleAndSecondStartChangeNothing) {
    // No recording has been started yet, so this stop must reach neither block, not even as a
    // recording that is too short.
    recorder->stopRecording();
    pt::runUntilIdle();
    EXPECT_EQ(outcome.finishes, 0);
    EXPECT_TRUE(outcome.errors.empty());

    recorder->startRecording();
    const std::string first = recorder->filename();
    recorder->startRecording();  // ignored: the running one goes on
    EXPECT_EQ(recorder->filename(), first);
    pass(1);
    recorder->stopRecording();
    pt::runUntilIdle();
    EXPECT_EQ(outcome.finishes, 1);
    // One file in the folder shows that the ignored start did not create a second one.
    EXPECT_EQ(filesIn(recorder->filePath()), 1u);
}

TEST_F(QELAudioRecorderTest, InterruptionEndsLikeAStopAndItsEndStartsNothing) {
    recorder->startRecording();
    pass(1.5);
    // Posted from another thread, so the recorder has to cope with the notice arriving off the
    // main thread. The join guarantees that it has been posted before the wait begins.
    std::thread([] { pt::postInterruption(true); }).join();
    ASSERT_TRUE(pt::waitFor([&] { return !recorder->isRecording(); }));
    pt::runUntilIdle();
    EXPECT_EQ(outcome.finishes, 1);
    // The end of the interruption must not restart capture. The finish count below stays at 1, so
    // it causes no second report either.
    pt::postInterruption(false, true);
    pt::runUntilIdle();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(outcome.finishes, 1);
}

// A writer that makes its file and then fails every write.
class FailingWriter final : public QELAudioEncoder {
  public:
    bool createFileAtPath(QELAudioRecorder&, const std::string& path) override {
        // Puts a real file on disk, so the test can tell whether the recorder removes it. The
        // temporary stream closes at the end of the statement.
        std::ofstream(path) << "x";
        return true;
    }
    bool writeFileData(QELAudioRecorder&, const NSData&, AudioQueueRef, const AudioTimeStamp&,
                       UInt32, const AudioStreamPacketDescription*) override {
        ++writes;
        return false;
    }
    bool completedRecordWithError(QELAudioRecorder&, const NSError*) override {
        ++completions;
        return true;
    }
    // Atomic because buffers are written on the capture thread while the test reads the count on
    // its own.
    std::atomic<int> writes{0};
    std::atomic<int> completions{0};
};

TEST_F(QELAudioRecorderTest, WriteFailuresReportOnceAndEndTheRecordingWithoutItsFile) {
    auto writer = std::make_shared<FailingWriter>();
    // Replaces the MP3 writer chosen in the fixture. The test keeps its own shared pointer so it
    // can read the counters afterwards.
    recorder->setEncoder(writer);
    recorder->startRecording();
    // Several buffers fail before the main queue hears of the first.
    pass(1.5);
    ASSERT_TRUE(pt::waitFor([&] { return !recorder->isRecording(); }));
    pt::runUntilIdle();
    EXPECT_GE(writer->writes.load(), 1);
    // At half a second per buffer, 1.5 s can deliver three failing writes, yet they must add up to
    // a single report.
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].code, 1);
    EXPECT_EQ(outcome.errors[0].localizedDescription, "数据写入文件失败");
    EXPECT_EQ(outcome.finishes, 0);
    // The writer is told that the recording is over even though its writes failed, which is its
    // chance to close what it opened.
    EXPECT_GE(writer->completions.load(), 1);
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_FALSE(pt::isAudioSessionActive());
}

TEST_F(QELAudioRecorderTest, StartFailuresReportTheirTextAndLeaveNothingOpen) {
    struct Case {
        std::function<void()> fail;
        const char* text;
    };
    // Each entry arms one failure in the session or the audio queue. The later a step fails, the
    // more has already been set up and must be undone.
    const Case cases[] = {
        {[] { pt::failNextSetCategory(); }, "AVAudioSession setCategory error"},
        {[] { pt::failNextSetActive(); }, "AVAudioSession setActive error"},
        {[] { pt::failNextAudioQueueCall(pt::AudioQueueCall::NewInput); }, "初始化音频队列失败"},
        {[] { pt::failNextAudioQueueCall(pt::AudioQueueCall::AllocateBuffer); },
         "创建音频缓存区失败"},
        {[] { pt::failNextAudioQueueCall(pt::AudioQueueCall::EnqueueBuffer); },
         "为音频输入队列缓冲区做准备失败"},
        {[] { pt::failNextAudioQueueCall(pt::AudioQueueCall::Start); }, "音频队列开始录音失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        outcome = {};
        // Arms the next matching call, so it has to come directly before startRecording; another
        // call in between would use the failure up.
        c.fail();
        recorder->startRecording();
        pt::runUntilIdle();
        EXPECT_FALSE(recorder->isRecording());
        ASSERT_EQ(outcome.errors.size(), 1u);
        // All start failures share code 3, so the text is what tells one step from another.
        EXPECT_EQ(outcome.errors[0].code, 3);
        EXPECT_EQ(outcome.errors[0].localizedDescription, c.text);
        EXPECT_FALSE(pt::isAudioSessionActive());
        // Checked in every round, so a file left by one failed start shows up in the case that
        // caused it.
        EXPECT_EQ(filesIn(recorder->filePath()), 0u);
    }
    // A later start records normally.
    outcome = {};
    recorder->startRecording();
    pass(1);
    recorder->stopRecording();
    EXPECT_EQ(outcome.finishes, 1);
}

TEST_F(QELAudioRecorderTest, FailedReenqueueEndsTheRecordingInsteadOfLeavingTheMicrophoneOpen) {
    recorder->startRecording();
    // Lets the start succeed and the first buffer come round, so the failure armed next hits a
    // buffer being put back and not the preparation done by startRecording.
    pass(0.5);
    // The capture thread puts the next delivered buffer back: that fails.
    pt::failNextAudioQueueCall(pt::AudioQueueCall::EnqueueBuffer);
    pass(0.5);
    ASSERT_TRUE(pt::waitFor([&] { return !recorder->isRecording(); }));
    pt::runUntilIdle();
    // About a second was recorded, which is long enough to be accepted, but the queue error
    // decides the outcome: one error, no finish block and no file.
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].code, 3);
    EXPECT_EQ(outcome.errors[0].localizedDescription, "为音频输入队列缓冲区做准备失败");
    EXPECT_FALSE(pt::isAudioSessionActive());
    EXPECT_FALSE(fs::exists(path()));
    // The recorder can record again.
    outcome = {};
    recorder->startRecording();
    pass(1);
    recorder->stopRecording();
    EXPECT_EQ(outcome.finishes, 1);
}

TEST_F(QELAudioRecorderTest, ReleasedWhileRecordingDeletesItsFileAndTellsNobody) {
    recorder->startRecording();
    pass(1);
    // Taken now because path() reads through the recorder, which the reset below releases.
    const std::string file = path();
    ASSERT_TRUE(fs::exists(file));
    recorder.reset();
    pt::runUntilIdle();
    EXPECT_FALSE(fs::exists(file));
    // One second would have counted as a finished recording after a normal stop. Release is
    // treated as abandoning it, so neither block runs.
    EXPECT_EQ(outcome.finishes, 0);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_FALSE(pt::isAudioSessionActive());
}

TEST_F(QELAudioRecorderTest, WriterTypesChooseRateExtensionAndFormat) {
    struct Case {
        uint64_t type;
        uint64_t rate;
        std::optional<std::string> extension;
    };
    // Type 7 has no writer. It yields no extension and a null encoder, while the rate still reads
    // 44100.
    for (const Case& c : {Case{0, 44100, "caf"}, Case{1, 8000, "wav"}, Case{2, 44100, "mp3"},
                          Case{7, 44100, std::nullopt}}) {
        SCOPED_TRACE(c.type);
        recorder->setEncoderType(c.type);
        EXPECT_EQ(recorder->sampleRate(), c.rate);
        EXPECT_EQ(recorder->fileExtension(), c.extension);
        EXPECT_EQ(recorder->encoder() != nullptr, c.extension.has_value());
    }
    // The loop ended on the type without a writer, so a usable one has to be chosen before
    // recording.
    recorder->setEncoderType(QELAudioRecorder::kMP3);
    recorder->startRecording();
    const auto& f = recorder->recordFormat();
    EXPECT_EQ(f.mSampleRate, 44100.0);
    EXPECT_EQ(f.mFormatID, kAudioFormatLinearPCM);
    EXPECT_EQ(f.mFormatFlags, 12u);
    // The sizes depend on each other: 16 bits on one channel make a 2-byte frame, and with one
    // frame per packet the packet is 2 bytes too. At 44100 frames a second that is 88200 bytes a
    // second.
    EXPECT_EQ(f.mBytesPerPacket, 2u);
    EXPECT_EQ(f.mFramesPerPacket, 1u);
    EXPECT_EQ(f.mBytesPerFrame, 2u);
    EXPECT_EQ(f.mChannelsPerFrame, 1u);
    EXPECT_EQ(f.mBitsPerChannel, 16u);
    recorder->stopRecording();
}

TEST_F(QELAudioRecorderTest, FolderIsMadeAndAFileInItsPlaceRemoved) {
    const std::string folder = harness.home() + "/rec";
    std::ofstream(folder) << "not a folder";
    // The first recorder finds a plain file at the folder's path and removes it, but does not
    // create the folder in the same pass. The second finds the path free and creates it.
    alloc<QELAudioRecorder>(folder);
    EXPECT_FALSE(fs::exists(folder));
    alloc<QELAudioRecorder>(folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
