#pragma once
// Recognises audio by its content, never by a file name or a type hint:
// voice clips recorded here are named and flagged as WAVE but hold MP3.
#include <cstddef>
#include <cstdint>

#include "AudioToolbox/DecodedAudio.h"

namespace platform::audio {

// ID3 or an MPEG audio frame sync → MP3; "RIFF....WAVE" → WAVE;
// "#!AMR\n" → AMR; "caff" version 1 → CAF; anything else → Unknown.
AudioContainer sniffAudio(const uint8_t* bytes, size_t size);

// Sniffs, then decodes with the matching decoder. Unknown content, and CAF
// (read only as a stream, see AudioFileStream.h), give
// kAudioFileUnsupportedFileTypeError.
DecodedAudio decodeAudio(const uint8_t* bytes, size_t size, const DecodeLimits& limits = {});

}  // namespace platform::audio
