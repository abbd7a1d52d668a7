/*
 * Opens streams that either drop played samples or store them as numbered WAV files, and keeps the
 * sink in use per Runtime. A player asks audioSink() for the sink, opens a stream and writes
 * frames to it. A file stream owns its file and does not refer back to its sink, so it outlives a
 * change of sink.
 */
#include "AudioToolbox/AudioSink.h"

#include <cstdio>
#include <filesystem>

#include "AudioToolbox/WavCodec.h"
#include "Core/Runtime.h"
#include "Foundation/NSPathUtilities.h"

namespace platform::audio {
namespace {

class NullStream final : public AudioSinkStream {
  public:
    void write(const int16_t*, size_t) override {}
};

// Rewrites the header after every write, so the file is a complete WAV
// file whenever someone looks, even while the stream is still open.
class WavFileStream final : public AudioSinkStream {
  public:
    WavFileStream(std::FILE* f, int rate, int channels)
        : file_(f), rate_(rate), channels_(channels) {
        writeHeader();
    }
    ~WavFileStream() override { std::fclose(file_); }

    void write(const int16_t* samples, size_t frames) override {
        const size_t count = frames * size_t(channels_);
        if (count == 0) return;
        // The header counts bytes in 32 bits; past that the stream is cut.
        if (dataBytes_ + count * 2 > 0xFFFFFFFFu - kWavHeaderSize) return;
        // writeHeader() leaves the position just behind the header, so new samples would overwrite
        // old ones without this.
        std::fseek(file_, 0, SEEK_END);
        std::vector<uint8_t> bytes(count * 2);
        for (size_t i = 0; i < count; ++i) {
            // WAV samples are little-endian whatever the host is: -2 is 0xFFFE and is stored as FE
            // FF.
            bytes[2 * i] = uint8_t(uint16_t(samples[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
        }
        // Counts what was really written, so after a short write the header still matches the
        // data.
        dataBytes_ += std::fwrite(bytes.data(), 1, bytes.size(), file_);
        writeHeader();
    }

  private:
    void writeHeader() {
        const auto h = wavHeader(rate_, channels_, uint32_t(dataBytes_));
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h.data(), 1, h.size(), file_);
        std::fflush(file_);
    }

    std::FILE* file_;
    int rate_;
    int channels_;
    size_t dataBytes_ = 0;
};

struct SinkState {
    std::mutex mutex;
    std::shared_ptr<AudioSink> sink = std::make_shared<NullSink>();
};

}  // namespace

std::unique_ptr<AudioSinkStream> NullSink::open(int, int) {
    return std::make_unique<NullStream>();
}

WavFileSink::WavFileSink(std::string folder) : folder_(std::move(folder)) {}

std::unique_ptr<AudioSinkStream> WavFileSink::open(int sampleRate, int channels) {
    std::lock_guard lock(mutex_);
    if (folder_.empty()) folder_ = NSTemporaryDirectory() + "audio-out";
    std::error_code ec;
    // With an error code this does not throw; a folder that could not be made shows up as a
    // failing fopen below.
    std::filesystem::create_directories(folder_, ec);
    // Skips names already on disk, so earlier recordings are kept. With 0001.wav and 0002.wav
    // present, the first stream gets 0003.wav and next_ becomes 4.
    for (; next_ < 100000; ++next_) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.wav", next_);
        const std::string path = folder_ + "/" + name;
        if (std::filesystem::exists(path, ec)) continue;
        std::FILE* f = std::fopen(path.c_str(), "w+b");
        if (!f) break;
        // The return skips the loop's own increment.
        ++next_;
        files_.push_back(path);
        return std::make_unique<WavFileStream>(f, sampleRate, channels);
    }
    // Nowhere to write: the samples are dropped, as by the null sink.
    return std::make_unique<NullStream>();
}

std::vector<std::string> WavFileSink::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

std::shared_ptr<AudioSink> audioSink() {
    auto& s = Runtime::current().slot<SinkState>();
    std::lock_guard lock(s.mutex);
    return s.sink;
}

void setAudioSink(std::shared_ptr<AudioSink> sink) {
    auto& s = Runtime::current().slot<SinkState>();
    std::lock_guard lock(s.mutex);
    // The stored sink is never null, so callers can use audioSink() unchecked.
    s.sink = sink ? std::move(sink) : std::make_shared<NullSink>();
}

}  // namespace platform::audio
