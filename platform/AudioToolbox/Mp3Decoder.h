#pragma once
// MP3 through libmpg123, fed from memory.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "AudioToolbox/DecodedAudio.h"

namespace platform::audio {

struct MpegFrameHeader {
    int sampleRate = 0;
    int channels = 0;
    int samplesPerFrame = 0;
    size_t frameBytes = 0;  // header included
};

// The MPEG audio frame header at `bytes`, when the four bytes form a valid
// one (sync, a known version, layer, bit rate and sample rate). Free-format
// streams (bit rate index 0) are not recognised.
std::optional<MpegFrameHeader> parseMpegFrameHeader(const uint8_t* bytes, size_t size);

// The size of the ID3v2 tag at the start (footer included), or 0.
size_t id3v2TagSize(const uint8_t* bytes, size_t size);

DecodedAudio decodeMP3(const uint8_t* bytes, size_t size, const DecodeLimits& limits);

}  // namespace platform::audio
