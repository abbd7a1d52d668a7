/*
 * Plays one item at a time and mirrors its state. play() records a wish, and the rate turns 1 only
 * when the item is ready, either at once or later through itemStatusDidChange(). The item also
 * reports when its time starts or stops moving, which starts or stops the observers' timers, and
 * when it reaches its end, which clears the wish. The player owns the item while the item points
 * back weakly, so the old item is detached before a new one is attached.
 */
#include "AVFoundation/AVPlayer.h"

#include <algorithm>
#include <cmath>

#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVPlayerTimeObserver.h"
#include "Foundation/RunLoop/NSTimer.h"

Ref<AVPlayer> AVPlayer::playerWithPlayerItem(const Ref<AVPlayerItem>& item) {
    auto player = alloc<AVPlayer>();
    player->replaceCurrentItemWithPlayerItem(item);
    return player;
}

Ref<AVPlayer> AVPlayer::playerWithURL(const NSURL& url) {
    return playerWithPlayerItem(AVPlayerItem::playerItemWithURL(url));
}

AVPlayer::~AVPlayer() {
    // A caller may still hold an observer's token, which keeps the observer and its timer alive,
    // so the timers are stopped explicitly.
    for (auto& o : observers_)
        if (o->timer) o->timer->invalidate();
    if (item_) item_->player_.reset();
}

void AVPlayer::replaceCurrentItemWithPlayerItem(const Ref<AVPlayerItem>& item) {
    if (item == item_) return;
    // Detaching sets the old item's rate to 0 while it still knows this player, so the stop is
    // reported here before item_ changes.
    if (item_) item_->detach();
    stopObserverTimers();
    willChangeValueForKey("currentItem");
    item_ = item;
    didChangeValueForKey("currentItem");
    if (!item_) return;
    item_->attach(std::static_pointer_cast<AVPlayer>(shared_from_this()));
    // The item may have become ready or failed before it was attached; no further status change
    // would announce that, so its present status is taken over now.
    itemStatusDidChange();
}

void AVPlayer::play() {
    wantsToPlay_ = true;
    if (item_ && item_->status() == AVPlayerItemStatus::ReadyToPlay) {
        setRateValue(1);
        item_->setPlaybackRate(1);
    }
}

void AVPlayer::pause() {
    wantsToPlay_ = false;
    // The item stops first, so its time already stands still when observers hear of the new rate.
    if (item_) item_->setPlaybackRate(0);
    setRateValue(0);
}

void AVPlayer::setRateValue(float rate) {
    if (rate_ != rate) kvoSet("rate", rate_, rate);
}

std::optional<NSError> AVPlayer::error() const {
    return item_ ? item_->error() : std::nullopt;
}

void AVPlayer::setVolume(float volume) {
    // NaN needs its own case, as std::clamp would let it through: each comparison with NaN is
    // false. A volume of 15 becomes 10, and -1 becomes 0.
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 10.0f);
}

CMTime AVPlayer::currentTime() const {
    return item_ ? item_->currentTime() : kCMTimeZero;
}

void AVPlayer::seekToTime(CMTime time, std::function<void(bool)> completion) {
    if (item_)
        item_->seekToTime(time, std::move(completion));
    else if (completion)
        dispatch_async(dispatch_get_main_queue(), [completion] { completion(false); });
}

void AVPlayer::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                          std::function<void(bool)> completion) {
    if (item_)
        item_->seekToTime(time, toleranceBefore, toleranceAfter, std::move(completion));
    else if (completion)
        dispatch_async(dispatch_get_main_queue(), [completion] { completion(false); });
}

void AVPlayer::itemStatusDidChange() {
    if (!item_) return;
    switch (item_->status()) {
        case AVPlayerItemStatus::ReadyToPlay:
            if (status_ != AVPlayerStatus::ReadyToPlay)
                kvoSet("status", status_, AVPlayerStatus::ReadyToPlay);
            // A play() made before the item was ready takes effect here.
            if (wantsToPlay_) {
                setRateValue(1);
                item_->setPlaybackRate(1);
            }
            break;
        case AVPlayerItemStatus::Failed:
            kvoSet("status", status_, AVPlayerStatus::Failed);
            setRateValue(0);
            break;
        case AVPlayerItemStatus::Unknown:
            break;
    }
}

void AVPlayer::itemAdvancingDidChange(bool advancing) {
    if (advancing)
        startObserverTimers();
    else
        stopObserverTimers();
}

void AVPlayer::itemDidPlayToEnd() {
    // With the wish cleared, an item that becomes ready later does not start by itself.
    wantsToPlay_ = false;
    if (item_) item_->setPlaybackRate(0);
    setRateValue(0);
}

void AVPlayer::startObserverTimers() {
    Weak<AVPlayer> weakPlayer = weakFrom(this);
    for (auto& o : observers_) {
        // Observers whose timer already runs keep their rhythm, so this can also be called when
        // one more is added during playback.
        if (o->timer) continue;
        // The observer owns the timer, whose block must therefore not own the observer, or neither
        // would be freed.
        Weak<AVPlayerTimeObserver> weakObserver = o;
        o->timer =
            NSTimer::scheduledTimerWithTimeInterval(o->interval, true, [weakPlayer, weakObserver] {
                auto self = weakPlayer.lock();
                auto observer = weakObserver.lock();
                if (!self || !observer) return;
                const CMTime now = self->currentTime();
                // The block is copied so that it outlives the observer. A call already queued
                // still runs after removeTimeObserver().
                auto block = observer->block;
                dispatch_async(observer->queue, [block, now] { block(now); });
            });
    }
}

void AVPlayer::stopObserverTimers() {
    for (auto& o : observers_) {
        if (o->timer) o->timer->invalidate();
        // A null timer is what lets startObserverTimers() schedule this observer again.
        o->timer = nullptr;
    }
}

Ref<NSObject> AVPlayer::addPeriodicTimeObserverForInterval(CMTime interval, dispatch_queue_t queue,
                                                           TimeObserverBlock block) {
    auto observer = alloc<AVPlayerTimeObserver>();
    const double seconds = CMTimeGetSeconds(interval);
    // A zero or unreadable interval would spin the main loop.
    observer->interval = std::isfinite(seconds) && seconds > 0.001 ? seconds : 0.001;
    observer->queue = queue ? queue : dispatch_get_main_queue();
    observer->block = std::move(block);
    observers_.push_back(observer);
    // If time stands still, the timer waits for itemAdvancingDidChange(true).
    if (item_ && item_->isAdvancing()) startObserverTimers();
    return observer;
}

void AVPlayer::removeTimeObserver(const Ref<NSObject>& observer) {
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const Ref<AVPlayerTimeObserver>& o) { return o == observer; });
    if (it == observers_.end()) return;
    if ((*it)->timer) (*it)->timer->invalidate();
    observers_.erase(it);
}

std::any AVPlayer::valueForKey(const std::string& key) const {
    if (key == "rate") return rate_;
    if (key == "status") return status_;
    if (key == "currentItem") return item_;
    return {};
}
