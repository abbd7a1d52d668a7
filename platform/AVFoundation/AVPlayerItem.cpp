/*
 * Keeps media time without ticking: the position is an anchor plus the clock time since then times
 * the rate, capped at the end of what can be played. Changes of rate or position lead to
 * updateAdvancing(), which decides whether time moves and sets one timer for the moment the media
 * or its buffered part runs out. onEdge() then ends the item or stalls it until
 * updateBufferFlags() sees enough media. Code that changes the rate or resumes time must set a
 * fresh anchor first, or past clock time would be counted wrongly.
 */
#include "AVFoundation/AVPlayerItem.h"

#include <algorithm>
#include <cmath>

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "Core/Clock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/RunLoop/NSTimer.h"

namespace {

// Buffered time ahead of the play head that counts as likely to keep up.
constexpr double kKeepUpMarginSeconds = 2.0;
// Times closer than this are the same instant (clock and media rounding).
constexpr double kEpsilon = 1e-6;
// 600 divides evenly by 24, 25 and 30, so frame times at those rates are exact.
constexpr CMTimeScale kTimescale = 600;

// Only NaN takes the fallback; infinity passes through, so an unlimited seek tolerance stays
// unlimited.
double seconds(CMTime t, double fallback) {
    double s = CMTimeGetSeconds(t);
    return std::isnan(s) ? fallback : s;
}

}  // namespace

Ref<AVPlayerItem> AVPlayerItem::playerItemWithURL(const NSURL& url) {
    return playerItemWithAsset(AVURLAsset::URLAssetWithURL(url));
}

Ref<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const Ref<AVAsset>& asset) {
    auto item = alloc<AVPlayerItem>();
    item->asset_ = asset;
    return item;
}

AVPlayerItem::~AVPlayerItem() {
    if (edgeTimer_) edgeTimer_->invalidate();
}

void AVPlayerItem::attach(const Ref<AVPlayer>& player) {
    // Set before loading starts, so that a result reported at once already reaches the player.
    player_ = player;
    if (!loadingStarted_) {
        loadingStarted_ = true;
        startLoading();
    }
}

void AVPlayerItem::detach() {
    // Must come before the reset, or the player would not hear that time stopped.
    setPlaybackRate(0);
    player_.reset();
}

CMTime AVPlayerItem::currentTime() const {
    return CMTimeMakeWithSeconds(nowSeconds(), kTimescale);
}

// From an anchor of 10 s, 3 s later at rate 1, this gives 13 s, or 12 s if only 12 s are playable.
double AVPlayerItem::nowSeconds() const {
    if (!advancing_) return anchorSeconds_;
    double elapsed = double(platform::clock().monotonicNs() - anchorNs_) / 1e9;
    return std::min(anchorSeconds_ + elapsed * rate_, playableEndSeconds());
}

// Estimates time from bytes as if they were spread evenly over the duration. For 200 s in
// 1,000,000 bytes, a range from byte 250,000 with 250,000 received ends at half the resource, so
// at 100 s.
double AVPlayerItem::playableEndSeconds() const {
    const double d = seconds(duration_, 0);
    if (!isStreaming() || isFullyBuffered() || contentLength_ <= 0) return d;
    return std::min(d, double(rangeStart_ + rangeReceived_) / double(contentLength_) * d);
}

void AVPlayerItem::reanchor() {
    // The position must be read before anchorNs_ moves, as it is computed from the old one.
    anchorSeconds_ = nowSeconds();
    anchorNs_ = platform::clock().monotonicNs();
}

void AVPlayerItem::setPlaybackRate(double rate) {
    // Time elapsed so far is settled at the old rate before the new one applies.
    reanchor();
    rate_ = std::max(0.0, rate);
    if (rate_ > 0 && ended_) {
        // Playing again after the end starts over, as the device does.
        ended_ = false;
        anchorSeconds_ = 0;
        updateBufferFlags();
    }
    updateAdvancing();
}

