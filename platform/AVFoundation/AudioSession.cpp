/*
 * Keeps one audio session for each runtime and works out its route from stored settings instead of
 * hardware. The setters check their input and change the fields under the session's own mutex,
 * while the getters read them under the same mutex. The route is computed on demand from the
 * category, the options, the override and the installed capture source, so nothing has to be kept
 * in step. The test hooks at the end go through a friend struct to arm failures or write state
 * directly, and the notification hooks post with no session lock held.
 */
#include "AVFoundation/AudioSession.h"

#include <algorithm>

#include "AudioToolbox/PcmSource.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSNotificationCenter.h"

namespace {

struct SessionState {
    // Guards only the creation of `session`; the session's fields have their own mutex.
    std::mutex mutex;
    Ref<AVAudioSession> session;
};

bool knownCategory(const std::string& c) {
    for (const char* k : {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                          AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
                          AVAudioSessionCategoryPlayAndRecord})
        if (c == k) return true;
    return false;
}

NSError sessionError(int64_t code) {
    return NSError::make(NSOSStatusErrorDomain, code);
}

}  // namespace

// The test hooks reach the session's state through this.
struct AudioSessionAccess {
    static void failNextCategory(int64_t code) {
        auto s = AVAudioSession::sharedInstance();
        // sharedInstance has released the slot's mutex by now, so the two locks are never held
        // together here.
        std::lock_guard lock(s->mutex_);
        // Stays armed until a setCategory call uses it up; arming again first replaces the code.
        s->failNextCategory_ = code;
    }
    static void failNextActive(int64_t code) {
        auto s = AVAudioSession::sharedInstance();
        std::lock_guard lock(s->mutex_);
        s->failNextActive_ = code;
    }
    static void setActiveFlag(bool active) {
        auto s = AVAudioSession::sharedInstance();
        std::lock_guard lock(s->mutex_);
        // Writes the flag without going through setActive, so a failure armed for setActive stays
        // armed.
        s->active_ = active;
    }
    static bool activeFlag() {
        auto s = AVAudioSession::sharedInstance();
        std::lock_guard lock(s->mutex_);
        return s->active_;
    }
    static void setOutputVolume(float volume) {
        auto s = AVAudioSession::sharedInstance();
        std::lock_guard lock(s->mutex_);
        // Out-of-range volumes are pulled to the nearest end: 1.4 is stored as 1 and -0.2 as 0.
        s->outputVolume_ = std::clamp(volume, 0.0f, 1.0f);
    }
    static void setPermission(AVAudioSessionRecordPermission permission) {
        auto s = AVAudioSession::sharedInstance();
        std::lock_guard lock(s->mutex_);
        s->permission_ = permission;
    }
};

Ref<AVAudioSession> AVAudioSession::sharedInstance() {
    auto& s = platform::Runtime::current().slot<SessionState>();
    std::lock_guard lock(s.mutex);
    // Created on first use under the lock, so two threads asking at once get the same object.
    if (!s.session) s.session = alloc<AVAudioSession>();
    return s.session;
}

std::string AVAudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

AVAudioSessionCategoryOptions AVAudioSession::categoryOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

bool AVAudioSession::setCategory(const std::string& category, NSError* error) {
    // Takes no lock here, because the overload locks the same non-recursive mutex. Passing 0 also
    // clears options set earlier.
    return setCategory(category, 0, error);
}

bool AVAudioSession::setCategory(const std::string& category, AVAudioSessionCategoryOptions options,
                                 NSError* error) {
    std::lock_guard lock(mutex_);
    // An armed failure comes before the argument checks, so even a call with an unknown category
    // uses it up.
    if (failNextCategory_) {
        setError(error, sessionError(*failNextCategory_));
        failNextCategory_.reset();
        return false;
    }
    // Speaker by default only makes sense for a session that records.
    const bool badOption = (options & AVAudioSessionCategoryOptionDefaultToSpeaker) &&
                           category != AVAudioSessionCategoryPlayAndRecord;
    // Both checks run before any field is written, so a refused call leaves category, options and
    // override as they were. Playback with option 8 fails with -50, while play-and-record with 9
    // (1 | 8) passes.
    if (!knownCategory(category) || badOption) {
        setError(error, sessionError(AVAudioSessionErrorCodeBadParam));
        return false;
    }
    // Happens even if the category is the same as before, so a speaker override must be set again
    // after a successful call.
    category_ = category;
    options_ = options;
    // A new category starts from its own route.
    override_ = AVAudioSessionPortOverrideNone;
    return true;
}

bool AVAudioSession::setActive(bool active, NSError* error) {
    return setActive(active, 0, error);
}

bool AVAudioSession::setActive(bool active, AVAudioSessionSetActiveOptions, NSError* error) {
    std::lock_guard lock(mutex_);
    if (failNextActive_) {
        setError(error, sessionError(*failNextActive_));
        failNextActive_.reset();
        return false;
    }
    // Setting the value it already has also succeeds. The flag plays no part in currentRoute.
    active_ = active;
    return true;
}

