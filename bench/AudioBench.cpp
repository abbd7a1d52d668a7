// Voice clips: MP3 encoding (plain LAME fed half-second chunks, the size of
// the recorder's buffers; the recorder itself is not in the loop) and
// decoding (through the player's path: sniff, mpg123, PCM collected),
// each as a multiple of real time ("x_realtime": seconds of audio per
// second of work), beside plain LAME and plain mpg123 measured the same way.
#include <benchmark/benchmark.h>
#include <lame.h>
#include <mpg123.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "AudioToolbox/AudioSniffer.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 10;

// A voice-like test signal: a tone with a slow vibrato and some harmonics.
const std::vector<int16_t>& voice() {
    static const std::vector<int16_t> pcm = [] {
        std::vector<int16_t> out(size_t(kSeconds * kRate));
        double phase = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += (220 + 20 * std::sin(2 * std::numbers::pi * 5 * t)) / kRate;
            const double x = std::sin(2 * std::numbers::pi * phase) +
                             0.3 * std::sin(4 * std::numbers::pi * phase) +
                             0.1 * std::sin(6 * std::numbers::pi * phase);
            out[i] = int16_t(9000 * x);
        }
        return out;
    }();
    return pcm;
}

lame_global_flags* newEncoder() {
    lame_global_flags* gf = lame_init();
    lame_set_num_channels(gf, 1);
    lame_set_in_samplerate(gf, kRate);
    lame_set_out_samplerate(gf, kRate);
    lame_set_brate(gf, 64);
    lame_set_mode(gf, MONO);
    lame_set_quality(gf, 5);
    lame_init_params(gf);
    return gf;
}

// Encodes `chunk` frames at a time (the whole clip when 0).
std::vector<uint8_t> encode(size_t chunk) {
    const auto& pcm = voice();
    lame_global_flags* gf = newEncoder();
    std::vector<uint8_t> out(pcm.size() * 5 / 4 + 7200 + 16384);
    size_t used = 0;
    if (chunk == 0) chunk = pcm.size();
    for (size_t at = 0; at < pcm.size(); at += chunk) {
        const int n = int(std::min(chunk, pcm.size() - at));
        auto* p = const_cast<short*>(pcm.data() + at);
        used += size_t(lame_encode_buffer(gf, p, p, n, out.data() + used, int(out.size() - used)));
    }
    used += size_t(lame_encode_flush(gf, out.data() + used, int(out.size() - used)));
    lame_close(gf);
    out.resize(used);
    return out;
}

void setRealtime(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// LAME alone, fed as the recorder feeds it: not the recorder's own path.
void Mp3EncodeLameInHalfSecondChunks(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(encode(size_t(kRate / 2)));
    setRealtime(state);
}
BENCHMARK(Mp3EncodeLameInHalfSecondChunks)->Unit(benchmark::kMillisecond);

void Mp3EncodePlainLame(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(encode(0));
    setRealtime(state);
}
BENCHMARK(Mp3EncodePlainLame)->Unit(benchmark::kMillisecond);

void Mp3DecodePlayerPath(benchmark::State& state) {
    const auto mp3 = encode(0);
    for (auto _ : state) {
        auto decoded = platform::audio::decodeAudio(mp3.data(), mp3.size());
        if (decoded.status != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded.pcm.samples.data());
    }
    setRealtime(state);
}
BENCHMARK(Mp3DecodePlayerPath)->Unit(benchmark::kMillisecond);

// mpg123 alone: feed the bytes, decode frame by frame, keep nothing.
void Mp3DecodePlainMpg123(benchmark::State& state) {
    const auto mp3 = encode(0);
    for (auto _ : state) {
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0);
        mpg123_open_feed(mh);
        mpg123_feed(mh, mp3.data(), mp3.size());
        size_t total = 0;
        for (;;) {
            off_t num = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            const int rc = mpg123_decode_frame(mh, &num, &audio, &bytes);
            if (rc == MPG123_NEW_FORMAT) continue;
            if (rc != MPG123_OK) break;
            total += bytes;
        }
        mpg123_delete(mh);
        benchmark::DoNotOptimize(total);
    }
    setRealtime(state);
}
BENCHMARK(Mp3DecodePlainMpg123)->Unit(benchmark::kMillisecond);

}  // namespace
