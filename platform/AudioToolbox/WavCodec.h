#pragma once
// Our small WAV reader and writer: PCM (8, 16, 24, 32 bit), 32-bit float
// and the extensible variant of both are read; 16-bit PCM is written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AudioToolbox/DecodedAudio.h"

namespace platform::audio {

inline constexpr size_t kWavHeaderSize = 44;

DecodedAudio decodeWAV(const uint8_t* bytes, size_t size, const DecodeLimits& limits);

// The 44-byte canonical header of a 16-bit PCM file holding `dataBytes`.
std::vector<uint8_t> wavHeader(int sampleRate, int channels, uint32_t dataBytes);

// A whole 16-bit PCM file.
std::vector<uint8_t> encodeWAV(const PcmBuffer& pcm);

}  // namespace platform::audio