void AVPlayerItem::updateAdvancing() {
    const bool should =
        rate_ > 0 && status_ == AVPlayerItemStatus::ReadyToPlay && !stalled_ && !ended_;
    // The old timer was set for an earlier rate, position or edge, so it is dropped even if time
    // keeps moving. From 10 s with 40 s playable at rate 1.5, the new wait is 20 s.
    if (edgeTimer_) {
        edgeTimer_->invalidate();
        edgeTimer_ = nullptr;
    }
    const bool changed = should != advancing_;
    advancing_ = should;
    if (advancing_) {
        // The next moment something happens by itself: the end, or the edge
        // of what is buffered.
        const double wait = std::max(0.0, (playableEndSeconds() - anchorSeconds_) / rate_);
        Weak<AVPlayerItem> weak = weakFrom(this);
        edgeTimer_ = NSTimer::scheduledTimerWithTimeInterval(wait, false, [weak] {
            if (auto self = weak.lock()) self->onEdge();
        });
    }
    // A mere reschedule is not reported, so the player's observer timers run on undisturbed.
    if (changed)
        if (auto player = player_.lock()) player->itemAdvancingDidChange(advancing_);
}

void AVPlayerItem::onEdge() {
    edgeTimer_ = nullptr;
    reanchor();
    const double d = seconds(duration_, 0);
    // The position is capped at the playable end, so comparing it with the duration tells the real
    // end from a buffer that ran out.
    if (anchorSeconds_ >= d - kEpsilon) {
        anchorSeconds_ = d;
        ended_ = true;
        updateAdvancing();
        NSNotificationCenter::defaultCenter()->postNotificationName(
            AVPlayerItemDidPlayToEndTimeNotification, Ref<NSObject>(shared_from_this()));
        if (auto player = player_.lock()) player->itemDidPlayToEnd();
        return;
    }
    // Out of buffered media before the end: wait for more bytes.
    stalled_ = true;
    updateBufferFlags();
    updateAdvancing();
}

void AVPlayerItem::updateBufferFlags() {
    // Before the item is ready its duration can read as 0, which would pass for buffered to the
    // end.
    if (status_ != AVPlayerItemStatus::ReadyToPlay) return;
    const double now = nowSeconds();
    const double end = playableEndSeconds();
    const double d = seconds(duration_, 0);
    const bool reachesEnd = end >= d - kEpsilon;
    const bool empty = !reachesEnd && end <= now + kEpsilon;
    // With 1 s ahead the buffer is neither empty nor likely to keep up; 2 s are enough, and so is
    // less when the buffer reaches the end.
    const bool likely = reachesEnd || end - now >= kKeepUpMarginSeconds;
    // Observers hear of changes only, as on the device.
    if (bufferEmpty_ != empty) kvoSet("playbackBufferEmpty", bufferEmpty_, empty);
    if (likelyToKeepUp_ != likely) kvoSet("playbackLikelyToKeepUp", likelyToKeepUp_, likely);
    // A stall ends only with the full margin, not with the first new bytes, so playback does not
    // stop again at once.
    if (stalled_ && likely) {
        stalled_ = false;
        // Renews the clock anchor, so the time spent stalled does not count as played.
        reanchor();
        updateAdvancing();
    } else if (advancing_) {
        // The buffered edge moved: reschedule the wait for it.
        reanchor();
        updateAdvancing();
    }
}

void AVPlayerItem::becomeReady(double durationSeconds) {
    // The duration comes before the status, so an observer told that the item is ready can already
    // read it.
    kvoSet("duration", duration_, CMTimeMakeWithSeconds(durationSeconds, kTimescale));
    kvoSet("status", status_, AVPlayerItemStatus::ReadyToPlay);
    if (auto player = player_.lock()) player->itemStatusDidChange();
    if (isStreaming())
        updateStreamRanges();
    else
        kvoSet("loadedTimeRanges", loadedTimeRanges_,
               std::vector<CMTimeRange>{CMTimeRangeMake(kCMTimeZero, duration_)});
    // The player may have started playback above, so this also reschedules the edge timer for the
    // ranges now known.
    updateBufferFlags();
}

