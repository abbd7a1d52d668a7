#pragma once
// Helpers for the streaming engine's tests: a sound sink that keeps every
// stream in memory, audio files made at test time, and what a played stream
// sounded like (its audible span and its frequency).
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AudioToolbox/AudioSink.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFile.h"
#include "tests/platform/AudioToolbox/AudioFixtures.h"

namespace streamtest {

// Every stream opened, with its samples so far.
class MemorySink final : public platform::audio::AudioSink {
  public:
    struct Stream {
        int rate = 0;
        int channels = 0;
        std::vector<int16_t> samples;
    };
    std::unique_ptr<platform::audio::AudioSinkStream> open(int rate, int channels) override {
        std::lock_guard lock(mutex_);
        streams_.push_back(std::make_shared<Stream>(Stream{rate, channels, {}}));
        return std::make_unique<Writer>(this, streams_.back());
    }
    std::vector<Stream> streams() const {
        std::lock_guard lock(mutex_);
        std::vector<Stream> out;
        for (const auto& s : streams_) out.push_back(*s);
        return out;
    }
    // Every stream's samples of the given format, one after the other.
    Stream joined() const {
        Stream out;
        for (const auto& s : streams()) {
            if (out.rate == 0) {
                out.rate = s.rate;
                out.channels = s.channels;
            }
            out.samples.insert(out.samples.end(), s.samples.begin(), s.samples.end());
        }
        return out;
    }

  private:
    class Writer final : public platform::audio::AudioSinkStream {
      public:
        Writer(MemorySink* sink, std::shared_ptr<Stream> stream)
            : sink_(sink), stream_(std::move(stream)) {}
        void write(const int16_t* samples, size_t frames) override {
            std::lock_guard lock(sink_->mutex_);
            stream_->samples.insert(stream_->samples.end(), samples,
                                    samples + frames * size_t(stream_->channels));
        }

      private:
        MemorySink* sink_;
        std::shared_ptr<Stream> stream_;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Stream>> streams_;
};

// Seconds from the first to the last sample louder than a tenth of full
// scale (silence written around and inside the sound is not counted at the
// ends).
inline double audibleSeconds(const MemorySink::Stream& s) {
    const long frames = s.channels ? long(s.samples.size()) / s.channels : 0;
    long first = -1, last = -1;
    for (long i = 0; i < frames; ++i)
        if (std::abs(int(s.samples[size_t(i * s.channels)])) > 3276) {
            if (first < 0) first = i;
            last = i;
        }
    return first < 0 ? 0 : double(last - first + 1) / s.rate;
}

// The stream without the silent slices an underrun writes (the renderer
// ran dry while the machine was busy): runs of at least `minFrames` exact
// zeros. A tone has no such runs, so what is left is what was played.
inline MemorySink::Stream withoutDropouts(const MemorySink::Stream& s, long minFrames = 256) {
    MemorySink::Stream out{s.rate, s.channels, {}};
    const long frames = s.channels ? long(s.samples.size()) / s.channels : 0;
    auto copy = [&](long from, long to) {
        out.samples.insert(out.samples.end(), s.samples.begin() + from * s.channels,
                           s.samples.begin() + to * s.channels);
    };
    for (long i = 0; i < frames;) {
        if (s.samples[size_t(i * s.channels)] != 0) {
            copy(i, i + 1);
            ++i;
            continue;
        }
        long j = i;
        while (j < frames && s.samples[size_t(j * s.channels)] == 0) ++j;
        if (j - i < minFrames) copy(i, j);
        i = j;
    }
    return out;
}

// An audio file by URL, with an optional type hint.
class TestAudioFile final : public QELAudioFile {
  public:
    explicit TestAudioFile(NSURL url, uint32_t type = 0) : url_(std::move(url)), type_(type) {}
    std::optional<NSURL> audioFileURL() const override { return url_; }
    uint32_t fileTypeID() const override { return type_; }

  private:
    NSURL url_;
    uint32_t type_;
};

inline audiotest::Bytes mp3Tone(double seconds, double freq = 440) {
    return audiotest::encodeMp3(audiotest::tone(freq, 44100, 1, seconds), 44100, 1, 128);
}

inline audiotest::Bytes amrTone(double seconds, double freq = 440) {
    return audiotest::encodeAmr(audiotest::tone(freq, 8000, 1, seconds));
}

}  // namespace streamtest
