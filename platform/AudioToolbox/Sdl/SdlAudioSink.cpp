#include "AudioToolbox/Sdl/SdlAudioSink.h"

#include <SDL.h>

#include <mutex>
#include <vector>

namespace platform::audio {
namespace {

class SdlAudioSink;

class SdlStream final : public AudioSinkStream {
  public:
    SdlStream(std::shared_ptr<SdlAudioSink> sink, SDL_AudioDeviceID device, int channels)
        : sink_(std::move(sink)), device_(device), channels_(channels) {}
    ~SdlStream() override;
    void write(const int16_t* samples, size_t frames) override {
        if (frames == 0) return;
        SDL_QueueAudio(device_, samples, Uint32(frames * size_t(channels_) * sizeof(int16_t)));
    }

  private:
    std::shared_ptr<SdlAudioSink> sink_;
    SDL_AudioDeviceID device_;
    int channels_;
};

class SdlAudioSink final : public AudioSink, public std::enable_shared_from_this<SdlAudioSink> {
  public:
    ~SdlAudioSink() override {
        std::lock_guard lock(mutex_);
        for (SDL_AudioDeviceID d : draining_) SDL_CloseAudioDevice(d);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // The window may have ended its video subsystem first: the library
        // ends with whichever goes last.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    std::unique_ptr<AudioSinkStream> open(int sampleRate, int channels) override {
        closeDrained();
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(channels);
        want.samples = 2048;
        SDL_AudioSpec have{};
        SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0 && closeAllDraining()) {
            // Drivers that open one device at a time: the new sound takes
            // over from the tail of the old one.
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (device == 0) return nullptr;
        SDL_PauseAudioDevice(device, 0);
        return std::make_unique<SdlStream>(shared_from_this(), device, channels);
    }

    // The stream is over; what it queued still plays.
    void drain(SDL_AudioDeviceID device) {
        std::lock_guard lock(mutex_);
        draining_.push_back(device);
    }

  private:
    // True when there was a device to close.
    bool closeAllDraining() {
        std::lock_guard lock(mutex_);
        for (SDL_AudioDeviceID d : draining_) SDL_CloseAudioDevice(d);
        const bool any = !draining_.empty();
        draining_.clear();
        return any;
    }

    void closeDrained() {
        std::lock_guard lock(mutex_);
        std::erase_if(draining_, [](SDL_AudioDeviceID d) {
            if (SDL_GetQueuedAudioSize(d) > 0) return false;
            SDL_CloseAudioDevice(d);
            return true;
        });
    }

    std::mutex mutex_;
    std::vector<SDL_AudioDeviceID> draining_;
};

SdlStream::~SdlStream() {
    sink_->drain(device_);
}

}  // namespace

std::shared_ptr<AudioSink> makeSdlAudioSink(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    if (!SDL_GetCurrentAudioDriver()) {
        if (error) *error = "no audio driver";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_shared<SdlAudioSink>();
}

namespace {

// Opens the device on the first sound: SDL's audio thread polls the sound
// devices while the subsystem is up, which an app that never plays a sound
// should not pay for.
class DeferredSdlAudioSink final : public AudioSink {
  public:
    explicit DeferredSdlAudioSink(std::function<void(const std::string&)> onUnavailable)
        : onUnavailable_(std::move(onUnavailable)) {}

    std::unique_ptr<AudioSinkStream> open(int sampleRate, int channels) override {
        std::shared_ptr<AudioSink> target;
        {
            std::lock_guard guard(mutex_);
            if (!tried_) {
                tried_ = true;
                std::string why;
                real_ = makeSdlAudioSink(&why);
                if (!real_) {
                    real_ = std::make_shared<NullSink>();
                    if (onUnavailable_) onUnavailable_(why);
                }
            }
            target = real_;
        }
        return target->open(sampleRate, channels);
    }

  private:
    std::mutex mutex_;
    bool tried_ = false;
    std::shared_ptr<AudioSink> real_;
    std::function<void(const std::string&)> onUnavailable_;
};

}  // namespace

std::shared_ptr<AudioSink> makeDeferredSdlAudioSink(
    std::function<void(const std::string&)> onUnavailable) {
    return std::make_shared<DeferredSdlAudioSink>(std::move(onUnavailable));
}

}  // namespace platform::audio
