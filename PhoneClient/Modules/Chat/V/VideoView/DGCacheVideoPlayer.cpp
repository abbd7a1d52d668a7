/*
 * Plays one video at a time through AVPlayer, from a cached file or through a resource loader, and
 * runs a separate queue of downloads that fill the cache. The caller sets path to the cache key
 * and then calls setPlayUrl, which rebuilds the item, player and layer. The observers attached
 * afterwards turn player changes into states, progress and positions for the delegate. They belong
 * to the current item and player, so removeMyObserver has to run before either is replaced. The
 * pre-cache queue has its own downloader and does not touch the player.
 */
#include "PhoneClient/Modules/Chat/V/VideoView/DGCacheVideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "Core/Runtime.h"
#include "CoreMedia/CMTimeRange.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "QuartzCore/CALayer.h"

namespace {

struct SharedVideoPlayer {
    Ref<DGCacheVideoPlayer> player;
};

// Seconds of a time, 0 when it is no number or negative.
double seconds(CMTime time) {
    const double s = CMTimeGetSeconds(time);
    // An item whose duration is not known yet reports an indefinite time, which converts to NaN,
    // so callers can read 0 as "not known".
    return std::isfinite(s) && s > 0 ? s : 0;
}

}  // namespace

DGCacheVideoPlayer::DGCacheVideoPlayer() = default;

DGCacheVideoPlayer::~DGCacheVideoPlayer() {
    if (resourceLoader_) resourceLoader_->cancelDownload();
    if (precache_) precache_->setCancel(true);
}

Ref<DGCacheVideoPlayer> DGCacheVideoPlayer::shareInstance() {
    auto& shared = platform::Runtime::current().slot<SharedVideoPlayer>();
    if (!shared.player) {
        shared.player = alloc<DGCacheVideoPlayer>();
        // The new object has no delegate yet, so this stores the state without telling anyone.
        shared.player->setState(kStopped);
    }
    return shared.player;
}

void DGCacheVideoPlayer::setState(uint64_t state) {
    // Stored before the report, so a delegate that asks for currentPlayeStatus during the call
    // sees the new value. Repeats are not filtered: setting the same state twice reports it twice.
    innerPlayState_ = state;
    if (auto d = delegate()) d->DGCacheVideoPlayStatusChanged(state);
}

// Reads player_, videoFrame_ and currentVideoGravity_, so these must be set first. The old layer
// is taken out, or it would stay in its parent beside the new one.
void DGCacheVideoPlayer::attachLayer(const Ref<CALayer>& target) {
    if (layer_) layer_->removeFromSuperlayer();
    layer_ = AVPlayerLayer::playerLayerWithPlayer(player_);
    layer_->setFrame(videoFrame_);
    layer_->setVideoGravity(currentVideoGravity_);
    if (target) target->addSublayer(layer_);
}

