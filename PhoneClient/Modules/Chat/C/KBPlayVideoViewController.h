#pragma once
// One video message full screen on black: a loading overlay until it plays,
// a close button at the top left and a bottom bar with a pause button, the
// position, a download bar under a position slider, and the duration; at
// the end the bar gives way to a large play button in the middle. It plays
// through the shared caching player and is its delegate while open. A
// failed player or download shows "视频加载失败"; the screen stays open.
#include <functional>

#include "PhoneClient/Modules/Chat/V/VideoView/DGCacheVideoPlayer.h"
#include "UIKit/Graphics/UIColor.h"
#include "app/Base/ZVBasicVc.h"

class KBChatBaseMessage;
class UIButton;
class UILabel;
class UIProgressView;
class UISlider;

class KBPlayVideoViewController : public ZVBasicVc, public DGCacheVideoPlayerDelegate {
    PF_CLASS(KBPlayVideoViewController, ZVBasicVc)

  public:
    static constexpr const char* kLoadFailedText = "视频加载失败";

    ~KBPlayVideoViewController() override;

    Ref<KBChatBaseMessage> message;
    // Called with nothing once the screen has been dismissed.
    std::function<void(Ref<NSObject>)> block;

    void viewDidLoad() override;
    void buildVideoNavBar();
    void updatePlay();
    void playSliderChange(UISlider* slider);
    // The bar's pause button: pauses a playing video, resumes a paused one.
    void stopButtonAction();
    void dismiss();
    void save();
    static UIColor colorWithHex(uint32_t rgb, double alpha);

    // DGCacheVideoPlayerDelegate
    void DGCacheVideoPlayFailed(const NSError& error) override;
    void DGCacheVideoPlaySuccessful() override;
    void DGCacheVideoPlayStatusChanged(uint64_t state) override;
    void DGCacheVideoCacheProgress(double progress) override;
    void DGCacheVideoPlayerCurrentTime(double current, double duration, double progress) override;

    const Ref<UIView>& playerView() const { return playerView_; }
    const Ref<UIButton>& cancelbtn() const { return cancelbtn_; }
    const Ref<UIView>& navBar() const { return navBar_; }
    const Ref<UILabel>& currentTimeLabel() const { return currentTimeLabel_; }
    const Ref<UILabel>& totolTimeLabel() const { return totolTimeLabel_; }
    const Ref<UIProgressView>& videoProgressView() const { return videoProgressView_; }
    const Ref<UISlider>& playSlider() const { return playSlider_; }
    const Ref<UIButton>& stopButton() const { return stopButton_; }
    const Ref<UIButton>& stopFullButton() const { return stopFullButton_; }

  private:
    Ref<UIView> playerView_;
    Ref<UIButton> cancelbtn_;
    Ref<UIView> navBar_;
    Ref<UILabel> currentTimeLabel_;
    Ref<UILabel> totolTimeLabel_;
    Ref<UIProgressView> videoProgressView_;
    Ref<UISlider> playSlider_;
    Ref<UIButton> stopButton_;
    Ref<UIButton> stopFullButton_;
    uint64_t playState_ = DGCacheVideoPlayer::kStopped;
};
