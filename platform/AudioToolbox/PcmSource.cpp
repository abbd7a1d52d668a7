/*
 * Makes the samples that capture reads in place of a microphone: a tone, silence, a decoded file
 * or a caller's function. Each read fills interleaved frames at the rate and channel count it is
 * given, and the tone and file sources remember their position between reads. The installed source
 * sits in a slot of the current runtime, behind a mutex.
 */
#include "AudioToolbox/PcmSource.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "AudioToolbox/AudioSniffer.h"
#include "Core/Runtime.h"
#include "Foundation/NSData.h"

namespace platform::audio {
namespace {

struct CaptureState {
    std::mutex mutex;
    std::shared_ptr<PcmSource> source = std::make_shared<SilenceSource>();
};

// Clamps before the cast, so 40000 becomes 32767 instead of wrapping to a negative sample.
int16_t clampSample(double x) {
    return int16_t(std::lround(std::clamp(x, -32768.0, 32767.0)));
}

}  // namespace

SineSource::SineSource(double frequency, double amplitude)
    : frequency_(frequency), amplitude_(std::clamp(amplitude, 0.0, 1.0)) {}

void SineSource::read(int16_t* out, size_t frames, int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) return;
    const double step = frequency_ / sampleRate;
    for (size_t i = 0; i < frames; ++i) {
        const int16_t s =
            clampSample(amplitude_ * 32767.0 * std::sin(2 * std::numbers::pi * phase_));
        for (int c = 0; c < channels; ++c) *out++ = s;
        phase_ += step;
        // Keeping only the fraction stops the phase from growing and losing precision over a long
        // capture.
        phase_ -= std::floor(phase_);
    }
}

void SilenceSource::read(int16_t* out, size_t frames, int, int channels) {
    if (channels > 0) std::fill(out, out + frames * size_t(channels), int16_t(0));
}

// A failed load or decode leaves `pcm_` with zero channels, which `read` turns into silence.
WavFileSource::WavFileSource(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return;
    auto decoded = decodeAudio(data->bytes(), data->length());
    if (decoded.status == noErr) pcm_ = std::move(decoded.pcm);
}

// Blends two neighbouring frames: position 10.25 between values 100 and 200 gives 125. The last
// frame has no neighbour and holds its value.
double WavFileSource::sampleAt(double frame, int channel) const {
    const size_t frames = pcm_.frames();
    const size_t i = size_t(frame);
    if (i >= frames) return 0;
    const double t = frame - double(i);
    const double a = pcm_.samples[i * size_t(pcm_.channels) + size_t(channel)];
    const double b =
        i + 1 < frames ? pcm_.samples[(i + 1) * size_t(pcm_.channels) + size_t(channel)] : a;
    return a + (b - a) * t;
}

void WavFileSource::read(int16_t* out, size_t frames, int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) return;
    const int srcChannels = pcm_.channels;
    for (size_t i = 0; i < frames; ++i) {
        // The position is kept in seconds, so the requested rate may change between reads. A 22050
        // Hz file read at 44100 Hz from the start has output frame 3 at file frame 1.5.
        const double at = (seconds_ + double(i) / sampleRate) * pcm_.sampleRate;
        if (srcChannels <= 0) {
            for (int c = 0; c < channels; ++c) *out++ = 0;
            continue;
        }
        if (channels == 1 && srcChannels > 1) {
            double sum = 0;
            for (int c = 0; c < srcChannels; ++c) sum += sampleAt(at, c);
            *out++ = clampSample(sum / srcChannels);
            continue;
        }
        // File channels repeat when more are requested: mono goes to each one, stereo into four
        // gives 0, 1, 0, 1.
        for (int c = 0; c < channels; ++c) *out++ = clampSample(sampleAt(at, c % srcChannels));
    }
    seconds_ += double(frames) / sampleRate;
}

void ScriptSource::read(int16_t* out, size_t frames, int sampleRate, int channels) {
    if (fill_)
        fill_(out, frames, sampleRate, channels);
    else
        std::fill(out, out + frames * size_t(std::max(channels, 0)), int16_t(0));
}

// Returns a shared reference, so a source being read stays alive after another is installed.
std::shared_ptr<PcmSource> captureSource() {
    auto& s = Runtime::current().slot<CaptureState>();
    std::lock_guard lock(s.mutex);
    return s.source;
}

void setCaptureSource(std::shared_ptr<PcmSource> source) {
    auto& s = Runtime::current().slot<CaptureState>();
    std::lock_guard lock(s.mutex);
    // If this drops the last reference, the old source is destroyed with the lock held, so its
    // destructor must not call back into these two functions.
    s.source = std::move(source);
}

}  // namespace platform::audio