void DGCacheVideoPlayer::setPlayUrl(const std::string& url, const std::string& videoGravity,
                                    const Ref<CALayer>& addViewLayer, bool isCache,
                                    CGRect layerFrame) {
    // An empty address changes nothing: the current video keeps playing.
    if (url.empty()) return;
    url_ = url;
    isNeedCache_ = isCache;
    // Must come before player_ is replaced below, because the time observer is handed back to the
    // player that made it.
    removeMyObserver();
    if (resourceLoader_) resourceLoader_->cancelDownload();
    // With the pointer cleared, late reports from the old loader fail the identity checks in the
    // loader callbacks.
    resourceLoader_.reset();
    // The picker's hand-off file is not ours to delete: each download has a
    // file of its own.
    needAddLayer_ = addViewLayer;
    videoFrame_ = layerFrame;
    currentVideoGravity_ = videoGravity;
    if (DGVideoStrFileHandle::myCacheFileIsExist(path)) {
        playerItem_ = AVPlayerItem::playerItemWithURL(
            NSURL::fileURLWithPath(DGVideoStrFileHandle::getMyCacheFile(path)));
        player_ = AVPlayer::playerWithPlayerItem(playerItem_);
        attachLayer(addViewLayer);
        player_->play();
        addMyObserver();
        // No loader runs for a cached file, so full progress is reported here once.
        if (auto d = delegate()) d->DGCacheVideoCacheProgress(1.0);
        // The rate observer was attached after play(), so this path reports kPlaying itself.
        setState(kPlaying);
        return;
    }
    auto streaming = DGVideoStrFileHandle::customSchemeStr(url);
    if (!streaming) {
        // Text that is no address cannot play: the same report as a player
        // that failed.
        player_.reset();
        playerItem_.reset();
        setState(kFailed);
        NSError error = NSError::make(kErrorDomain, kErrorCode);
        error.userInfo["NSLocalizedFailureReason"] = kFailureReason;
        if (auto d = delegate()) d->DGCacheVideoPlayFailed(error);
        return;
    }
    resourceLoader_ = alloc<DGVideoResourceLoader>();
    resourceLoader_->path = path;
    // AVFoundation asks a loader delegate only for schemes it cannot load itself. The asset
    // therefore gets the rewritten address, while the loader keeps the real one.
    resourceLoader_->originalURL = NSURL::URLWithString(url);
    // Cast in two steps: the delegate interface is not derived from NSObject, so the pointer has
    // to pass through the class that inherits both.
    resourceLoader_->loaderDelegate = std::static_pointer_cast<DGVideoResourceLoaderDelegate>(
        std::static_pointer_cast<DGCacheVideoPlayer>(shared_from_this()));
    auto asset = AVURLAsset::URLAssetWithURL(*streaming);
    // Set before an item is made from the asset, so that its first loading requests already find
    // the delegate.
    asset->resourceLoader()->setDelegate(resourceLoader_, dispatch_get_main_queue());
    playerItem_ = AVPlayerItem::playerItemWithAsset(asset);
    player_ = AVPlayer::playerWithPlayerItem(playerItem_);
    attachLayer(addViewLayer);
    player_->play();
    // No state is set on this path; the observers report it as the stream loads.
    addMyObserver();
}

void DGCacheVideoPlayer::playOperate(uint64_t operation) {
    // Operation 3 clears url_, so after a stop any operation just reports kStopped until the next
    // setPlayUrl. After text that is no address, url_ is set but there is no player, so 1 to 3
    // return and kFailed stays.
    if (url_.empty()) {
        setState(kStopped);
        return;
    }
    switch (operation) {
        case 1:
            if (!player_) return;
            player_->play();
            setState(kPlaying);
            break;
        case 2:
            if (!player_) return;
            player_->pause();
            setState(kPaused);
            break;
        case 3:
            if (!player_) return;
            player_->pause();
            // Runs while player_ is still set, since the periodic observer cannot be removed
            // without it.
            removeMyObserver();
            player_.reset();
            playerItem_.reset();
            needAddLayer_.reset();
            videoFrame_ = CGRectZero;
            url_.clear();
            if (resourceLoader_) resourceLoader_->cancelDownload();
            resourceLoader_.reset();
            setState(kStopped);
            break;
        default:
            break;
    }
}

void DGCacheVideoPlayer::seekTime(uint64_t target) {
    if (!player_ || !playerItem_) return;
    // The target must lie before the end: a video of exactly 30 s accepts 29 and refuses 30. An
    // unknown duration counts as 0 and refuses every target.
    if (!(seconds(playerItem_->duration()) > double(target))) return;
    // A seek sets kLoading below, so a further one is refused for as long as that state holds.
    if (innerPlayState_ != kPlaying && innerPlayState_ != kPaused) return;
    if (resourceLoader_) resourceLoader_->isSeek = true;
    setState(kLoading);
    const CMTime time = CMTimeMakeWithSeconds(double(target), player_->currentTime().timescale);
    if (!CMTIME_IS_VALID(time) || CMTIME_IS_INDEFINITE(time)) return;
    Weak<DGCacheVideoPlayer> weak = weakFrom(this);
    // A tolerance of 1/1000 s on both sides asks for the exact position instead of a nearby key
    // frame. A seek that is interrupted finishes with false and leaves the state alone.
    player_->seekToTime(time, CMTimeMake(1, 1000), CMTimeMake(1, 1000), [weak](bool finished) {
        auto self = weak.lock();
        if (self && finished) self->setState(kPlaying);
    });
}

double DGCacheVideoPlayer::durationTime() const {
    if (!playerItem_) return 0;
    const double s = CMTimeGetSeconds(playerItem_->duration());
    return std::isfinite(s) ? s : 0;
}

// The volume lives in the current player: without one the call is dropped, and it is not carried
// over to the player of the next setPlayUrl.
void DGCacheVideoPlayer::setVolumeValue(double volume) {
    if (player_) player_->setVolume(float(std::clamp(volume, 0.0, 10.0)));
}

