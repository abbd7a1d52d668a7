#include "AudioToolbox/AmrDecoder.h"

#include <opencore-amrnb/interf_dec.h>

#include <memory>

namespace platform::audio {
namespace {

// Payload bytes by frame type: the eight speech modes, comfort noise, then
// unused types 9–14 and "no data" (15).
constexpr size_t kPayloadBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

struct DecoderDeleter {
    void operator()(void* state) const { Decoder_Interface_exit(state); }
};

}  // namespace

size_t amrFrameBytes(uint8_t header) {
    const int type = (header >> 3) & 0x0F;
    if (type == 15) return 1;
    if (type >= 9) return 0;
    return 1 + kPayloadBytes[type];
}

DecodedAudio decodeAMR(const uint8_t* bytes, size_t size, const DecodeLimits& limits) {
    DecodedAudio out;
    out.container = AudioContainer::AMR;
    out.status = kAudioFileInvalidFileError;
    if (!bytes || size < kAmrMagicSize || size > limits.maxInputBytes) return out;
    std::unique_ptr<void, DecoderDeleter> state(Decoder_Interface_init());
    if (!state) return out;

    auto& pcm = out.pcm;
    pcm.sampleRate = kAmrSampleRate;
    pcm.channels = 1;
    const size_t maxFrames = size_t(limits.maxSeconds * kAmrSampleRate / kAmrFrameSamples);
    size_t pos = kAmrMagicSize;
    size_t frames = 0;
    bool broken = false;
    while (pos < size) {
        const size_t frameBytes = amrFrameBytes(bytes[pos]);
        if (frameBytes == 0 || frameBytes > size - pos) {
            broken = true;
            break;
        }
        if (++frames > maxFrames) {
            out.pcm = {};
            return out;
        }
        // The decoder reads a whole frame of the largest mode whatever the
        // header says; hand it a padded copy so it never reads past our data.
        unsigned char frame[32] = {};
        for (size_t i = 0; i < frameBytes; ++i) frame[i] = bytes[pos + i];
        const size_t at = pcm.samples.size();
        pcm.samples.resize(at + kAmrFrameSamples);
        Decoder_Interface_Decode(state.get(), frame, pcm.samples.data() + at, 0);
        pos += frameBytes;
    }
    if (pcm.samples.empty()) {
        out.pcm = {};
        return out;
    }
    out.status = noErr;
    out.truncated = broken;
    return out;
}

}  // namespace platform::audio
