#pragma once
// A layer showing its player's video: the frame at the player's current
// time, decoded by the media back-end and placed by the video gravity, or a
// dark placeholder with the time as text while there is no frame to show
// (loading, failed, streamed). It refreshes when the player's status or rate
// changes and every half second while the time moves; displayCurrentFrame
// refreshes it at once. Main thread only.
#include <string>
#include "CoreMedia/CMTime.h"
#include "QuartzCore/CALayer.h"

class AVPlayer;

inline constexpr const char* AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* AVLayerVideoGravityResizeAspectFill =
    "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

class AVPlayerLayer : public CALayer {
    PF_CLASS(AVPlayerLayer, CALayer)
  public:
    AVPlayerLayer();
    ~AVPlayerLayer() override;
    static Ref<AVPlayerLayer> playerLayerWithPlayer(const Ref<AVPlayer>& player);

    const Ref<AVPlayer>& player() const { return player_; }
    void setPlayer(const Ref<AVPlayer>& player);
    const std::string& videoGravity() const { return videoGravity_; }
    void setVideoGravity(const std::string& gravity);

    void displayCurrentFrame();
    // The media time of what the contents show.
    CMTime displayedTime() const { return displayedTime_; }
    bool isShowingPlaceholder() const { return placeholder_; }

  private:
    void watchPlayer();
    void stopWatching();

    Ref<AVPlayer> player_;
    std::string videoGravity_ = AVLayerVideoGravityResizeAspect;
    CMTime displayedTime_ = kCMTimeInvalid;
    bool placeholder_ = true;
    const void* shownItem_ = nullptr;
    KVOToken statusToken_;
    KVOToken rateToken_;
    Ref<NSObject> timeObserver_;
};
