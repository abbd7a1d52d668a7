#pragma once
// One piece of media a player plays, with its virtual playback state. A file
// item is probed and then fully buffered; a streamed item (an asset whose URL
// the resource loader answers) asks for the resource's length (bytes 0..2),
// then for all bytes from 0, and after a seek outside what is buffered for
// the bytes from about t × bytes per second; its buffered range grows with
// the bytes answered. Time moves on the platform clock while the player's
// rate is above 0 and the buffer covers it. Main thread only.
//
// Observable keys: "status", "duration", "loadedTimeRanges",
// "playbackBufferEmpty", "playbackLikelyToKeepUp".
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "Core/NSObject.h"
#include "CoreMedia/CMTime.h"
#include "CoreMedia/CMTimeRange.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Media/MediaInfo.h"

class AVAsset;
class AVURLAsset;
class AVPlayer;
class AVAssetResourceLoadingRequest;
class NSTimer;

enum class AVPlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* AVPlayerItemFailedToPlayToEndTimeNotification =
    "AVPlayerItemFailedToPlayToEndTimeNotification";

class AVPlayerItem : public NSObject {
    PF_CLASS(AVPlayerItem, NSObject)
  public:
    using SeekCompletion = std::function<void(bool finished)>;

    AVPlayerItem() = default;
    ~AVPlayerItem() override;
    static Ref<AVPlayerItem> playerItemWithURL(const NSURL& url);
    static Ref<AVPlayerItem> playerItemWithAsset(const Ref<AVAsset>& asset);

    const Ref<AVAsset>& asset() const { return asset_; }
    AVPlayerItemStatus status() const { return status_; }
    const std::optional<NSError>& error() const { return error_; }
    // kCMTimeIndefinite until the item is ready.
    CMTime duration() const { return duration_; }
    CMTime currentTime() const;
    const std::vector<CMTimeRange>& loadedTimeRanges() const { return loadedTimeRanges_; }
    bool isPlaybackBufferEmpty() const { return bufferEmpty_; }
    bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_; }

    // Lands on the keyframe before `time` (any tolerance).
    void seekToTime(CMTime time, SeekCompletion completion = nullptr);
    // Lands within [time − before, time + after]: on the keyframe before
    // `time` when that is close enough, else on the one after, else on
    // `time` itself. A seek made before the last one finished ends that one
    // with finished = false.
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                    SeekCompletion completion = nullptr);

    std::any valueForKey(const std::string& key) const override;

    // The bytes of a streamed item buffered so far from offset 0 (tests and
    // the player layer read frames of a fully buffered stream from them).
    bool isFullyBuffered() const;

  private:
    friend class AVPlayer;
    // The player that plays this item; loading starts with the first one.
    void attach(const Ref<AVPlayer>& player);
    void detach();
    // The player's rate: 0 pauses, above 0 plays.
    void setPlaybackRate(double rate);
    bool isAdvancing() const { return advancing_; }

    // ---- Timing (AVPlayerItem.cpp) ----
    double nowSeconds() const;
    double playableEndSeconds() const;
    void reanchor();
    void updateAdvancing();
    void onEdge();
    void updateBufferFlags();
    void becomeReady(double durationSeconds);
    void fail(NSError error);
    double landingFor(double target, double before, double after) const;

    // ---- Streaming (AVPlayerItemStreaming.cpp) ----
    void startLoading();
    void startStreaming();
    void requestContentInformation();
    void requestData(int64_t offset);
    void cancelDataRequest();
    void issue(const Ref<AVAssetResourceLoadingRequest>& request);
    void contentInformationArrived(uint64_t id, std::optional<NSError> error);
    void dataArrived(uint64_t id, int64_t offset, std::vector<uint8_t> bytes);
    void dataFinished(uint64_t id, std::optional<NSError> error);
    void tryProbeStream(bool force);
    void updateStreamRanges();
    bool isStreaming() const;

    Ref<AVAsset> asset_;
    Weak<AVPlayer> player_;
    bool loadingStarted_ = false;

    AVPlayerItemStatus status_ = AVPlayerItemStatus::Unknown;
    std::optional<NSError> error_;
    CMTime duration_ = kCMTimeIndefinite;
    std::vector<CMTimeRange> loadedTimeRanges_;
    bool bufferEmpty_ = true;
    bool likelyToKeepUp_ = false;
    std::optional<platform::MediaInfo> info_;

    double rate_ = 0;
    bool advancing_ = false;
    bool stalled_ = false;
    bool ended_ = false;
    double anchorSeconds_ = 0;
    int64_t anchorNs_ = 0;
    Ref<NSTimer> edgeTimer_;
    uint64_t seekGeneration_ = 0;
    SeekCompletion pendingSeek_;

    // Streaming state.
    uint64_t nextRequestId_ = 1;
    uint64_t infoRequestId_ = 0;
    uint64_t dataRequestId_ = 0;
    Ref<AVAssetResourceLoadingRequest> infoRequest_;
    Ref<AVAssetResourceLoadingRequest> dataRequest_;
    int64_t contentLength_ = 0;
    std::vector<uint8_t> bytes_;
    int64_t rangeStart_ = 0;     // first byte of the running data request
    int64_t rangeReceived_ = 0;  // bytes received in a row from rangeStart_
    int64_t prefixBytes_ = 0;    // bytes received in a row from offset 0
    int64_t lastProbeAt_ = 0;
};
