/*
 * Picks the audio container from the leading bytes and hands the whole input to the matching
 * decoder. The size and the caller's limits go along, and failures come back in the status of the
 * result.
 */
#include "AudioToolbox/AudioSniffer.h"

#include <cstring>

#include "AudioToolbox/AmrDecoder.h"
#include "AudioToolbox/Mp3Decoder.h"
#include "AudioToolbox/WavCodec.h"

namespace platform::audio {

AudioContainer sniffAudio(const uint8_t* bytes, size_t size) {
    // Null input ends as Unknown, which decodeAudio() reports as an unsupported type.
    if (!bytes) return AudioContainer::Unknown;
    // An ID3 tag stands before the first MPEG frame, so the frame check alone would miss such a
    // file.
    if (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) return AudioContainer::MP3;
    if (size >= 4 && parseMpegFrameHeader(bytes, size)) return AudioContainer::MP3;
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0)
        return AudioContainer::WAVE;
    if (size >= kAmrMagicSize && std::memcmp(bytes, kAmrMagic, kAmrMagicSize) == 0)
        return AudioContainer::AMR;
    if (size >= 6 && std::memcmp(bytes, "caff", 4) == 0 && bytes[4] == 0 && bytes[5] == 1)
        return AudioContainer::CAF;
    return AudioContainer::Unknown;
}

DecodedAudio decodeAudio(const uint8_t* bytes, size_t size, const DecodeLimits& limits) {
    DecodedAudio out;
    out.container = sniffAudio(bytes, size);
    // Tested before the size limit, so oversized unknown content is reported as an unsupported
    // type and not as an invalid file.
    if (out.container == AudioContainer::Unknown || out.container == AudioContainer::CAF) {
        out.status = kAudioFileUnsupportedFileTypeError;
        return out;
    }
    if (size > limits.maxInputBytes) {
        out.status = kAudioFileInvalidFileError;
        return out;
    }
    switch (out.container) {
        case AudioContainer::MP3:
            return decodeMP3(bytes, size, limits);
        case AudioContainer::WAVE:
            return decodeWAV(bytes, size, limits);
        case AudioContainer::AMR:
            return decodeAMR(bytes, size, limits);
        case AudioContainer::Unknown:
        case AudioContainer::CAF:
            break;
    }
    return out;
}

}  // namespace platform::audio
