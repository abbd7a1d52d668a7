/*
 * Keeps decoded sounds, their completions and a play log in one state per runtime, guarded by a
 * mutex. Creating a sound decodes the whole file up front and hands out the next id; playing
 * copies the entry out, writes its samples to the audio sink and sets a main-loop timer for the
 * completion. The timer looks the completion up only when it fires, so one added after the play
 * still runs and one removed before then does not. Sink writes and completion procs run with the
 * lock released.
 */
#include "AudioToolbox/SystemSound.h"

#include <map>
#include <memory>
#include <mutex>

#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/AudioSniffer.h"
#include "Core/Clock.h"
#include "Core/Runtime.h"
#include "Foundation/NSData.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace {

using platform::testing::SoundLogEntry;

// The phone's vibration lasts about this long; its completion follows it.
constexpr double kVibrationSeconds = 0.4;
// New ids count up from here, above kSystemSoundID_Vibrate (4095), so the first sounds do not take
// the vibration's id.
constexpr SystemSoundID kFirstSoundID = 4097;

struct Completion {
    AudioServicesSystemSoundCompletionProc proc = nullptr;
    void* clientData = nullptr;
};

// The samples are shared and const: the copy that play() takes costs no sample data and stays
// valid if the sound is disposed of meanwhile.
struct Sound {
    std::string path;
    std::shared_ptr<const platform::audio::PcmBuffer> pcm;
};

struct SoundState {
    std::mutex mutex;
    std::map<SystemSoundID, Sound> sounds;
    std::map<SystemSoundID, Completion> completions;
    SystemSoundID nextID = kFirstSoundID;
    std::vector<SoundLogEntry> log;
    int vibrations = 0;
};

SoundState& state() {
    return platform::Runtime::current().slot<SoundState>();
}

double nowSeconds() {
    return double(platform::clock().monotonicNs()) / 1e9;
}

// Calls the completion registered when the sound ends, if it is still
// registered then.
void scheduleCompletion(SystemSoundID id, double seconds) {
    // The clock counts nanoseconds: 0.4 s is due 400,000,000 ns from now.
    const int64_t due = platform::clock().monotonicNs() + int64_t(seconds * 1e9);
    platform::detail::MainLoop::instance().addTimer(due, [id] {
        Completion c;
        {
            auto& s = state();
            std::lock_guard lock(s.mutex);
            auto it = s.completions.find(id);
            if (it == s.completions.end()) return;
            // Copied out so that the proc runs after the lock is released. A proc that disposes of
            // its sound or plays again takes this same mutex and would deadlock otherwise.
            c = it->second;
        }
        if (c.proc) c.proc(id, c.clientData);
    });
}

void play(SystemSoundID id, bool alert) {
    auto& s = state();
    // A vibration has no entry in the sounds and no samples: it is counted rather than logged, and
    // the alert flag makes no difference to it.
    if (id == kSystemSoundID_Vibrate) {
        {
            std::lock_guard lock(s.mutex);
            ++s.vibrations;
        }
        scheduleCompletion(id, kVibrationSeconds);
        return;
    }
    Sound sound;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.sounds.find(id);
        // An id that was never created or is disposed of leaves no log entry and gets no
        // completion.
        if (it == s.sounds.end()) return;
        sound = it->second;
        s.log.push_back({id, sound.path, nowSeconds(), alert});
    }
    // Without a stream the samples are skipped, yet the play stays logged and the completion still
    // comes after the sound's duration.
    if (auto stream =
            platform::audio::audioSink()->open(sound.pcm->sampleRate, sound.pcm->channels))
        stream->write(sound.pcm->samples.data(), sound.pcm->frames());
    scheduleCompletion(id, sound.pcm->duration());
}

}  // namespace

OSStatus AudioServicesCreateSystemSoundID(const NSURL& url, SystemSoundID* outSystemSoundID) {
    if (!outSystemSoundID) return kAudio_ParamError;
    const std::string path = url.path();
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return kAudioServicesUnsupportedPropertyError;
    auto decoded = platform::audio::decodeAudio(data->bytes(), data->length());
    if (decoded.status != noErr) return kAudioServicesUnsupportedPropertyError;
    auto& s = state();
    // Taken only after reading and decoding, so a long file does not hold up other calls.
    std::lock_guard lock(s.mutex);
    const SystemSoundID id = s.nextID++;
    s.sounds[id] = {path,
                    std::make_shared<const platform::audio::PcmBuffer>(std::move(decoded.pcm))};
    *outSystemSoundID = id;
    return noErr;
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID inSystemSoundID) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // With the completion gone, a timer still pending for this sound finds nothing and calls
    // nothing.
    s.completions.erase(inSystemSoundID);
    return s.sounds.erase(inSystemSoundID) ? noErr : kAudio_ParamError;
}

void AudioServicesPlaySystemSound(SystemSoundID inSystemSoundID) {
    play(inSystemSoundID, false);
}

void AudioServicesPlayAlertSound(SystemSoundID inSystemSoundID) {
    play(inSystemSoundID, true);
}

OSStatus AudioServicesAddSystemSoundCompletion(SystemSoundID inSystemSoundID, NSRunLoop*,
                                               const char*,
                                               AudioServicesSystemSoundCompletionProc proc,
                                               void* clientData) {
    if (!proc) return kAudio_ParamError;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (inSystemSoundID != kSystemSoundID_Vibrate && !s.sounds.count(inSystemSoundID))
        return kAudioServicesUnsupportedPropertyError;
    // A second registration for the same id replaces the first.
    s.completions[inSystemSoundID] = {proc, clientData};
    return noErr;
}

void AudioServicesRemoveSystemSoundCompletion(SystemSoundID inSystemSoundID) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.completions.erase(inSystemSoundID);
}

namespace platform::testing {

std::vector<SoundLogEntry> SoundLog::entries() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.log;
}

int SoundLog::vibrations() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.vibrations;
}

// Resets only what tests read; sounds, completions and the next id stay as they are.
void SoundLog::clear() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.log.clear();
    s.vibrations = 0;
}

}  // namespace platform::testing
