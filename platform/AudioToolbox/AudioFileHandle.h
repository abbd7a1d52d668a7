#pragma once
// What an AudioFileID stands for: a CAF file being written, or audio read
// through the client's callbacks. Shared by the writer and the reader.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "AudioToolbox/CoreAudioTypes.h"

namespace platform::audio {
struct AudioFileReader;
}

struct OpaqueAudioFileID {
    std::FILE* file = nullptr;
    AudioStreamBasicDescription format;
    uint64_t dataBytes = 0;  // audio bytes, up to the furthest packet written
    // Set for a file opened for reading.
    std::shared_ptr<platform::audio::AudioFileReader> reader;
};
