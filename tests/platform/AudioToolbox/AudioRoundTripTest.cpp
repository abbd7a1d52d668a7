// The round trip a person can check: three seconds of a 440 Hz tone
// captured through an input queue, encoded to MP3 with LAME (as the voice
// recorder does), played back through the audio player into the WAV sink;
// the tone that comes out is the tone that went in. The sink's file stays
// in the test's home for anyone who wants to listen.
#include <gtest/gtest.h>

#include <mutex>

#include "AVFoundation/AudioPlayer.h"
#include "AudioToolbox/AudioQueue.h"
#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/PcmSource.h"
#include "Testing/Harness.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

namespace pt = platform::testing;

struct Recording {
    std::mutex mutex;
    std::vector<int16_t> samples;
};

void recordBuffer(void* user, AudioQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp*, UInt32,
                  const AudioStreamPacketDescription*) {
    auto* r = static_cast<Recording*>(user);
    {
        std::lock_guard lock(r->mutex);
        const auto* s = static_cast<const int16_t*>(b->mAudioData);
        r->samples.insert(r->samples.end(), s, s + b->mAudioDataByteSize / 2);
    }
    AudioQueueEnqueueBuffer(q, b, 0, nullptr);
}

class FinishFlag : public AVAudioPlayerDelegate {
  public:
    void audioPlayerDidFinishPlaying(AVAudioPlayer&, bool ok) override { finished = ok; }
    bool finished = false;
};

TEST(AudioRoundTrip, ToneSurvivesCaptureMp3AndPlayback) {
    pt::Harness harness;
    constexpr int kRate = 44100;
    constexpr double kTone = 440;
    platform::audio::setCaptureSource(std::make_shared<platform::audio::SineSource>(kTone));
    auto sink = std::make_shared<platform::audio::WavFileSink>();
    platform::audio::setAudioSink(sink);

    // Capture as the voice recorder does: mono 16-bit, three half-second buffers.
    AudioStreamBasicDescription format;
    format.mSampleRate = kRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    format.mBytesPerPacket = format.mBytesPerFrame = 2;
    format.mFramesPerPacket = format.mChannelsPerFrame = 1;
    format.mBitsPerChannel = 16;
    Recording recording;
    AudioQueueRef q = nullptr;
    ASSERT_EQ(AudioQueueNewInput(&format, recordBuffer, &recording, nullptr, nullptr, 0, &q),
              noErr);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBufferRef b = nullptr;
        ASSERT_EQ(AudioQueueAllocateBuffer(q, kRate, &b), noErr);  // 0.5 s
        ASSERT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), noErr);
    }
    ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
    ASSERT_EQ(pt::pumpAudioQueue(q, 6), 6u);
    ASSERT_EQ(AudioQueueDispose(q, true), noErr);
    ASSERT_EQ(recording.samples.size(), size_t(3 * kRate));

    const auto mp3 = audiotest::encodeMp3(recording.samples, kRate, 1, 64);
    const std::string path = harness.home() + "/voice.wav";  // named as the recorder names it
    audiotest::writeFile(path, mp3);

    NSError error;
    auto player = AVAudioPlayer::initWithContentsOfURL(NSURL::fileURLWithPath(path), &error);
    ASSERT_TRUE(player) << error.code;
    auto delegate = std::make_shared<FinishFlag>();
    player->setDelegate(delegate);
    EXPECT_NEAR(player->duration(), 3.0, 0.1);
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(pt::advanceUntil([&] { return delegate->finished; }, 4.0));

    ASSERT_EQ(sink->files().size(), 1u);
    const auto played = audiotest::readSoundFile(sink->files()[0]);
    ASSERT_TRUE(played.ok);
    EXPECT_EQ(played.rate, kRate);
    EXPECT_NEAR(double(played.frames()) / played.rate, 3.0, 0.1);
    const double heard =
        audiotest::zeroCrossingFrequency(played.samples, played.rate, played.channels);
    EXPECT_NEAR(heard, kTone, kTone * 0.02);
}

}  // namespace
