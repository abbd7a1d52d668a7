/*
 * Drives audio playback from one thread that takes events from a queue and, while a player is
 * playing, decodes and renders one piece per turn. Play, pause, stop, seek and player changes are
 * posted as events, and handleEvent() turns them into player status. handlePlayer() then leads the
 * data from file provider to playback item to decoder to renderer, whose full ring blocks the
 * thread and so sets the pace. Session notifications become events as well, though an interruption
 * stops the renderer directly. The current and driven players are shared with other threads under
 * playerMutex_. start() must run before events have any effect.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioRunLoop.h"

#include <cmath>
#include <cstdlib>

#include "AVFoundation/AudioSession.h"
#include "Core/Runtime.h"
#include "Darwin/RealtimeScheduling.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioDecoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFileProvider.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlaybackItem.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "UIKit/UIDevice.h"

namespace {

// Play is accepted only in these states and pause only outside them. Buffering counts as active,
// so a player waiting for data can be paused.
bool qelAtRest(uint64_t status) {
    return status == QELAudioPlayer::kPaused || status == QELAudioPlayer::kIdle ||
           status == QELAudioPlayer::kFinished;
}

}  // namespace

// The renderer must exist before the volume is set, since setVolume() goes straight to it. A
// stored value that is missing or not a number gives full volume.
QELAudioRunLoop::QELAudioRunLoop() {
    setupAudioSession();
    renderer_ = QELAudioRender::rendererWithBufferTime(kQELAudioPlayerBufferTime);
    const JsonValue stored =
        NSUserDefaults::standardUserDefaults()->objectForKey(kQELAudioPlayerVolumeKey);
    setVolume(stored.is_number() ? stored.get<double>() : 1.0);
}

// The event block is made before the thread, which hands it to providers when a player arrives.
// Once the thread runs, another call does nothing.
void QELAudioRunLoop::start() {
    if (threadStarted_) return;
    setupFileProviderEventBlock();
    // Every user event 0…9 is ready to be posted from the start: the queue
    // stand-in needs no registration.
    setupThread();
}

// The notification entries hold the loop weakly and go with it, so release
// needs no call into the notification center (which may already be gone
// when the process's state ends).
QELAudioRunLoop::~QELAudioRunLoop() {
    shutdown();
}

// Can be called again, as the destructor does after an explicit shutdown: the thread is joined
// once and the renderer's teardown returns when it has no unit.
void QELAudioRunLoop::shutdown() {
    // The thread ends first, so nothing writes into the renderer while it
    // is torn down.
    if (threadStarted_) {
        // The loop sees this only between steps, so the join also waits for a decode, a blocked
        // write or a drain in progress.
        sendEvent(kEventFinalize);
        pthread_join(thread_, nullptr);
        threadStarted_ = false;
    }
    renderer_->tearDown();
}

namespace {

// The shared loop of the process (of each test's runtime): made once on
// first use; its thread ends when the runtime stops its work.
struct QELSharedRunLoopSlot {
    std::once_flag once;
    Ref<QELAudioRunLoop> loop;
    void stopWork() {
        if (loop) loop->shutdown();
    }
};

}  // namespace

Ref<QELAudioRunLoop> QELAudioRunLoop::sharedLoop() {
    auto& slot = platform::Runtime::current().slot<QELSharedRunLoopSlot>();
    // Concurrent first callers wait here until the loop has been made and its start() has
    // returned.
    std::call_once(slot.once, [&slot] {
        slot.loop = alloc<QELAudioRunLoop>();
        slot.loop->start();
    });
    return slot.loop;
}

void QELAudioRunLoop::setupAudioSession() {
    auto session = AVAudioSession::sharedInstance();
    session->setCategory(AVAudioSessionCategoryPlayback);
    session->setActive(true);
}

void QELAudioRunLoop::setupFileProviderEventBlock() {
    Weak<QELAudioRunLoop> weak = weakFrom(this);
    // Providers store this block, so a strong reference would let a provider keep the loop alive.
    fileProviderEventBlock_ = [weak] {
        if (auto self = weak.lock()) self->sendEvent(kEventProviderEvent);
    };
    auto center = NSNotificationCenter::defaultCenter();
    Weak<NSObject> observer = weakFrom(static_cast<NSObject*>(this));
    center->addObserver(observer, UIDeviceProximityStateDidChangeNotification, nullptr,
                        [weak](const NSNotification& n) {
                            if (auto self = weak.lock()) self->handleSensorStateChange(n);
                        });
    center->addObserver(observer, AVAudioSessionRouteChangeNotification, nullptr,
                        [weak](const NSNotification& n) {
                            if (auto self = weak.lock()) self->handleSessionRouteChange(n);
                        });
    center->addObserver(observer, AVAudioSessionInterruptionNotification,
                        AVAudioSession::sharedInstance(), [weak](const NSNotification& n) {
                            if (auto self = weak.lock()) self->handleSessionInterruption(n);
                        });
}

void QELAudioRunLoop::setupThread() {
    // If the thread cannot be created, threadStarted_ stays false and shutdown() has nothing to
    // join.
    if (pthread_create(&thread_, nullptr, &QELAudioRunLoop::threadMain, this) == 0)
        threadStarted_ = true;
}

// The thread holds a bare pointer to the loop; the join in shutdown() is what keeps the object
// alive for as long as the thread uses it.
void* QELAudioRunLoop::threadMain(void* self) {
    // "com.Qelvaro.QELAudio.QELAudioPlayer.event-loop" on the phone; thread
    // names here hold at most 15 characters.
    pthread_setname_np(pthread_self(), "event-loop");
    // Real-time priority is a wish: refused, the loop runs normally.
    platform::requestRealtimePriority(pthread_self());
    static_cast<QELAudioRunLoop*>(self)->eventLoop();
    return nullptr;
}

void QELAudioRunLoop::sendEvent(int event, intptr_t userData) {
    kq_.trigger(event, userData);
}

// Returns before anything has happened; the status changes later, on the loop's thread. The same
// holds for pause() and stop().
void QELAudioRunLoop::play() {
    sendEvent(kEventPlay);
}
void QELAudioRunLoop::pause() {
    sendEvent(kEventPause);
}
void QELAudioRunLoop::stop() {
    sendEvent(kEventStop);
}

// The player last asked for. drivenPlayer() is the one the loop has actually taken over, so the
// two differ until the change event is handled.
Ref<QELAudioPlayer> QELAudioRunLoop::currentPlayer() const {
    std::lock_guard lock(playerMutex_);
    return currentPlayer_;
}

void QELAudioRunLoop::setCurrentPlayer(Ref<QELAudioPlayer> player) {
    {
        std::lock_guard lock(playerMutex_);
        // Setting the same player again posts no event, so its playback is not cut off.
        if (player == currentPlayer_) return;
        currentPlayer_ = std::move(player);
    }
    sendEvent(kEventPlayerChanged);
}

Ref<QELAudioPlayer> QELAudioRunLoop::drivenPlayer() const {
    std::lock_guard lock(playerMutex_);
    return drivenPlayer_.lock();
}

// The position travels as whole milliseconds in the event's data: 12.3456 s becomes 12346.
void QELAudioRunLoop::setCurrentTime(double seconds) {
    sendEvent(kEventSeek, intptr_t(std::lrint(seconds * 1000)));
}

// Position is the player's offset plus the renderer's clock. The offset can be negative: seeking
// back to 2000 ms with the clock at 5000 stores -3000, hence the signed sum.
double QELAudioRunLoop::currentTime() const {
    auto player = currentPlayer();
    const int64_t offset = player ? player->timingOffset() : 0;
    return double(offset + int64_t(renderer_->currentTime())) / 1000.0;
}

double QELAudioRunLoop::volume() const {
    return renderer_->volume();
}
void QELAudioRunLoop::setVolume(double volume) {
    renderer_->setVolume(volume);
}
QELAudioAnalyzers QELAudioRunLoop::analyzers() const {
    return renderer_->analyzers();
}
void QELAudioRunLoop::setAnalyzers(QELAudioAnalyzers analyzers) {
    renderer_->setAnalyzers(std::move(analyzers));
}

// Bytes in 200 ms of audio, in the decoder's format or the default one if there is no decoder yet.
// At 44100 Hz, 16-bit stereo that is 35280.
uint64_t QELAudioRunLoop::decoderBufferSize() const {
    AudioStreamBasicDescription format = QELAudioDecoder::defaultOutputFormat();
    if (auto player = currentPlayer())
        if (auto decoder = player->decoder()) format = decoder->outputFormat();
    return uint64_t(200.0 * format.mSampleRate * format.mChannelsPerFrame * format.mBitsPerChannel /
                    8.0 / 1000.0);
}

int QELAudioRunLoop::waitForEvent() {
    return waitForEventWithTimeout(true);
}

int QELAudioRunLoop::waitForEventWithTimeout(bool block) {
    // One wake-up may bring several events; they are taken one at a time,
    // in ascending code order.
    if (pending_.empty()) {
        // The queue is asked only when nothing is left from the last wake-up, so even a blocking
        // call may return at once.
        auto events = block ? kq_.wait() : kq_.poll();
        pending_.assign(events.begin(), events.end());
    }
    while (!pending_.empty()) {
        const auto e = pending_.front();
        pending_.pop_front();
        // Codes outside the range are dropped, so kEventRouteChange has to remain the highest
        // event code.
        if (e.ident < 0 || e.ident > kEventRouteChange) continue;
        // Belongs to the event being returned and is overwritten by the next one, so handleEvent()
        // must read it before another wait.
        lastKQUserData_ = e.data;
        return e.ident;
    }
    return kEventNone;
}

// `player` is the loop's own reference and changes only through kEventPlayerChanged, so a
// setCurrentPlayer() from elsewhere cannot swap the player in the middle of a step.
void QELAudioRunLoop::eventLoop() {
    Ref<QELAudioPlayer> player;
    for (;;) {
        const uint64_t status = player ? player->status() : QELAudioPlayer::kIdle;
        // While the session is interrupted the loop waits for events rather
        // than decode audio that the renderer would only drop.
        if (!player || (status >= 1 && status <= 5) || renderer_->isInterrupted()) {
            if (!handleEvent(waitForEvent(), player)) break;
        }
        // Polls once per turn even after a blocking wait, so a playing loop still takes an event
        // between two decode steps. With none waiting, kEventNone passes through without effect.
        if (!handleEvent(waitForEventWithTimeout(false), player)) break;
        if (player) handlePlayer(player);
    }
    player.reset();
}

// Returns false only for kEventFinalize, which ends the loop. `player` is a reference because a
// player change replaces it.
bool QELAudioRunLoop::handleEvent(int event, Ref<QELAudioPlayer>& player) {
    auto session = AVAudioSession::sharedInstance();
    switch (event) {
        case kEventPlay:
            if (player && qelAtRest(player->status())) {
                if (renderer_->isInterrupted()) {
                    // After an interruption the session has to be active again first. If that is
                    // refused, the player keeps its status and the renderer stays interrupted.
                    if (session->setActive(true)) {
                        player->setStatus(QELAudioPlayer::kPlaying);
                        renderer_->setInterrupted(false);
                    }
                } else {
                    player->setStatus(QELAudioPlayer::kPlaying);
                }
            }
            break;
        case kEventPause:
            if (player && !qelAtRest(player->status())) {
                // The ring keeps its unplayed bytes, so playing on loses nothing.
                renderer_->stop();
                player->setStatus(QELAudioPlayer::kPaused);
            }
            break;
        case kEventStop:
            if (player && player->status() != QELAudioPlayer::kIdle) {
                if (player->status() != QELAudioPlayer::kPaused) renderer_->stop();
                // Empties the ring and sets the clock to zero. With the item and decoder gone too,
                // the next play opens the file afresh.
                renderer_->flush();
                player->setDecoder(nullptr);
                player->setPlaybackItem(nullptr);
                player->setStatus(QELAudioPlayer::kIdle);
            }
            break;
        case kEventSeek:
            if (player && player->decoder()) {
                // A decoder exists only while an item does: it is created after the item and
                // dropped before it, so checking the decoder covers both. The target is capped at
                // the estimated duration.
                const uint64_t target = std::min<uint64_t>(
                    uint64_t(lastKQUserData_), player->playbackItem()->estimatedDuration());
                // With the clock at 5000 ms and a target of 30000, the offset becomes 25000, so
                // currentTime() gives 30 s and runs on from there.
                player->setTimingOffset(int64_t(target) - int64_t(renderer_->currentTime()));
                player->decoder()->seekToTime(target);
                // Drops audio from the old position but keeps the clock; resetting it would make
                // the example above show 25 s.
                renderer_->flushShouldResetTiming(false);
            }
            break;
        case kEventPlayerChanged:
            // The next player has to start with an empty ring and a clock at zero.
            renderer_->stop();
            renderer_->flush();
            // Without this, the old provider's progress would arrive as an event for the new
            // player.
            if (player && player->fileProvider()) player->fileProvider()->setEventBlock(nullptr);
            player = currentPlayer();
            {
                std::lock_guard lock(playerMutex_);
                drivenPlayer_ = player;
            }
            if (player) {
                if (!player->fileProvider())
                    player->setFileProvider(QELAudioFileProvider::fileProviderWithAudioFile(
                        player->audioFileInterfacePointer()));
                if (player->fileProvider())
                    player->fileProvider()->setEventBlock(fileProviderEventBlock_);
            }
            break;
        case kEventProviderEvent:
            if (player) {
                // Any news from the provider is worth a try: handlePlayer() puts the player back
                // to buffering if the data still does not suffice.
                if (player->status() == QELAudioPlayer::kBuffering)
                    player->setStatus(QELAudioPlayer::kPlaying);
                if (auto provider = player->fileProvider()) {
                    const double expected = double(provider->expectedLength());
                    player->setBufferingRatio(
                        expected > 0 ? double(provider->receivedLength()) / expected : 0.0);
                }
            }
            break;
        case kEventFinalize:
            return false;
        case kEventInterruptionBegin:
            // The mark is set at once while the pause takes the way over the main queue. A player
            // already at rest gets no mark, so the end of the interruption won't start it.
            if (player && !qelAtRest(player->status())) {
                scheduleOnMain(kEventPause);
                player->setPausedByInterruption(true);
            }
            break;
        case kEventInterruptionEnd:
            // Without the resume flag the renderer stays interrupted until a later play event
            // activates the session again.
            if (uint32_t(lastKQUserData_ & 0xffffffff) == kInterruptionResume) {
                if (session->setActive(true)) {
                    renderer_->setInterrupted(false);
                    if (player && player->status() == QELAudioPlayer::kPaused &&
                        player->isPausedByInterruption()) {
                        player->setPausedByInterruption(false);
                        scheduleOnMain(kEventPlay);
                    }
                }
            }
            break;
        case kEventRouteChange:
            // A player paused by a route change stays paused: clearing the mark keeps the end of
            // an interruption from resuming it.
            if (player) {
                if (!qelAtRest(player->status())) scheduleOnMain(kEventPause);
                player->setPausedByInterruption(false);
            }
            break;
        default:
            break;
    }
    return true;
}

// The event returns to the queue by way of the main queue. The weak reference lets the loop go
// while the block is still waiting.
void QELAudioRunLoop::scheduleOnMain(int event) {
    Weak<QELAudioRunLoop> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak, event] {
        if (auto self = weak.lock()) self->sendEvent(event);
    });
}

// The error is stored before the status, so whoever sees kError finds its cause. Code 1 stands for
// the provider, 2 for opening, decoding or the renderer.
void QELAudioRunLoop::setError(const Ref<QELAudioPlayer>& player, int64_t code) {
    player->setError(NSError::make(kQELAudioPlayerErrorDomain, code));
    player->setStatus(QELAudioPlayer::kError);
}

// Does one step and returns, so that events get their turn between steps. The status is checked
// here because the event just handled may have changed it.
void QELAudioRunLoop::handlePlayer(const Ref<QELAudioPlayer>& player) {
    if (player->status() != QELAudioPlayer::kPlaying) return;
    const auto provider = player->fileProvider();
    if (!provider || provider->isFailed()) return setError(player, 1);
    // Buffering makes the loop block until a provider event sets the player to playing again.
    if (!provider->isReady()) return player->setStatus(QELAudioPlayer::kBuffering);
    // Opened on the first step and kept for the following ones, so the duration is set once per
    // opening.
    if (!player->playbackItem()) {
        auto item = QELAudioPlaybackItem::playbackItemWithFileProvider(provider);
        player->setPlaybackItem(item);
        if (!item->open()) return setError(player, 2);
        player->setDuration(double(item->estimatedDuration()) / 1000.0);
    }
    if (!player->decoder()) {
        // The AMR decoder reads the file on disk, which a download writes
        // only when it is complete.
        if (player->playbackItem()->fileTypeID() == kAudioFileAMRType && !provider->isFinished())
            return player->setStatus(QELAudioPlayer::kBuffering);
        // Decoder and renderer have to agree on the format, so the unit is set up anew from each
        // new decoder's output format. If either fails, the decoder is dropped.
        auto decoder =
            QELAudioDecoder::decoderWithPlaybackItem(player->playbackItem(), decoderBufferSize());
        player->setDecoder(decoder);
        if (!decoder || !decoder->setup() ||
            !renderer_->setupWithAudioStreamDescription(decoder->outputFormat())) {
            player->setDecoder(nullptr);
            return setError(player, 2);
        }
    }
    const auto decoder = player->decoder();
    const uint32_t result = decoder->decodeOnce();
    switch (result) {
        case QELAudioDecoder::kFailed:
            // A download that broke while decoding is the provider's failure.
            return setError(player, provider->isFailed() ? 1 : 2);
        case QELAudioDecoder::kEndOfFile:
            // What the ring holds is the end of the clip: play it out.
            renderer_->drain();
            // Only after the drain, when the ring has been played out. A later play then finds
            // neither item nor decoder and begins the file again.
            player->setDecoder(nullptr);
            player->setPlaybackItem(nullptr);
            return player->setStatus(QELAudioPlayer::kFinished);
        // The decoder is kept, so decoding goes on with it when more data arrives.
        case QELAudioDecoder::kWaiting:
            return player->setStatus(QELAudioPlayer::kBuffering);
        default: {
            void* bytes = nullptr;
            uint64_t length = 0;
            // The block handed out here is ours to free. That can happen right after
            // renderBytes(), which has copied what it takes into the ring.
            if (decoder->lpcm()->readBytes(&bytes, &length) && bytes) {
                renderer_->renderBytes(bytes, length);
                std::free(bytes);
            }
            return;
        }
    }
}

// True as soon as one output of the route is neither the receiver nor the speaker, such as
// headphones.
bool QELAudioRunLoop::isUseOutputExceptBuiltInPort() const {
    const auto route = AVAudioSession::sharedInstance()->currentRoute();
    for (const auto& out : route.outputs)
        if (out.portType != AVAudioSessionPortBuiltInReceiver &&
            out.portType != AVAudioSessionPortBuiltInSpeaker)
            return true;
    return false;
}

// Chooses between the built-in outputs only, so an external one is left alone. A near sensor lifts
// the speaker override, a far one forces the speaker.
void QELAudioRunLoop::handleSensorStateChange(const NSNotification&) {
    if (isUseOutputExceptBuiltInPort()) return;
    auto device = UIDevice::currentDevice();
    if (!device->isProximityMonitoringEnabled()) return;
    AVAudioSession::sharedInstance()->overrideOutputAudioPort(
        device->proximityState() ? AVAudioSessionPortOverrideNone
                                 : AVAudioSessionPortOverrideSpeaker);
}

// A missing or non-numeric reason counts as 0. Whatever the reason, the event is sent, and it
// pauses an active player.
void QELAudioRunLoop::handleSessionRouteChange(const NSNotification& notification) {
    unsigned reason = 0;
    const JsonValue& info = notification.userInfo;
    if (info.is_object() && info.contains(AVAudioSessionRouteChangeReasonKey) &&
        info[AVAudioSessionRouteChangeReasonKey].is_number())
        reason = info[AVAudioSessionRouteChangeReasonKey].get<unsigned>();
    if (reason == AVAudioSessionRouteChangeReasonNewDeviceAvailable) {
        // A speaker override still in force would keep the sound away from the newly connected
        // output.
        if (isUseOutputExceptBuiltInPort())
            AVAudioSession::sharedInstance()->overrideOutputAudioPort(
                AVAudioSessionPortOverrideNone);
    } else if (reason == AVAudioSessionRouteChangeReasonOldDeviceUnavailable) {
        if (!isUseOutputExceptBuiltInPort()) handleSensorStateChange(notification);
    }
    sendEvent(kEventRouteChange);
}

void QELAudioRunLoop::handleSessionInterruption(const NSNotification& notification) {
    const JsonValue& info = notification.userInfo;
    auto number = [&info](const char* key) -> unsigned {
        return info.is_object() && info.contains(key) && info[key].is_number()
                   ? info[key].get<unsigned>()
                   : 0u;
    };
    const unsigned type = number(AVAudioSessionInterruptionTypeKey);
    if (type == AVAudioSessionInterruptionTypeBegan) {
        // The flag must be set before the stop: a writer blocked on a full ring would otherwise
        // find the unit merely stopped and start it again.
        renderer_->setInterrupted(true);
        renderer_->stop();
        sendEvent(kEventInterruptionBegin);
    } else if (type == AVAudioSessionInterruptionTypeEnded) {
        // The option is a bit mask, so the resume bit is tested on its own.
        const bool resume = number(AVAudioSessionInterruptionOptionKey) &
                            AVAudioSessionInterruptionOptionShouldResume;
        sendEvent(kEventInterruptionEnd, resume ? kInterruptionResume : kInterruptionNoResume);
    }
}

// Until the sensor reports a change, sound goes to the speaker unless an external output is
// connected.
void QELAudioRunLoop::startProximityMonitering() {
    UIDevice::currentDevice()->setProximityMonitoringEnabled(true);
    AVAudioSession::sharedInstance()->overrideOutputAudioPort(
        isUseOutputExceptBuiltInPort() ? AVAudioSessionPortOverrideNone
                                       : AVAudioSessionPortOverrideSpeaker);
}

void QELAudioRunLoop::stopProximityMonitering() {
    UIDevice::currentDevice()->setProximityMonitoringEnabled(false);
    AVAudioSession::sharedInstance()->overrideOutputAudioPort(AVAudioSessionPortOverrideNone);
}
