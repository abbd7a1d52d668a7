/*
 * Starts a clip as a chain: stop the old one, prepare the audio session, obtain the bytes or the
 * local file, start the system player, and report through one callback that sets the status.
 * Stopping drops the player first and then gives the session back. The streaming engine's object
 * fields live beside this, guarded by engineMutex_ because another thread writes them. The
 * remaining methods forward to the shared run loop or to the current file provider.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"

#include <utility>

#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioDecoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFileProvider.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlaybackItem.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioRunLoop.h"

#include "AVFoundation/AudioSession.h"
#include "Foundation/NSLog.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/KBChatMessageAudioFile.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioClipDownload.h"

QELAudioPlayer::QELAudioPlayer(Ref<NSObject> object, std::shared_ptr<QELAudioFile> file)
    : audioFileObject_(std::move(object)),
      audioFile_(std::move(file)),
      audioSession_(AVAudioSession::sharedInstance()) {}

QELAudioPlayer::~QELAudioPlayer() {
    if (download_) download_->cancel();
    if (audioPlayer_) audioPlayer_->stop();
    NSLog("%s  dealloc", std::string(objcClass().name()).c_str());
}

Ref<QELAudioPlayer> QELAudioPlayer::playerWithAudioFile(const Ref<KBChatBaseMessage>& message) {
    return alloc<QELAudioPlayer>(message, std::make_shared<KBChatMessageAudioFile>(message));
}

Ref<QELAudioPlayer> QELAudioPlayer::playerWithAudioFile(Ref<NSObject> object,
                                                        std::shared_ptr<QELAudioFile> file) {
    return alloc<QELAudioPlayer>(std::move(object), std::move(file));
}

std::any QELAudioPlayer::valueForKey(const std::string& key) const {
    // The value is boxed as uint64_t, so an any_cast to the Status enum would not match. Other
    // keys give an empty std::any.
    if (key == "status") return status_.load();
    return {};
}

void QELAudioPlayer::setStatus(uint64_t status) {
    // The new value is stored between the two notifications, so observers can tell the old status
    // from the new one.
    willChangeValueForKey("status");
    status_ = status;
    didChangeValueForKey("status");
}

void QELAudioPlayer::play() {
    startPlayingWithPath(url());
}

void QELAudioPlayer::pause() {
    // A pause during the download ends it: play starts over anyway.
    cancelDownload();
    // isPlaying_ stays true through a pause, which is how the next play() knows to discard the
    // paused player and start over.
    if (audioPlayer_) audioPlayer_->pause();
    setStatus(kPaused);
}

void QELAudioPlayer::startPlayingWithPath(const std::optional<NSURL>& url) {
    // The callback may be kept by the download, which this player owns. A strong reference would
    // form a cycle and keep the player alive until the download ended.
    Weak<QELAudioPlayer> weak = weakFrom(this);
    checkAvailabilityWithFile(url, [weak](const NSError* error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
            self->setStatus(kError);
            // Called without testing isPlaySessionActive_, since a failed session setup leaves
            // that flag false while previousCategory_ may already be saved and need restoring.
            self->stopPlayingNow();
            return;
        }
        self->isPlaying_ = true;
        self->setStatus(kPlaying);
        self->isPlaySessionActive_ = true;
    });
}

void QELAudioPlayer::checkAvailabilityWithFile(const std::optional<NSURL>& url,
                                               std::function<void(const NSError*)> callback) {
    const NSError failure = NSError::make("", 1);
    // The old clip and any pending download end before anything new begins, so a late completion
    // cannot start a second clip.
    stopCurrentPlaying();
    cancelDownload();
    // The category is saved only while the session is inactive. On a restart without a stop in
    // between, it would read back as playback, and the category to restore would be lost.
    if (!isPlaySessionActive_) {
        previousCategory_ = audioSession_->category();
        NSError error;
        if (!audioSession_->setCategory(AVAudioSessionCategoryPlayback,
                                        AVAudioSessionCategoryOptionDuckOthers, &error))
            return callback(&failure);
        if (!audioSession_->setActive(true, AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation,
                                      &error))
            return callback(&failure);
        // From here stop owes the session its category back.
        isPlaySessionActive_ = true;
    }
    // By now the session is active, so a missing URL goes through the callback, whose error branch
    // deactivates it again.
    if (!url) return callback(&failure);
    const auto host = audioFile_->audioFileHost();
    if (host && *host == "1") {
        NSError error;
        auto player = AVAudioPlayer::initWithContentsOfURL(*url, &error);
        return playPlayer(std::move(player), error, callback);
    }
    // Fetched off the main thread; the bubble shows loading meanwhile.
    download_ = alloc<QELAudioClipDownload>(kDownloadTimeout, kMaxDownloadBytes);
    // Set before the download starts, so that it cannot overwrite the status its completion
    // reports.
    setStatus(kBuffering);
    Weak<QELAudioPlayer> weak = weakFrom(this);
    download_->start(*url, [weak, callback](std::optional<NSData> bytes) {
        auto self = weak.lock();
        if (!self) return;
        // The finished download is released before its result is handled, so a later pause or stop
        // finds nothing to cancel.
        self->download_.reset();
        const NSError failure = NSError::make("", 1);
        if (!bytes || bytes->empty()) return callback(&failure);
        NSError error;
        auto player = AVAudioPlayer::initWithData(*bytes, &error);
        self->playPlayer(std::move(player), error, callback);
    });
}

void QELAudioPlayer::playPlayer(Ref<AVAudioPlayer> player, const NSError& error,
                                const std::function<void(const NSError*)>& callback) {
    const NSError failure = NSError::make("", 1);
    if (!player || error.code != 0) return callback(&failure);
    audioPlayer_ = std::move(player);
    // shared_from_this() needs a player already owned by a shared reference, as the factories
    // create it.
    audioPlayer_->setDelegate(std::static_pointer_cast<QELAudioPlayer>(shared_from_this()));
    // A player that refuses to start is released at once, so audioPlayer_ does not hold on to a
    // clip that failed.
    if (!audioPlayer_->play()) {
        audioPlayer_.reset();
        return callback(&failure);
    }
    callback(nullptr);
}

void QELAudioPlayer::cancelDownload() {
    if (!download_) return;
    download_->cancel();
    download_.reset();
}

void QELAudioPlayer::stopPlaying() {
    // Comes before the session test so that a pending download is cancelled whether or not the
    // session is active.
    cancelDownload();
    if (isPlaySessionActive_) stopPlayingNow();
}

void QELAudioPlayer::stopPlayingNow() {
    stopCurrentPlayingNow();
    // Empty means there is nothing to restore. Clearing it after use lets the next start save
    // whatever category is current then.
    if (!previousCategory_.empty()) {
        audioSession_->setCategory(previousCategory_);
        previousCategory_.clear();
    }
    audioSession_->setActive(false, AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation);
    isPlaySessionActive_ = false;
}

void QELAudioPlayer::stopCurrentPlaying() {
    // True from a successful start until the player is dropped, so paused and finished clips are
    // released here too.
    if (isPlaying_) stopCurrentPlayingNow();
}

void QELAudioPlayer::stopCurrentPlayingNow() {
    if (audioPlayer_ && audioPlayer_->isPlaying()) audioPlayer_->stop();
    audioPlayer_.reset();
    isPlaying_ = false;
}

void QELAudioPlayer::audioPlayerDidFinishPlaying(AVAudioPlayer&, bool) {
    // Only the status changes: the session stays active with its playback category until a stop,
    // and another play() reuses it.
    setStatus(kFinished);
}

void QELAudioPlayer::audioPlayerDecodeErrorDidOccur(AVAudioPlayer&, const NSError&) {
    NSLog("audioPlayerDecodeErrorDidOccur");
    // Cleans up before announcing the error, so observers of the status already find the session
    // inactive and no player.
    stopPlayingNow();
    setStatus(kError);
}

// ---- The streaming engine's fields and forwarders ----

std::optional<NSError> QELAudioPlayer::error() const {
    // The getters return copies made under the lock; a reference could be read while the engine's
    // thread replaces the field.
    std::lock_guard lock(engineMutex_);
    return error_;
}
void QELAudioPlayer::setError(std::optional<NSError> error) {
    std::lock_guard lock(engineMutex_);
    error_ = std::move(error);
}
Ref<QELAudioFileProvider> QELAudioPlayer::fileProvider() const {
    std::lock_guard lock(engineMutex_);
    return fileProvider_;
}
void QELAudioPlayer::setFileProvider(Ref<QELAudioFileProvider> provider) {
    std::lock_guard lock(engineMutex_);
    fileProvider_ = std::move(provider);
}
Ref<QELAudioPlaybackItem> QELAudioPlayer::playbackItem() const {
    std::lock_guard lock(engineMutex_);
    return playbackItem_;
}
void QELAudioPlayer::setPlaybackItem(Ref<QELAudioPlaybackItem> item) {
    // Declared before the lock, so it is destroyed after the lock is released. If this was the
    // last reference, the old item closes its file outside the mutex.
    Ref<QELAudioPlaybackItem> old;
    std::lock_guard lock(engineMutex_);
    old = std::exchange(playbackItem_, std::move(item));
}
Ref<QELAudioDecoder> QELAudioPlayer::decoder() const {
    std::lock_guard lock(engineMutex_);
    return decoder_;
}
void QELAudioPlayer::setDecoder(Ref<QELAudioDecoder> decoder) {
    std::lock_guard lock(engineMutex_);
    decoder_ = std::move(decoder);
}

double QELAudioPlayer::currentTime() const {
    auto loop = QELAudioRunLoop::sharedLoop();
    // The run loop serves one player at a time; for a player that is not its current one the time
    // is 0, and the setter below does nothing.
    return loop->currentPlayer().get() == this ? loop->currentTime() : 0;
}
void QELAudioPlayer::setCurrentTime(double seconds) {
    auto loop = QELAudioRunLoop::sharedLoop();
    if (loop->currentPlayer().get() == this) loop->setCurrentTime(seconds);
}
double QELAudioPlayer::classVolume() {
    return QELAudioRunLoop::sharedLoop()->volume();
}
void QELAudioPlayer::setClassVolume(double volume) {
    // The volume belongs to the shared loop, so setting it through one player changes it for the
    // others as well.
    QELAudioRunLoop::sharedLoop()->setVolume(volume);
}
std::vector<std::shared_ptr<QELAudioAnalyzer>> QELAudioPlayer::classAnalyzers() {
    return QELAudioRunLoop::sharedLoop()->analyzers();
}
void QELAudioPlayer::setClassAnalyzers(std::vector<std::shared_ptr<QELAudioAnalyzer>> analyzers) {
    QELAudioRunLoop::sharedLoop()->setAnalyzers(std::move(analyzers));
}
std::string QELAudioPlayer::cachedPath() const {
    // Takes its own reference under the lock and calls the provider after releasing it. The
    // provider thus survives a concurrent replacement, and its own locking never nests inside
    // engineMutex_. The forwarders below do the same and return an empty value or 0 without a
    // provider.
    auto p = fileProvider();
    return p ? p->cachedPath() : std::string();
}
std::optional<NSURL> QELAudioPlayer::cachedURL() const {
    auto p = fileProvider();
    return p ? p->cachedURL() : std::nullopt;
}
std::string QELAudioPlayer::sha256() const {
    auto p = fileProvider();
    return p ? p->sha256() : std::string();
}
uint64_t QELAudioPlayer::expectedLength() const {
    auto p = fileProvider();
    return p ? p->expectedLength() : 0;
}
uint64_t QELAudioPlayer::receivedLength() const {
    auto p = fileProvider();
    return p ? p->receivedLength() : 0;
}
uint64_t QELAudioPlayer::downloadSpeed() const {
    auto p = fileProvider();
    return p ? p->downloadSpeed() : 0;
}
void QELAudioPlayer::setHintWithAudioFile(const std::shared_ptr<QELAudioFile>& audioFile) {
    QELAudioFileProvider::setHintWithAudioFile(audioFile);
}