double DGCacheVideoPlayer::getVolueValue() const {
    return player_ ? player_->volume() : 0;
}

// Expects removeMyObserver to have run since the last call, because the item tokens are appended
// to the list.
void DGCacheVideoPlayer::addMyObserver() {
    isTurePlay_ = false;
    if (!playerItem_ || !player_) return;
    // The player and item keep these callbacks and this object owns both, so a strong reference
    // would form a cycle.
    Weak<DGCacheVideoPlayer> weak = weakFrom(this);
    for (const char* key :
         {"status", "loadedTimeRanges", "playbackBufferEmpty", "playbackLikelyToKeepUp"}) {
        itemTokens_.push_back(playerItem_->addObserver(
            weakFrom(this), key, KVOOptions::New,
            [weak](NSObject&, const std::string& changed, const KVOChange&) {
                if (auto self = weak.lock()) self->observeItem(changed);
            }));
    }
    // Only this player's own item ends its playback.
    endToken_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        AVPlayerItemDidPlayToEndTimeNotification, playerItem_, nullptr,
        [weak](const NSNotification&) {
            if (auto self = weak.lock()) self->didFinishAction();
        });
    // Fires about once a second of playback and drives timeReport.
    playerObserver_ = player_->addPeriodicTimeObserverForInterval(
        CMTimeMake(1, 1), dispatch_get_main_queue(), [weak](CMTime time) {
            if (auto self = weak.lock()) self->timeReport(seconds(time));
        });
    rateToken_ =
        player_->addObserver(weakFrom(this), "rate", KVOOptions::New,
                             [weak](NSObject&, const std::string&, const KVOChange&) {
                                 auto self = weak.lock();
                                 if (!self || !self->player_) return;
                                 // Follows the player's real rate, so a pause that did not come
                                 // through playOperate is reported too.
                                 self->setState(self->player_->rate() > 0 ? kPlaying : kPaused);
                             });
}

void DGCacheVideoPlayer::removeMyObserver() {
    isTurePlay_ = false;
    itemTokens_.clear();
    endToken_.reset();
    rateToken_.reset();
    // The other observers end by dropping their tokens, but this one has to be returned to its
    // player. Calling the method with nothing attached does nothing.
    if (player_ && playerObserver_) player_->removeTimeObserver(playerObserver_);
    playerObserver_.reset();
}

void DGCacheVideoPlayer::observeItem(const std::string& key) {
    if (!player_ || !playerItem_) return;
    if (key == "status") {
        switch (player_->status()) {
            case AVPlayerStatus::ReadyToPlay:
                // Ready means it can start, not that it moves; kPlaying follows from timeReport or
                // a rate change.
                setState(kLoading);
                break;
            case AVPlayerStatus::Failed: {
                setState(kFailed);
                NSError error = NSError::make(kErrorDomain, kErrorCode);
                error.userInfo["NSLocalizedFailureReason"] = kFailureReason;
                if (auto d = delegate()) d->DGCacheVideoPlayFailed(error);
                break;
            }
            case AVPlayerStatus::Unknown:
                break;
        }
    } else if (key == "loadedTimeRanges") {
        // With caching on, the buffered range is not reported here; the figure comes through
        // resourceLoaderCacheProgress.
        if (!isNeedCache_) {
            double progress = 0;
            const auto& ranges = playerItem_->loadedTimeRanges();
            const double duration = seconds(playerItem_->duration());
            // Takes the end of the first buffered range: one starting at 10 s and lasting 20 s in
            // a 60 s video gives (10 + 20) / 60 = 0.5.
            if (!ranges.empty() && duration > 0)
                progress =
                    (seconds(ranges.front().start) + seconds(ranges.front().duration)) / duration;
            if (!std::isfinite(progress) || progress < 0) progress = 0;
            if (auto d = delegate()) d->DGCacheVideoCacheProgress(progress);
        }
        const float rate = player_->rate();
        // At rate 1 with no progress seen yet, the state is kLoading: playback was asked for but
        // the picture has not moved.
        if (isTurePlay_ && rate == 1)
            setState(kPlaying);
        else if (rate == 0)
            setState(kPaused);
        else
            setState(kLoading);
    } else if (key == "playbackBufferEmpty") {
        // With the whole file in the cache, an empty buffer is no wait for the network, so the
        // state follows the rate.
        if (isNeedCache_ && DGVideoStrFileHandle::myCacheFileIsExist(path))
            setState(player_->rate() > 0 ? kPlaying : kPaused);
        else
            setState(kLoading);
    }
}

