#pragma once
// What AppConfig needs of the device's audio: the voice subsystem supplies
// the real implementation; until one is installed nothing sounds.
#include <string>

class AppAudio {
  public:
    virtual ~AppAudio() = default;
    // Plays the sound file at `path` once as a short system sound.
    virtual void playSystemSound(const std::string& path) = 0;
    // Vibrates the device once.
    virtual void vibrate() = 0;
    // Sets the shared audio session's category to playback; false on error.
    [[nodiscard]] virtual bool setCategoryPlayback() = 0;
    // The current output volume, 0 to 1.
    virtual float outputVolume() const = 0;
    // Whether an input (microphone) is available.
    virtual bool inputAvailable() const = 0;
};
