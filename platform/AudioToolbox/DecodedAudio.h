#pragma once
// What the decoders of outside audio (chat voice clips, sounds) produce:
// interleaved signed 16-bit PCM with its rate and channel count, and the
// limits every decoder keeps, since the bytes come from other people.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AudioToolbox/CoreAudioTypes.h"

namespace platform::audio {

enum class AudioContainer { Unknown, MP3, WAVE, AMR, CAF };

struct DecodeLimits {
    // Larger inputs are refused before any parsing.
    size_t maxInputBytes = 64u << 20;
    // Longer audio is refused while decoding (a voice clip lasts a minute;
    // ten minutes leave room for any sound or clip the app handles).
    double maxSeconds = 600;
};

struct PcmBuffer {
    std::vector<int16_t> samples;  // interleaved
    int sampleRate = 0;
    int channels = 0;

    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double duration() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};

struct DecodedAudio {
    // noErr, or why nothing playable came out: kAudioFileUnsupportedFileTypeError
    // ('typ?') for content no decoder knows, kAudioFileInvalidFileError
    // ('dta?') for known content that is broken, empty or over the limits.
    OSStatus status = noErr;
    AudioContainer container = AudioContainer::Unknown;
    PcmBuffer pcm;
    // The data ended inside a frame or chunk: `pcm` holds what came before
    // the break, and a player reports a decode error when it gets there.
    bool truncated = false;
};

}  // namespace platform::audio
