#pragma once
// What the capture side hears. There is no microphone here: an input queue
// reads from a PCM source that makes samples in whatever rate and channel
// count the queue asks for.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AudioToolbox/DecodedAudio.h"

namespace platform::audio {

class PcmSource {
  public:
    virtual ~PcmSource() = default;
    // Fills `frames` interleaved frames, continuing where the last read ended.
    virtual void read(int16_t* out, size_t frames, int sampleRate, int channels) = 0;
    // An input queue starts and stops capturing from this source (a device
    // opens only while a queue runs; a file may start over). Called on the
    // thread that starts or stops the queue, outside the queue's lock.
    virtual void start() {}
    virtual void stop() {}
};

// A tone at `frequency` Hz, `amplitude` of full scale, on every channel.
class SineSource final : public PcmSource {
  public:
    explicit SineSource(double frequency, double amplitude = 0.5);
    void read(int16_t* out, size_t frames, int sampleRate, int channels) override;

  private:
    double frequency_;
    double amplitude_;
    double phase_ = 0;  // in cycles, kept in [0, 1)
};

class SilenceSource final : public PcmSource {
  public:
    void read(int16_t* out, size_t frames, int sampleRate, int channels) override;
};

// A sound file (any format the decoders know), resampled linearly to the
// requested rate and mixed or spread to the requested channels; silence
// after its end and when it cannot be decoded.
class WavFileSource final : public PcmSource {
  public:
    explicit WavFileSource(const std::string& path);
    bool loaded() const { return pcm_.frames() > 0; }
    void read(int16_t* out, size_t frames, int sampleRate, int channels) override;

  private:
    double sampleAt(double frame, int channel) const;
    PcmBuffer pcm_;
    double seconds_ = 0;  // how far the reads have got
};

// Samples written by the test itself.
class ScriptSource final : public PcmSource {
  public:
    using Fill = std::function<void(int16_t* out, size_t frames, int sampleRate, int channels)>;
    explicit ScriptSource(Fill fill) : fill_(std::move(fill)) {}
    void read(int16_t* out, size_t frames, int sampleRate, int channels) override;

  private:
    Fill fill_;
};

// The source input queues capture from: silence (a quiet room) until one is
// installed. nullptr means no input device at all.
std::shared_ptr<PcmSource> captureSource();
void setCaptureSource(std::shared_ptr<PcmSource> source);

}  // namespace platform::audio
