// Audio from other people (voice clips, sounds): the content sniffer and
// each decoder's parse path (MP3, WAV, AMR) never crash, keep their limits,
// and whatever decodes is whole.
#include <cstdint>
#include <cstdlib>

#include "AudioToolbox/AmrDecoder.h"
#include "AudioToolbox/AudioSniffer.h"
#include "AudioToolbox/Mp3Decoder.h"
#include "AudioToolbox/WavCodec.h"

namespace {

using platform::audio::DecodedAudio;
using platform::audio::DecodeLimits;

void check(const DecodedAudio& d, const DecodeLimits& limits) {
    if (d.status != noErr) {
        if (!d.pcm.samples.empty()) std::abort();
        return;
    }
    const auto& pcm = d.pcm;
    if (pcm.channels <= 0 || pcm.sampleRate <= 0 || pcm.samples.empty()) std::abort();
    if (pcm.samples.size() % size_t(pcm.channels) != 0) std::abort();
    if (pcm.duration() > limits.maxSeconds + 0.1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Smaller than the app's limits, so that libFuzzer's memory cap measures
    // runaway allocations rather than long legal clips.
    DecodeLimits limits;
    limits.maxSeconds = 30;
    limits.maxInputBytes = 1u << 20;
    const auto sniffed = platform::audio::decodeAudio(bytes, size, limits);
    check(sniffed, limits);
    if (sniffed.container != platform::audio::sniffAudio(bytes, size)) std::abort();
    // Every decoder on every input, past the sniffer's gate.
    check(platform::audio::decodeMP3(bytes, size, limits), limits);
    check(platform::audio::decodeWAV(bytes, size, limits), limits);
    check(platform::audio::decodeAMR(bytes, size, limits), limits);
    return 0;
}