AVAudioSessionRouteDescription AVAudioSession::currentRoute() const {
    std::lock_guard lock(mutex_);
    AVAudioSessionRouteDescription route;
    const bool records = category_ == AVAudioSessionCategoryPlayAndRecord ||
                         category_ == AVAudioSessionCategoryRecord;
    // The speaker option outranks an override of none: with option 8 set, clearing the override
    // does not bring the receiver back.
    const bool receiver = category_ == AVAudioSessionCategoryPlayAndRecord &&
                          override_ != AVAudioSessionPortOverrideSpeaker &&
                          !(options_ & AVAudioSessionCategoryOptionDefaultToSpeaker);
    // Play-and-record gets the receiver or the speaker, record alone gets no output at all, and
    // other categories get the speaker whatever the override says.
    if (receiver)
        route.outputs.push_back({AVAudioSessionPortBuiltInReceiver, "Receiver"});
    else if (category_ != AVAudioSessionCategoryRecord)
        route.outputs.push_back({AVAudioSessionPortBuiltInSpeaker, "Speaker"});
    // The microphone needs both a recording category and an installed source. The source is looked
    // up with the session locked, so that lookup must not call back into this session.
    if (records && platform::audio::captureSource())
        route.inputs.push_back({AVAudioSessionPortBuiltInMic, "iPhone Microphone"});
    return route;
}

bool AVAudioSession::overrideOutputAudioPort(AVAudioSessionPortOverride portOverride,
                                             NSError* error) {
    std::lock_guard lock(mutex_);
    if (portOverride != AVAudioSessionPortOverrideNone &&
        portOverride != AVAudioSessionPortOverrideSpeaker) {
        setError(error, sessionError(AVAudioSessionErrorCodeBadParam));
        return false;
    }
    // Accepted under any category, but it changes the route only for play-and-record, and the next
    // successful setCategory resets it.
    override_ = portOverride;
    return true;
}

float AVAudioSession::outputVolume() const {
    std::lock_guard lock(mutex_);
    return outputVolume_;
}

bool AVAudioSession::isInputAvailable() const {
    // Reads no session field, so it needs no lock. It ignores the category, so it can be true
    // while currentRoute lists no input.
    return platform::audio::captureSource() != nullptr;
}

AVAudioSessionRecordPermission AVAudioSession::recordPermission() const {
    std::lock_guard lock(mutex_);
    return permission_;
}

void AVAudioSession::requestRecordPermission(std::function<void(bool)> response) {
    // Calling an empty std::function would throw on the main queue.
    if (!response) return;
    // The answer is fixed here, before the block is queued, so a later permission change does not
    // alter it. An undetermined permission answers false and stays undetermined.
    const bool granted = recordPermission() == AVAudioSessionRecordPermissionGranted;
    dispatch_async(dispatch_get_main_queue(),
                   [response = std::move(response), granted] { response(granted); });
}

namespace platform::testing {

void failNextSetCategory(int64_t code) {
    AudioSessionAccess::failNextCategory(code);
}

void failNextSetActive(int64_t code) {
    AudioSessionAccess::failNextActive(code);
}

void postInterruption(bool began, bool shouldResume) {
    auto session = AVAudioSession::sharedInstance();
    // Cleared before posting, so observers of a began interruption find the session inactive. An
    // ended one does not set it again; that takes a setActive call.
    if (began) AudioSessionAccess::setActiveFlag(false);
    JsonValue info = JsonValue::object();
    info[AVAudioSessionInterruptionTypeKey] =
        began ? AVAudioSessionInterruptionTypeBegan : AVAudioSessionInterruptionTypeEnded;
    // Only an ended interruption carries options: (false, true) posts type 0 with option 1, while
    // a began one posts type 1 without the key, whatever `shouldResume` is.
    if (!began)
        info[AVAudioSessionInterruptionOptionKey] =
            shouldResume ? AVAudioSessionInterruptionOptionShouldResume : 0u;
    // No session lock is held here, so an observer can call back into the session.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        AVAudioSessionInterruptionNotification, Ref<NSObject>(session), std::move(info));
}

// Only announces a change: currentRoute gives the same result before and after, and the reason is
// passed on unchecked.
void postRouteChange(unsigned reason) {
    auto session = AVAudioSession::sharedInstance();
    JsonValue info = JsonValue::object();
    info[AVAudioSessionRouteChangeReasonKey] = reason;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        AVAudioSessionRouteChangeNotification, Ref<NSObject>(session), std::move(info));
}

void setOutputVolume(float volume) {
    AudioSessionAccess::setOutputVolume(volume);
}

void setRecordPermission(AVAudioSessionRecordPermission permission) {
    AudioSessionAccess::setPermission(permission);
}

bool isAudioSessionActive() {
    return AudioSessionAccess::activeFlag();
}

}  // namespace platform::testing
