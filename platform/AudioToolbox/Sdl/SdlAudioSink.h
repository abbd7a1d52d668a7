#pragma once
// Audio output to the machine's sound device through SDL2, for a person
// running the app with speakers. Each stream opens its own device at the
// stream's rate and channel count and queues what is written; a stream that
// ends leaves its device playing out what is queued, and the sink closes it
// once drained. Headless machines and CI keep the null sink.
#include <functional>
#include <memory>
#include <string>

#include "AudioToolbox/AudioSink.h"

namespace platform::audio {

// A sink on the default output device, or nullptr (with the reason in
// `error`) when SDL has no audio driver or device here.
std::shared_ptr<AudioSink> makeSdlAudioSink(std::string* error = nullptr);

// A sink that brings up SDL's audio on the first stream opened, and drops
// the samples (after calling `onUnavailable` once, with the reason) when
// there is no device then.
std::shared_ptr<AudioSink> makeDeferredSdlAudioSink(
    std::function<void(const std::string&)> onUnavailable = nullptr);

}  // namespace platform::audio
