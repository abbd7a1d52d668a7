/*
 * Covers the screen during a recording with a countdown and buttons to cancel or send. The static
 * calls all work on one shared view, built on first use. Showing resets the counters, starts a
 * one-second timer and fades the view into the key window; when the countdown runs out, the timer
 * takes the same path as the send button. Neither button hides the overlay: that takes one of the
 * dismiss calls, which stop the timer, drop the closures and fade the view out.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELChatRecordProgressHUD.h"

#include <cstdio>

#include "Component/HUD/RXHUD.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVAppHooks.h"
#include "ui/Category/UIColorHex.h"

namespace {

// The strong reference keeps the view and its subviews between showings, so setup runs once and
// each show has to reset what changes.
struct SharedHUD {
    Ref<QELChatRecordProgressHUD> view;
};

constexpr CGFloat kBoxSide = 200;

// Rounds to whole seconds: 59.0 gives "还可录音: 59秒".
std::string countdownText(double left) {
    char text[64];
    std::snprintf(text, sizeof text, "还可录音: %.0f秒", left);
    return text;
}

}  // namespace

QELChatRecordProgressHUD::QELChatRecordProgressHUD() = default;

QELChatRecordProgressHUD::~QELChatRecordProgressHUD() {
    // The timer's block holds the view only weakly, so the timer can outlive the view unless it is
    // invalidated here.
    if (timer_) timer_->invalidate();
}

Ref<QELChatRecordProgressHUD> QELChatRecordProgressHUD::sharedView() {
    auto& shared = platform::Runtime::current().slot<SharedHUD>();
    if (!shared.view) {
        shared.view = alloc<QELChatRecordProgressHUD>();
        shared.view->setFrame(UIScreen::mainScreen()->bounds());
        shared.view->setBackgroundColor(UIColor(0, 0, 0, 0.5));
        // Comes after setFrame, because setup centres the box from bounds(), and outside the
        // constructor, because setup calls shared_from_this(), which needs an owning pointer to
        // exist already.
        shared.view->setup();
    }
    return shared.view;
}

void QELChatRecordProgressHUD::setup() {
    const CGRect screen = bounds();
    // Takes every touch while shown: nothing under it can be touched.
    setUserInteractionEnabled(true);

    edgeImageView_ = alloc<UIView>();
    edgeImageView_->setFrame(CGRectMake((screen.size.width - kBoxSide) / 2,
                                        (screen.size.height - kBoxSide) / 2, kBoxSide, kBoxSide));
    edgeImageView_->layer()->setCornerRadius(7);
    edgeImageView_->setClipsToBounds(true);
    edgeImageView_->setBackgroundColor(ColorWithHexString("#000000", 0.45));
    edgeImageView_->setUserInteractionEnabled(true);
    addSubview(edgeImageView_);

    centerLabel_ = alloc<UILabel>();
    centerLabel_->setFrame(CGRectMake(10, 22, kBoxSide - 20, 18));
    centerLabel_->setBackgroundColor(UIColor::clearColor());
    centerLabel_->setFont(UIFont::systemFontOfSize(18));
    centerLabel_->setTextColor(UIColor::whiteColor());
    centerLabel_->setTextAlignment(NSTextAlignment::Center);
    centerLabel_->setText("60");
    edgeImageView_->addSubview(centerLabel_);

    // The buttons start at 200 - 24 - 30 = 146, which leaves 24 points below them. Cancel starts
    // at x 29 and send at 200 - 29 - 60 = 111, ending at 171, so both side margins are 29.
    const CGFloat buttonY = kBoxSide - 24 - 30;
    auto makeButton = [&](const char* title, const char* colour, CGFloat x) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(CGRectMake(x, buttonY, 60, 30));
        button->setBackgroundColor(ColorWithHexString(colour));
        button->setTitle(std::string(title), UIControlState::Normal);
        button->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
        button->layer()->setCornerRadius(2);
        edgeImageView_->addSubview(button);
        return button;
    };
    auto self = std::static_pointer_cast<QELChatRecordProgressHUD>(shared_from_this());
    cancelBtn_ = makeButton("取消", "#EE0924", 29);
    cancelBtn_->addTarget(self, &QELChatRecordProgressHUD::cancelAction,
                          UIControlEvents::TouchUpInside);
    sendBtn_ = makeButton("发送", "#37D23B", kBoxSide - 29 - 60);
    sendBtn_->addTarget(self, &QELChatRecordProgressHUD::sendAction,
                        UIControlEvents::TouchUpInside);

    vimageView_ = alloc<UIImageView>();
    vimageView_->setImage(UIImage::imageNamed("yuyin"));
    // The picture and the animated signal beside it are placed upwards from the buttons: the
    // picture spans y 72 to 127 and the signal y 61 to 136.
    vimageView_->setFrame(CGRectMake(56, buttonY - 19 - 55, 55, 55));
    edgeImageView_->addSubview(vimageView_);

    imageView_ = alloc<UIImageView>();
    std::vector<UIImageRef> frames;
    // Loads RecordingSignal001 to RecordingSignal008 and skips a missing image. With all eight
    // present, 0.8 seconds gives each frame 0.1 second.
    for (int i = 1; i <= 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "RecordingSignal%03d", i);
        if (auto image = UIImage::imageNamed(name)) frames.push_back(image);
    }
    imageView_->setAnimationImages(frames);
    imageView_->setAnimationDuration(0.8);
    imageView_->setFrame(CGRectMake(56 + 55 + 16, buttonY - 10 - 75, 38, 75));
    // Frames advance only while the overlay is in a window.
    imageView_->startAnimating();
    edgeImageView_->addSubview(imageView_);

    auto makeLabel = [&](const std::string& text, CGFloat size, CGFloat dy) {
        auto label = alloc<UILabel>();
        label->setFrame(CGRectMake(0, 0, 150, 20));
        label->setTextAlignment(NSTextAlignment::Center);
        label->setTextColor(UIColor::whiteColor());
        label->setFont(UIFont::boldSystemFontOfSize(size));
        label->setText(text);
        // Placed by the screen's middle in the box's own coordinates, which
        // the box clips: neither shows on a phone screen.
        label->setCenter(CGPointMake(screen.size.width / 2, screen.size.height / 2 + dy));
        edgeImageView_->addSubview(label);
        return label;
    };
    titleLabel_ = makeLabel("录音时间", 18, -30);
    subTitleLabel_ = makeLabel("向上滑动取消录音", 14, 30);
}

void QELChatRecordProgressHUD::showforSend(std::function<void()> send,
                                           std::function<void()> cancel) {
    sharedView()->showSend(std::move(send), std::move(cancel));
}

void QELChatRecordProgressHUD::show() {
    sharedView()->showInstance();
}

// The result text goes into the centre label before the fade starts, and dismiss() leaves that
// label's text alone, so it stays readable while the overlay disappears.
void QELChatRecordProgressHUD::dismissWithProgressState(uint64_t state) {
    auto view = sharedView();
    view->setProgressState(state);
    view->dismiss();
}

void QELChatRecordProgressHUD::dismissWithMessage(const std::string& message) {
    auto view = sharedView();
    // State 3 has no text of its own in setProgressState, so the caller's message is set directly.
    view->progressState_ = 3;
    view->centerLabel_->setText(message);
    view->dismiss();
}

void QELChatRecordProgressHUD::changeSubTitle(const std::string& text) {
    sharedView()->setSubTitle(text);
}

// Counts timer ticks, not measured time, so it is in whole seconds. The value survives a dismissal
// and returns to 0 at the next show.
double QELChatRecordProgressHUD::seconds() {
    return sharedView()->seconds_;
}

void QELChatRecordProgressHUD::showSend(std::function<void()> send, std::function<void()> cancel) {
    send_ = std::move(send);
    cancel_ = std::move(cancel);
    showInstance();
}

// Calling this while the overlay is up restarts the countdown. The closures are left as they are;
// only showSend replaces them.
void QELChatRecordProgressHUD::showInstance() {
    seconds_ = 0;
    time_ = kCountdownSeconds;
    centerLabel_->setText(countdownText(kCountdownSeconds));
    // Without this a second show would leave two timers running, and the countdown would drop by
    // two each second.
    stopTimer();
    Weak<QELChatRecordProgressHUD> weak = weakFrom(this);
    timer_ = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak] {
        if (auto self = weak.lock()) self->timerAction();
    });
    dispatch_async(dispatch_get_main_queue(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        // A view still in a window, perhaps halfway through its fade out, is not added again; only
        // its alpha is brought back to 1.
        if (!self->window()) {
            auto window = UIApplication::sharedApplication()->keyWindow();
            if (!window) return;
            self->setFrame(window->bounds());
            self->setAlpha(0);
            window->addSubview(self);
        }
        UIView::animateWithDuration(0.5, [self] { self->setAlpha(1.0); });
    });
}

void QELChatRecordProgressHUD::stopTimer() {
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
}

// A tick that finds time_ at 1 shows 0, stops the timer and sends. Stopping first means no later
// tick can send a second time.
void QELChatRecordProgressHUD::timerAction() {
    seconds_ += 1;
    time_ -= 1;
    centerLabel_->setText(countdownText(time_));
    if (time_ <= 0) {
        stopTimer();
        sendAction();
    }
}

void QELChatRecordProgressHUD::sendAction() {
    // When offline the closure is kept and only a message appears, so the user can press send
    // again once connected. A running countdown is not paused by this.
    if (ZVAppHooks::haveInternet()) {
        if (send_) {
            // Calls a copy, so the running closure stays alive even if it leads to send_ being
            // replaced or cleared. cancelAction does the same.
            auto send = send_;
            send();
        }
        return;
    }
    RXHUD::showMessage(std::string(kOfflineText));
}

void QELChatRecordProgressHUD::cancelAction() {
    if (cancel_) {
        auto cancel = cancel_;
        cancel();
    }
}

// 0 reports success, 1 failure and 2 a recording that was too short; other values are stored but
// leave the label's text unchanged.
void QELChatRecordProgressHUD::setProgressState(uint64_t state) {
    progressState_ = state;
    switch (state) {
        case 0:
            centerLabel_->setText("录音成功");
            break;
        case 1:
            centerLabel_->setText("录音失败");
            break;
        case 2:
            centerLabel_->setText("时间太短,请重试");
            break;
        default:
            break;
    }
}

void QELChatRecordProgressHUD::setSubTitle(const std::string& text) {
    subTitleLabel_->setText(text);
}

// The work is queued on the main queue, so the overlay is still up and its timer still set when
// this returns.
void QELChatRecordProgressHUD::dismiss() {
    Weak<QELChatRecordProgressHUD> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->stopTimer();
        self->titleLabel_->setText("");
        self->subTitleLabel_->setText("");
        self->centerLabel_->setTextColor(UIColor::whiteColor());
        // Releases whatever the closures captured, and a button pressed during the fade, which
        // still accepts touches, finds nothing to call.
        self->send_ = nullptr;
        self->cancel_ = nullptr;
        UIView::animateWithDuration(
            self->fadeDuration(), 0,
            UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionLayoutSubviews,
            [self] { self->setAlpha(0); },
            [weak](bool) {
                auto view = weak.lock();
                // A show during the fade has turned it back: it stays.
                if (view && view->alpha() == 0) view->removeFromSuperview();
            });
    });
}
