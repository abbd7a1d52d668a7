#pragma once
// The one video player of the process. Given a URL and a cache key it plays
// the key's cached file when there is one, else streams the URL through a
// resource loader whose first download lands in the cache, so the next play
// needs no network. It draws into the layer the caller gives and reports
// play state, position, download progress, failures and the end of the
// video to one delegate.
//
// Pre-caching never touches playback: precacheUrl() queues a key and
// downloads the queued keys one at a time, in arrival order, into the cache
// (each success posts "kVideoDownloadSuccess"); a key already cached is
// skipped. Main thread only.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoDownloadManager.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoResourceLoader.h"

class AVPlayer;
class AVPlayerItem;
class AVPlayerLayer;
class CALayer;

// Every method optional.
class DGCacheVideoPlayerDelegate {
  public:
    virtual ~DGCacheVideoPlayerDelegate() = default;
    virtual void DGCacheVideoPlayFailed(const NSError& error) {}
    virtual void DGCacheVideoPlaySuccessful() {}
    virtual void DGCacheVideoPlayStatusChanged(uint64_t state) {}
    virtual void DGCacheVideoCacheProgress(double progress) {}
    virtual void DGCacheVideoPlayerCurrentTime(double current, double duration, double progress) {}
};

class DGCacheVideoPlayer : public NSObject,
                           public DGVideoResourceLoaderDelegate,
                           public DGVideoDownloadManagerDelegate {
    PF_CLASS(DGCacheVideoPlayer, NSObject)

  public:
    enum PlayState : uint64_t {
        kPlaying = 1,
        kPaused = 2,
        kLoading = 3,
        kStopped = 4,
        kFailed = 5
    };
    static constexpr const char* kErrorDomain = "com.my.error.domaion";
    static constexpr int64_t kErrorCode = 101;
    static constexpr const char* kFailureReason = "不缓存播放错误";

    DGCacheVideoPlayer();
    ~DGCacheVideoPlayer() override;
    static Ref<DGCacheVideoPlayer> shareInstance();

    void setPlayUrl(const std::string& url, const std::string& videoGravity,
                    const Ref<CALayer>& addViewLayer, bool isCache, CGRect layerFrame);
    // 1 play, 2 pause, 3 stop and release; others nothing.
    void playOperate(uint64_t operation);
    void seekTime(uint64_t seconds);
    double durationTime() const;
    void setVolumeValue(double volume);
    double getVolueValue() const;
    uint64_t currentPlayeStatus() const { return innerPlayState_; }

    // Downloads `url` into the cache under `key` when it is not there yet,
    // after the keys queued before it. Playback is left alone.
    void precacheUrl(const std::string& url, const std::string& key);
    size_t precacheQueueLength() const { return precacheQueue_.size() + (precache_ ? 1 : 0); }

    std::string path;  // the cache key of the next setPlayUrl
    Weak<DGCacheVideoPlayerDelegate> DGCacheVideoDelegate;

    const std::string& url() const { return url_; }
    bool isNeedCache() const { return isNeedCache_; }
    bool isTurePlay() const { return isTurePlay_; }
    const Ref<AVPlayer>& player() const { return player_; }
    const Ref<AVPlayerItem>& playerItem() const { return playerItem_; }
    const Ref<AVPlayerLayer>& layer() const { return layer_; }
    const Ref<DGVideoResourceLoader>& resourceLoader() const { return resourceLoader_; }

    // DGVideoResourceLoaderDelegate
    void resourceLoaderCacheProgress(DGVideoResourceLoader& loader, double progress) override;
    void failure(DGVideoResourceLoader& loader, const NSError& error) override;
    // DGVideoDownloadManagerDelegate (the pre-cache downloads)
    void updateCacheProgressIsNeed(DGVideoDownloadManager& manager, bool isCache) override {}
    void failure(DGVideoDownloadManager& manager, const NSError& error) override;
    void downloadFinished(DGVideoDownloadManager& manager) override;

  private:
    struct Precache {
        std::string url;
        std::string key;
    };
    void setState(uint64_t state);
    void attachLayer(const Ref<CALayer>& target);
    void addMyObserver();
    void removeMyObserver();
    void observeItem(const std::string& key);
    void timeReport(double position);
    void didFinishAction();
    void startNextPrecache();
    Ref<DGCacheVideoPlayerDelegate> delegate() const { return DGCacheVideoDelegate.lock(); }

    bool isNeedCache_ = false;
    bool isTurePlay_ = false;
    std::string url_;
    uint64_t innerPlayState_ = kStopped;
    Ref<AVPlayer> player_;
    Ref<AVPlayerLayer> layer_;
    Ref<AVPlayerItem> playerItem_;
    Ref<NSObject> playerObserver_;
    Ref<DGVideoResourceLoader> resourceLoader_;
    Weak<CALayer> needAddLayer_;
    CGRect videoFrame_{};
    std::string currentVideoGravity_;
    std::vector<KVOToken> itemTokens_;
    KVOToken rateToken_;
    NotificationToken endToken_;
    std::deque<Precache> precacheQueue_;
    Ref<DGVideoDownloadManager> precache_;
};
