#pragma once
// AMR-NB files ("#!AMR\n" then storage-format frames) through opencore-amr.
#include <cstddef>
#include <cstdint>

#include "AudioToolbox/DecodedAudio.h"

namespace platform::audio {

inline constexpr char kAmrMagic[] = "#!AMR\n";
inline constexpr size_t kAmrMagicSize = 6;
inline constexpr int kAmrSampleRate = 8000;
inline constexpr int kAmrFrameSamples = 160;  // 20 ms

// The size of the frame whose header byte is `header` (header included),
// or 0 for the frame types the format leaves unused.
size_t amrFrameBytes(uint8_t header);

DecodedAudio decodeAMR(const uint8_t* bytes, size_t size, const DecodeLimits& limits);

}  // namespace platform::audio
