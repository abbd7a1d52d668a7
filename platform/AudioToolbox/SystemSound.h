#pragma once
// System Sound Services: short sounds (the new-message sound) and the
// vibration. A sound is decoded when it is created; playing it sends its
// samples to the audio sink and, when a completion is registered, calls it
// on the main run loop once the sound's duration has passed on the clock.
// Every play and vibration is recorded in platform::testing::SoundLog.
#include <cstdint>
#include <string>
#include <vector>

#include "AudioToolbox/CoreAudioTypes.h"
#include "Foundation/NSURL.h"

class NSRunLoop;

using SystemSoundID = UInt32;
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

using AudioServicesSystemSoundCompletionProc = void (*)(SystemSoundID ssID, void* clientData);

// kAudioServicesUnsupportedPropertyError when the file cannot be read or
// holds nothing the decoders know.
OSStatus AudioServicesCreateSystemSoundID(const NSURL& url, SystemSoundID* outSystemSoundID);
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID inSystemSoundID);
void AudioServicesPlaySystemSound(SystemSoundID inSystemSoundID);
void AudioServicesPlayAlertSound(SystemSoundID inSystemSoundID);
// `runLoop` nullptr means the main run loop, the only one completions run on
// here; `mode` is accepted and ignored. One completion per sound.
OSStatus AudioServicesAddSystemSoundCompletion(SystemSoundID inSystemSoundID, NSRunLoop* runLoop,
                                               const char* runLoopMode,
                                               AudioServicesSystemSoundCompletionProc proc,
                                               void* clientData);
void AudioServicesRemoveSystemSoundCompletion(SystemSoundID inSystemSoundID);

namespace platform::testing {

struct SoundLogEntry {
    SystemSoundID soundID = 0;
    std::string file;    // the sound's path
    double time = 0;     // monotonic clock seconds at play
    bool alert = false;  // played as an alert sound
};

// What System Sound Services played in this runtime.
class SoundLog {
  public:
    static std::vector<SoundLogEntry> entries();
    static int vibrations();
    static void clear();
};

}  // namespace platform::testing