void AVPlayerItem::fail(NSError error) {
    if (status_ == AVPlayerItemStatus::Failed) return;
    // Fixes the position reached while time still counts as moving; updateAdvancing() then stops
    // it, as the status is no longer ready.
    reanchor();
    error_ = std::move(error);
    kvoSet("status", status_, AVPlayerItemStatus::Failed);
    updateAdvancing();
    if (auto player = player_.lock()) player->itemStatusDidChange();
}

// Needs keyframe times in ascending order. With keyframes at 0, 2 and 4 s and a target of 3 s,
// unlimited tolerances land on 2; 0.5 s before and 1 s after land on 4; zero tolerances stay at 3.
double AVPlayerItem::landingFor(double target, double before, double after) const {
    if (!info_ || info_->keyframeTimes.empty()) return target;
    const auto& keys = info_->keyframeTimes;
    // The small allowance keeps a keyframe that rounding put just below the target among the
    // candidates.
    auto next = std::lower_bound(keys.begin(), keys.end(), target - kEpsilon);
    if (next != keys.end() && std::fabs(*next - target) <= kEpsilon) return *next;
    if (next != keys.begin()) {
        double previous = *std::prev(next);
        if (target - previous <= before + kEpsilon) return previous;
    }
    if (next != keys.end() && *next - target <= after + kEpsilon) return *next;
    return target;
}

void AVPlayerItem::seekToTime(CMTime time, SeekCompletion completion) {
    seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, std::move(completion));
}

void AVPlayerItem::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                              SeekCompletion completion) {
    // Even a seek rejected below takes a new number, which disarms the completion queued by an
    // earlier one.
    const uint64_t generation = ++seekGeneration_;
    if (pendingSeek_) {
        auto superseded = std::move(pendingSeek_);
        dispatch_async(dispatch_get_main_queue(), [superseded] { superseded(false); });
    }
    // A moved-from std::function has no specified content, so it is emptied explicitly.
    pendingSeek_ = nullptr;
    if (!CMTIME_IS_NUMERIC(time) || status_ != AVPlayerItemStatus::ReadyToPlay) {
        if (completion)
            dispatch_async(dispatch_get_main_queue(), [completion] { completion(false); });
        return;
    }
    const double d = seconds(duration_, 0);
    const double target = std::clamp(CMTimeGetSeconds(time), 0.0, d);
    const double landing = std::clamp(landingFor(target, std::max(0.0, seconds(toleranceBefore, 0)),
                                                 std::max(0.0, seconds(toleranceAfter, 0))),
                                      0.0, d);
    // The anchor is set directly, without reanchor(), since the old position no longer matters.
    anchorSeconds_ = landing;
    anchorNs_ = platform::clock().monotonicNs();
    ended_ = false;
    stalled_ = false;
    if (isStreaming() && contentLength_ > 0 && !isFullyBuffered()) {
        // The buffered range need not begin at 0, so a landing before its start also needs a new
        // request. For 200 s in 1,000,000 bytes, landing at 150 s asks from byte 750,000.
        const double start = double(rangeStart_) / double(contentLength_) * d;
        if (landing < start - kEpsilon || landing > playableEndSeconds() + kEpsilon) {
            // Outside what is buffered: ask for the bytes from about here.
            requestData(int64_t(std::floor(landing / d * double(contentLength_))));
        }
    }
    updateBufferFlags();
    // With some media there but less than the margin, play on until it runs out.
    if (bufferEmpty_) stalled_ = true;
    updateAdvancing();
    pendingSeek_ = std::move(completion);
    Weak<AVPlayerItem> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak, generation] {
        auto self = weak.lock();
        // If a newer seek was made, that one has already answered this completion with false.
        if (!self || self->seekGeneration_ != generation || !self->pendingSeek_) return;
        auto done = std::move(self->pendingSeek_);
        self->pendingSeek_ = nullptr;
        // True means that the position was moved, not that media is buffered there.
        done(true);
    });
}

std::any AVPlayerItem::valueForKey(const std::string& key) const {
    if (key == "status") return status_;
    if (key == "duration") return duration_;
    if (key == "loadedTimeRanges") return loadedTimeRanges_;
    if (key == "playbackBufferEmpty") return bufferEmpty_;
    if (key == "playbackLikelyToKeepUp") return likelyToKeepUp_;
    return {};
}
