#pragma once
// The streaming audio engine's controller: one event-loop thread that
// drives the current player through the pipeline (file provider, playback
// item, decoder, renderer), woken by user events (play, pause, stop, seek,
// player changed, provider event, finalize, interruption begin and end,
// route change). It also sets up the audio session and reacts to
// interruptions, route changes and the proximity sensor.
//
// The player's status and engine fields are written on the loop's thread,
// so observers of a player driven by the engine hear status changes there,
// not on the main thread.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Core/NSObject.h"
#include "Darwin/UserEventQueue.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioRender.h"

class QELAudioPlayer;
struct NSNotification;

inline constexpr uint64_t kQELAudioPlayerBufferTime = 200;
inline constexpr const char* kQELAudioPlayerErrorDomain =
    "com.Qelvaro.QELAudio.QELAudioPlayer.kQELAudioPlayerErrorDomain";
inline constexpr const char* kQELAudioPlayerVolumeKey =
    "com.Qelvaro.QELAudio.QELAudioPlayer.QELAudioPlayerVolume";

class QELAudioRunLoop : public NSObject {
    PF_CLASS(QELAudioRunLoop, NSObject)

  public:
    enum Event : int {
        kEventPlay = 0,
        kEventPause = 1,
        kEventStop = 2,
        kEventSeek = 3,
        kEventPlayerChanged = 4,
        kEventProviderEvent = 5,
        kEventFinalize = 6,
        kEventInterruptionBegin = 7,
        kEventInterruptionEnd = 8,
        kEventRouteChange = 9,
        kEventNone = 10,
    };
    static constexpr uint32_t kInterruptionResume = 0x6972736d;    // 'irsm'
    static constexpr uint32_t kInterruptionNoResume = 0x2172736d;  // '!rsm'

    // A loop of its own; the engine uses the shared one. Its thread starts
    // with `start` (called by sharedLoop), and the loop ends when released.
    QELAudioRunLoop();
    ~QELAudioRunLoop() override;
    void start();
    // Ends the thread (through the finalize event) and tears the renderer
    // down; release does the same. Safe to call twice.
    void shutdown();

    static Ref<QELAudioRunLoop> sharedLoop();

    void play();
    void pause();
    void stop();

    Ref<QELAudioPlayer> currentPlayer() const;
    void setCurrentPlayer(Ref<QELAudioPlayer> player);

    double currentTime() const;
    void setCurrentTime(double seconds);
    double volume() const;
    void setVolume(double volume);
    QELAudioAnalyzers analyzers() const;
    void setAnalyzers(QELAudioAnalyzers analyzers);
    uint64_t decoderBufferSize() const;

    void startProximityMonitering();
    void stopProximityMonitering();
    void handleSensorStateChange(const NSNotification& notification);
    void handleSessionRouteChange(const NSNotification& notification);
    void handleSessionInterruption(const NSNotification& notification);
    bool isUseOutputExceptBuiltInPort() const;

    const Ref<QELAudioRender>& renderer() const { return renderer_; }
    // The player the loop's thread drives: the current player once the loop
    // has handled the player-changed event. Events of one wake-up are taken
    // in ascending code order, so a play posted together with a new player
    // reaches the old one; callers (tests) wait for this before playing.
    Ref<QELAudioPlayer> drivenPlayer() const;
    void sendEvent(int event) { sendEvent(event, 0); }
    void sendEvent(int event, intptr_t userData);

  private:
    void setupAudioSession();
    void setupFileProviderEventBlock();
    void setupThread();
    int waitForEvent();
    int waitForEventWithTimeout(bool block);
    void eventLoop();
    bool handleEvent(int event, Ref<QELAudioPlayer>& player);
    void handlePlayer(const Ref<QELAudioPlayer>& player);
    void setError(const Ref<QELAudioPlayer>& player, int64_t code);
    void scheduleOnMain(int event);
    static void* threadMain(void* self);

    Ref<QELAudioRender> renderer_;
    mutable std::mutex playerMutex_;
    Ref<QELAudioPlayer> currentPlayer_;
    Weak<QELAudioPlayer> drivenPlayer_;
    std::function<void()> fileProviderEventBlock_;
    platform::UserEventQueue kq_;
    std::deque<platform::UserEventQueue::Event> pending_;  // the loop thread's
    intptr_t lastKQUserData_ = 0;
    pthread_t thread_{};
    bool threadStarted_ = false;
};
