#pragma once
// AVAudioSession: the app's audio category, activation and output route.
// There is no audio hardware behind it: the route follows the category and
// the override the way the phone's does (a play-and-record session talks
// through the receiver unless told to use the speaker), input exists when a
// capture source is installed, and interruptions and route changes arrive
// only through the test hooks below, posted from whatever thread calls them
// as the phone posts them from its own.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSError.h"

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient =
    "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord =
    "AVAudioSessionCategoryPlayAndRecord";

using AVAudioSessionCategoryOptions = unsigned;
inline constexpr AVAudioSessionCategoryOptions AVAudioSessionCategoryOptionMixWithOthers = 1;
inline constexpr AVAudioSessionCategoryOptions AVAudioSessionCategoryOptionDuckOthers = 2;
inline constexpr AVAudioSessionCategoryOptions AVAudioSessionCategoryOptionAllowBluetooth = 4;
inline constexpr AVAudioSessionCategoryOptions AVAudioSessionCategoryOptionDefaultToSpeaker = 8;

using AVAudioSessionSetActiveOptions = unsigned;
inline constexpr AVAudioSessionSetActiveOptions
    AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation = 1;

using AVAudioSessionPortOverride = unsigned;
inline constexpr AVAudioSessionPortOverride AVAudioSessionPortOverrideNone = 0;
inline constexpr AVAudioSessionPortOverride AVAudioSessionPortOverrideSpeaker =
    0x73706b72;  // 'spkr'

inline constexpr const char* AVAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* AVAudioSessionPortBuiltInReceiver = "Receiver";
inline constexpr const char* AVAudioSessionPortBuiltInMic = "MicrophoneBuiltIn";

using AVAudioSessionRecordPermission = unsigned;
inline constexpr AVAudioSessionRecordPermission AVAudioSessionRecordPermissionUndetermined =
    0x756e6474;  // 'undt'
inline constexpr AVAudioSessionRecordPermission AVAudioSessionRecordPermissionDenied =
    0x64656e79;  // 'deny'
inline constexpr AVAudioSessionRecordPermission AVAudioSessionRecordPermissionGranted =
    0x67726e74;  // 'grnt'

inline constexpr const char* AVAudioSessionInterruptionNotification =
    "AVAudioSessionInterruptionNotification";
inline constexpr const char* AVAudioSessionInterruptionTypeKey =
    "AVAudioSessionInterruptionTypeKey";
inline constexpr const char* AVAudioSessionInterruptionOptionKey =
    "AVAudioSessionInterruptionOptionKey";
inline constexpr unsigned AVAudioSessionInterruptionTypeEnded = 0;
inline constexpr unsigned AVAudioSessionInterruptionTypeBegan = 1;
inline constexpr unsigned AVAudioSessionInterruptionOptionShouldResume = 1;

inline constexpr const char* AVAudioSessionRouteChangeNotification =
    "AVAudioSessionRouteChangeNotification";
inline constexpr const char* AVAudioSessionRouteChangeReasonKey =
    "AVAudioSessionRouteChangeReasonKey";
inline constexpr unsigned AVAudioSessionRouteChangeReasonNewDeviceAvailable = 1;
inline constexpr unsigned AVAudioSessionRouteChangeReasonOldDeviceUnavailable = 2;

// Error codes of the session ('!cat' incompatible category, '!pri' cannot
// interrupt others), in NSOSStatusErrorDomain.
inline constexpr int64_t AVAudioSessionErrorCodeIncompatibleCategory = 0x21636174;
inline constexpr int64_t AVAudioSessionErrorCodeCannotInterruptOthers = 0x21707269;
inline constexpr int64_t AVAudioSessionErrorCodeBadParam = -50;

struct AVAudioSessionPortDescription {
    std::string portType;
    std::string portName;
};

struct AVAudioSessionRouteDescription {
    std::vector<AVAudioSessionPortDescription> inputs;
    std::vector<AVAudioSessionPortDescription> outputs;
};

class AVAudioSession : public NSObject {
    PF_CLASS(AVAudioSession, NSObject)

  public:
    AVAudioSession() = default;
    static Ref<AVAudioSession> sharedInstance();

    std::string category() const;
    AVAudioSessionCategoryOptions categoryOptions() const;
    bool setCategory(const std::string& category, NSError* error = nullptr);
    bool setCategory(const std::string& category, AVAudioSessionCategoryOptions options,
                     NSError* error = nullptr);

    bool setActive(bool active, NSError* error = nullptr);
    bool setActive(bool active, AVAudioSessionSetActiveOptions options, NSError* error = nullptr);

    AVAudioSessionRouteDescription currentRoute() const;
    bool overrideOutputAudioPort(AVAudioSessionPortOverride portOverride, NSError* error = nullptr);

    float outputVolume() const;
    bool isInputAvailable() const;
    AVAudioSessionRecordPermission recordPermission() const;
    // Answers on the main queue.
    void requestRecordPermission(std::function<void(bool granted)> response);

  private:
    friend struct AudioSessionAccess;
    mutable std::mutex mutex_;
    std::string category_ = AVAudioSessionCategorySoloAmbient;
    AVAudioSessionCategoryOptions options_ = 0;
    AVAudioSessionPortOverride override_ = AVAudioSessionPortOverrideNone;
    bool active_ = false;
    float outputVolume_ = 0.5f;
    AVAudioSessionRecordPermission permission_ = AVAudioSessionRecordPermissionGranted;
    std::optional<int64_t> failNextCategory_;
    std::optional<int64_t> failNextActive_;
};

namespace platform::testing {

// The next setCategory / setActive call fails with `code` and changes nothing.
void failNextSetCategory(int64_t code = AVAudioSessionErrorCodeIncompatibleCategory);
void failNextSetActive(int64_t code = AVAudioSessionErrorCodeCannotInterruptOthers);
// Posts the interruption notification from the calling thread. A began
// interruption deactivates the session, as the phone does.
void postInterruption(bool began, bool shouldResume = false);
void postRouteChange(unsigned reason);
// The hardware volume (0…1) the session reports.
void setOutputVolume(float volume);
void setRecordPermission(AVAudioSessionRecordPermission permission);
bool isAudioSessionActive();

}  // namespace platform::testing
