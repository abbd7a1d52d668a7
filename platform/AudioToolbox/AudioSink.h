#pragma once
// Where played audio goes. There is no sound device on the machines that
// run the client headless: the null sink drops the samples (the default),
// the WAV-file sink keeps each stream as "<home>/tmp/audio-out/NNNN.wav" so
// a test or a person can inspect what was played.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::audio {

// One stream of interleaved signed 16-bit samples (one player, one sound).
class AudioSinkStream {
  public:
    virtual ~AudioSinkStream() = default;
    virtual void write(const int16_t* samples, size_t frames) = 0;
};

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    virtual std::unique_ptr<AudioSinkStream> open(int sampleRate, int channels) = 0;
};

class NullSink final : public AudioSink {
  public:
    std::unique_ptr<AudioSinkStream> open(int sampleRate, int channels) override;
};

class WavFileSink final : public AudioSink {
  public:
    // `folder` empty: "audio-out" in the sandbox's tmp folder, made on first use.
    explicit WavFileSink(std::string folder = {});
    std::unique_ptr<AudioSinkStream> open(int sampleRate, int channels) override;
    // The files opened so far, oldest first.
    std::vector<std::string> files() const;

  private:
    std::string folder_;
    mutable std::mutex mutex_;
    int next_ = 1;
    std::vector<std::string> files_;
};

// The installed sink (a NullSink until one is installed); nullptr puts the
// null sink back.
std::shared_ptr<AudioSink> audioSink();
void setAudioSink(std::shared_ptr<AudioSink> sink);

}  // namespace platform::audio
