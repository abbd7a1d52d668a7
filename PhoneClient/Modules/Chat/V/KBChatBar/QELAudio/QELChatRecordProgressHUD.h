#pragma once
// The overlay over the whole window while a voice clip records: a dark box
// with the seconds left of a 60-second countdown, a microphone, a cycling
// level picture and the "取消" and "发送" buttons. It calls the caller's
// send closure (only while the device is online) and cancel closure, and
// fades out with a result text when the caller dismisses it. It never
// stops a recording and never dismisses itself. One shared instance; main
// thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "UIKit/UIView.h"

class NSTimer;
class UIButton;
class UIImageView;
class UILabel;

class QELChatRecordProgressHUD : public UIView {
    PF_CLASS(QELChatRecordProgressHUD, UIView)

  public:
    static constexpr const char* kOfflineText = "当前断网断开, 无法发送消息";
    static constexpr double kCountdownSeconds = 60;

    QELChatRecordProgressHUD();
    ~QELChatRecordProgressHUD() override;

    static Ref<QELChatRecordProgressHUD> sharedView();
    static void showforSend(std::function<void()> send, std::function<void()> cancel);
    static void show();
    static void dismissWithProgressState(uint64_t state);
    static void dismissWithMessage(const std::string& message);
    static void changeSubTitle(const std::string& text);
    // Ticks since the last show; kept after a dismiss.
    static double seconds();

    void showSend(std::function<void()> send, std::function<void()> cancel);
    void showInstance();
    void dismiss();
    void timerAction();
    void sendAction();
    void cancelAction();
    void setProgressState(uint64_t state);
    uint64_t progressState() const { return progressState_; }
    void setSubTitle(const std::string& text);

    double secondsCounted() const { return seconds_; }
    double timeLeft() const { return time_; }
    bool isCounting() const { return timer_ != nullptr; }
    const Ref<UILabel>& centerLabel() const { return centerLabel_; }
    const Ref<UIView>& edgeImageView() const { return edgeImageView_; }
    const Ref<UIButton>& sendBtn() const { return sendBtn_; }
    const Ref<UIButton>& cancelBtn() const { return cancelBtn_; }
    const Ref<UIImageView>& imageView() const { return imageView_; }
    const Ref<UIImageView>& vimageView() const { return vimageView_; }
    const Ref<UILabel>& titleLabel() const { return titleLabel_; }
    const Ref<UILabel>& subTitleLabel() const { return subTitleLabel_; }

  private:
    void setup();
    void stopTimer();
    // The fade of the state: 1.5 s for the too-short state 2, else 1.0 s.
    double fadeDuration() const { return progressState_ == 2 ? 1.5 : 1.0; }

    Ref<NSTimer> timer_;
    Ref<UIView> edgeImageView_;
    Ref<UILabel> centerLabel_;
    Ref<UILabel> titleLabel_;
    Ref<UIImageView> imageView_;
    Ref<UIImageView> vimageView_;
    Ref<UIButton> sendBtn_;
    Ref<UIButton> cancelBtn_;
    Ref<UILabel> subTitleLabel_;
    uint64_t progressState_ = 0;
    double seconds_ = 0;
    double time_ = kCountdownSeconds;
    std::function<void()> send_;
    std::function<void()> cancel_;
};
