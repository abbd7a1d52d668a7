#pragma once
// The virtual player: plays its current item on the platform clock, reports
// its rate and status through key-value observation and calls periodic time
// observers every interval while the time moves. Main thread only.
//
// Observable keys: "rate", "status", "currentItem".
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "Core/NSObject.h"
#include "CoreMedia/CMTime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

class AVPlayerItem;
class NSTimer;
class AVPlayerTimeObserver;

enum class AVPlayerStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

class AVPlayer : public NSObject {
    PF_CLASS(AVPlayer, NSObject)
  public:
    using TimeObserverBlock = std::function<void(CMTime)>;

    AVPlayer() = default;
    ~AVPlayer() override;
    static Ref<AVPlayer> playerWithPlayerItem(const Ref<AVPlayerItem>& item);
    static Ref<AVPlayer> playerWithURL(const NSURL& url);

    const Ref<AVPlayerItem>& currentItem() const { return item_; }
    void replaceCurrentItemWithPlayerItem(const Ref<AVPlayerItem>& item);

    // Playing starts once the item is ready: the rate turns 1 then.
    void play();
    void pause();
    float rate() const { return rate_; }
    AVPlayerStatus status() const { return status_; }
    std::optional<NSError> error() const;
    // Clamped to 0…10 (callers scale loudness above the unit level).
    float volume() const { return volume_; }
    void setVolume(float volume);
    CMTime currentTime() const;

    void seekToTime(CMTime time, std::function<void(bool)> completion = nullptr);
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                    std::function<void(bool)> completion = nullptr);

    // `block` runs on `queue` (null: main) every `interval` of clock time
    // while the time moves, with the current time. Keep the returned token
    // to remove the observer.
    Ref<NSObject> addPeriodicTimeObserverForInterval(CMTime interval, dispatch_queue_t queue,
                                                     TimeObserverBlock block);
    void removeTimeObserver(const Ref<NSObject>& observer);

    std::any valueForKey(const std::string& key) const override;

  private:
    friend class AVPlayerItem;
    void itemStatusDidChange();
    void itemAdvancingDidChange(bool advancing);
    void itemDidPlayToEnd();
    void setRateValue(float rate);
    void startObserverTimers();
    void stopObserverTimers();

    Ref<AVPlayerItem> item_;
    bool wantsToPlay_ = false;
    float rate_ = 0;
    AVPlayerStatus status_ = AVPlayerStatus::Unknown;
    float volume_ = 1;
    std::vector<Ref<AVPlayerTimeObserver>> observers_;
};