void DGCacheVideoPlayer::timeReport(double position) {
    if (!playerItem_ || !player_) return;
    const double duration = seconds(playerItem_->duration());
    // No progress before the duration is known.
    const double progress = duration > 0 ? std::min(position / duration, 1.0) : 0;
    // Position 15 of 60 gives 0.25 and sets the flag; position 0 or an unknown duration clears it,
    // which keeps observeItem from reporting kPlaying too early.
    isTurePlay_ = progress > 0;
    if (progress > 0 && player_->rate() == 1) setState(kPlaying);
    if (auto d = delegate()) d->DGCacheVideoPlayerCurrentTime(position, duration, progress);
}

// The zeros go out first, then kPaused, then the success call, so a delegate that starts another
// video there is not reset afterwards. Only the reported numbers return to zero; the player is not
// moved.
void DGCacheVideoPlayer::didFinishAction() {
    auto d = delegate();
    if (d) d->DGCacheVideoPlayerCurrentTime(0, 0, 0);
    if (d) d->DGCacheVideoCacheProgress(0);
    setState(kPaused);
    if (d) d->DGCacheVideoPlaySuccessful();
}

void DGCacheVideoPlayer::resourceLoaderCacheProgress(DGVideoResourceLoader& loader,
                                                     double progress) {
    // A loader replaced by a later setPlayUrl may still report, and its progress would be shown
    // for the wrong video.
    if (&loader != resourceLoader_.get()) return;
    if (auto d = delegate()) d->DGCacheVideoCacheProgress(progress);
}

void DGCacheVideoPlayer::failure(DGVideoResourceLoader& loader, const NSError& error) {
    if (&loader != resourceLoader_.get()) return;
    if (auto d = delegate()) d->DGCacheVideoPlayFailed(error);
}

void DGCacheVideoPlayer::precacheUrl(const std::string& url, const std::string& key) {
    if (url.empty() || key.empty()) return;
    precacheQueue_.push_back({url, key});
    // An empty precache_ means the queue is idle; otherwise the running download starts the next
    // entry when it ends.
    if (!precache_) startNextPrecache();
}

void DGCacheVideoPlayer::startNextPrecache() {
    // Drops the finished downloader first, so an exhausted queue leaves precache_ empty and the
    // next precacheUrl can start.
    precache_.reset();
    while (!precacheQueue_.empty()) {
        Precache next = std::move(precacheQueue_.front());
        precacheQueue_.pop_front();
        // Checked when the entry's turn comes, not when it is queued, so a key queued twice or
        // cached meanwhile by playback is not fetched again.
        if (DGVideoStrFileHandle::myCacheFileIsExist(next.key)) continue;
        auto address = NSURL::URLWithString(next.url);
        // A prefix test, so both http and https pass. Other entries are dropped and the loop tries
        // the next one.
        if (!address || address->scheme().rfind("http", 0) != 0) continue;
        precache_ = alloc<DGVideoDownloadManager>();
        precache_->path = next.key;
        precache_->requestURL = address;
        precache_->originalURL = address;
        precache_->isCache = true;
        precache_->downloadManagerDelegate =
            std::static_pointer_cast<DGVideoDownloadManagerDelegate>(
                std::static_pointer_cast<DGCacheVideoPlayer>(shared_from_this()));
        // The delegate and precache_ are set before the start, so even an immediate failure is
        // recognised and moves the queue on.
        precache_->startRequest();
        return;
    }
}

void DGCacheVideoPlayer::failure(DGVideoDownloadManager& manager, const NSError&) {
    // A failed key is not queued again; the queue simply goes on to the next one.
    if (&manager != precache_.get()) return;
    // The next turn: the failing downloader is still on the stack.
    Weak<DGCacheVideoPlayer> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak] {
        // Until this runs precache_ is still set, so a precacheUrl call in between only queues its
        // key, which is then picked up here.
        if (auto self = weak.lock()) self->startNextPrecache();
    });
}

void DGCacheVideoPlayer::downloadFinished(DGVideoDownloadManager& manager) {
    // Success moves the queue on in the same way as a failure; the empty error is not read.
    failure(manager, NSError());
}
