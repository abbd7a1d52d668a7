/*
 * Plays one chat video through the shared caching player and keeps the controls in step with it.
 * viewDidLoad builds the views, lays them out, then makes this screen the player's delegate and
 * starts playback. From there control runs both ways: buttons and slider send commands to the
 * player, and its callbacks update labels, bars and playState_. That state decides what the bar's
 * button does next. The callbacks use the controls unchecked, so the controls must exist before
 * the delegate is set.
 */
#include "PhoneClient/Modules/Chat/C/KBPlayVideoViewController.h"

#include <cstdio>

#include "AVFoundation/AVPlayerLayer.h"
#include "Component/HUD/RXHUD.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSFileManager.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "Photos/SavedPhotosAlbum.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIProgressView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISlider.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Extension/Button/UIButtonVSAExtension.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {

std::string twoDecimals(double seconds) {
    char text[32];
    // Gives plain seconds with two decimals, not minutes: 75.5 becomes "75.50". snprintf cuts off
    // whatever would not fit in the buffer.
    std::snprintf(text, sizeof text, "%0.2f", seconds);
    return text;
}

}  // namespace

KBPlayVideoViewController::~KBPlayVideoViewController() {
    // The player is shared and outlives this screen, so the end of the screen has to be passed on
    // to it explicitly.
    DGCacheVideoPlayer::shareInstance()->playOperate(3);
}

UIColor KBPlayVideoViewController::colorWithHex(uint32_t rgb, double alpha) {
    // Each byte is shifted down, masked and scaled to 0..1: 0xFF8000 gives red 1.0, green 128 /
    // 255 = 0.502 and blue 0. Bits above the lower 24 are ignored; opacity comes from alpha alone.
    return UIColor(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                   alpha);
}

void KBPlayVideoViewController::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    auto self = std::static_pointer_cast<KBPlayVideoViewController>(shared_from_this());
    view()->setBackgroundColor(UIColor::blackColor());
    playerView_ = alloc<UIView>();
    playerView_->setBackgroundColor(UIColor::blackColor());
    view()->addSubview(playerView_);

    cancelbtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    setEnLargeEdge(cancelbtn_, 15);
    cancelbtn_->setImage(UIImage::imageNamed("Xkey"), UIControlState::Normal);
    cancelbtn_->addTarget(self, &KBPlayVideoViewController::dismiss,
                          UIControlEvents::TouchUpInside);
    view()->addSubview(cancelbtn_);

    // Has to come before the frames are set below, because navBar_ is created in there.
    buildVideoNavBar();

    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat W = screen.size.width, H = screen.size.height;
    auto manage = RXUIManage::sharedManager();
    const UIEdgeInsets insets = manage->safeAreaInset();
    // With a height of 812 and insets of 44 at the top and 34 at the bottom, the player gets 812 -
    // 34 - 44 = 734 points from y 44 to 778. The bar starts at 812 - 44 - 34 = 734, so it lies
    // over the last 44 points of the picture and stays clear of the bottom inset.
    if (manage->isHairHead()) {
        playerView_->setFrame(CGRectMake(0, insets.top, W, H - insets.bottom - insets.top));
        cancelbtn_->setFrame(CGRectMake(0, 20, 44, 44));
        navBar_->setFrame(CGRectMake(0, H - 44 - insets.bottom, W, 44));
    } else {
        playerView_->setFrame(CGRectMake(0, 0, W, H));
        cancelbtn_->setFrame(CGRectMake(0, insets.top, 44, 44));
        navBar_->setFrame(CGRectMake(0, H - 44, W, 44));
    }

    // Stays up until the player reports that it is playing or has failed; both callbacks take it
    // down.
    RXHUD::showLoadingOn(view());
    auto player = DGCacheVideoPlayer::shareInstance();
    // Cache key and delegate are set before setPlayUrl, so the player already has both when it
    // starts. The frame handed over there is the one laid out above.
    player->path = message ? message->fileKey.value_or("") : "";
    player->DGCacheVideoDelegate = std::static_pointer_cast<DGCacheVideoPlayerDelegate>(self);
    player->setPlayUrl(message ? message->acurl : "", AVLayerVideoGravityResizeAspect,
                       playerView_->layer(), true, playerView_->frame());
}

void KBPlayVideoViewController::buildVideoNavBar() {
    auto self = std::static_pointer_cast<KBPlayVideoViewController>(shared_from_this());
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    // Each control is built under its own null check, so a second call adds nothing twice. The bar
    // comes first because most of the others are added to it.
    if (!navBar_) {
        navBar_ = alloc<UIView>();
        navBar_->setBackgroundColor(colorWithHex(0x000000, 0.5));
        view()->addSubview(navBar_);
    }
    if (!stopButton_) {
        stopButton_ = UIButton::buttonWithType(UIButtonType::Custom);
        stopButton_->setFrame(CGRectMake(5, 0, 44, 44));
        stopButton_->setImage(UIImage::imageNamed("icon_pause"), UIControlState::Normal);
        stopButton_->setImage(UIImage::imageNamed("icon_pause_hl"), UIControlState::Highlighted);
        stopButton_->addTarget(self, &KBPlayVideoViewController::stopButtonAction,
                               UIControlEvents::TouchUpInside);
        navBar_->addSubview(stopButton_);
    }
    if (!currentTimeLabel_) {
        currentTimeLabel_ = alloc<UILabel>();
        currentTimeLabel_->setFrame(CGRectMake(44, 0, 55, 44));
        currentTimeLabel_->setTextColor(colorWithHex(0xFFFFFF, 1));
        currentTimeLabel_->setFont(UIFont::systemFontOfSize(10));
        currentTimeLabel_->setTextAlignment(NSTextAlignment::Left);
        navBar_->addSubview(currentTimeLabel_);
    }
    if (!videoProgressView_) {
        videoProgressView_ = alloc<UIProgressView>();
        // A progress view keeps its bar's own height whatever frame it gets.
        videoProgressView_->initWithFrame(CGRectMake(104, 21, W - 124 - 44, 20));
        videoProgressView_->setProgressTintColor(UIColor::whiteColor());
        videoProgressView_->setTrackTintColor(UIColor(1, 1, 1, 0.18));
        videoProgressView_->layer()->setCornerRadius(1.5);
        videoProgressView_->setClipsToBounds(true);
        // Since the frame cannot make the bar thicker, the transform stretches it to one and a
        // half times its height.
        videoProgressView_->setTransform(CGAffineTransformMakeScale(1, 1.5));
        navBar_->addSubview(videoProgressView_);
    }
    if (!playSlider_) {
        playSlider_ = alloc<UISlider>();
        // Same x and width as the download bar, so thumb and download progress share one scale.
        // The slider is added later and lies on top; its clear tracks let the bar show through.
        playSlider_->setFrame(CGRectMake(104, 0, W - 124 - 44, 44));
        playSlider_->setThumbImage(UIImage::imageNamed("播放器_进度条按钮"),
                                   UIControlState::Normal);
        playSlider_->setThumbImage(UIImage::imageNamed("播放器_进度条按钮"),
                                   UIControlState::Highlighted);
        playSlider_->setMinimumTrackTintColor(UIColor::clearColor());
        playSlider_->setMaximumTrackTintColor(UIColor::clearColor());
        playSlider_->addTarget(self, &KBPlayVideoViewController::playSliderChange,
                               UIControlEvents::ValueChanged);
        navBar_->addSubview(playSlider_);
    }
    if (!totolTimeLabel_) {
        totolTimeLabel_ = alloc<UILabel>();
        totolTimeLabel_->setFrame(CGRectMake(W - 55 - 15, 0, 55, 44));
        totolTimeLabel_->setTextColor(colorWithHex(0xFFFFFF, 1));
        totolTimeLabel_->setFont(UIFont::systemFontOfSize(10));
        totolTimeLabel_->setTextAlignment(NSTextAlignment::Right);
        navBar_->addSubview(totolTimeLabel_);
    }
    if (!stopFullButton_) {
        stopFullButton_ = UIButton::buttonWithType(UIButtonType::Custom);
        const CGRect b = view()->bounds();
        // Taking off half of 44 centres the button: in a view 375 wide x is 187.5 - 22 = 165.5.
        stopFullButton_->setFrame(
            CGRectMake(b.size.width / 2 - 22, b.size.height / 2 - 22, 44, 44));
        stopFullButton_->setImage(UIImage::imageNamed("bofangqi-0"), UIControlState::Normal);
        stopFullButton_->setImage(UIImage::imageNamed("bofangqi-0"), UIControlState::Highlighted);
        stopFullButton_->setHidden(true);
        stopFullButton_->addTarget(self, &KBPlayVideoViewController::updatePlay,
                                   UIControlEvents::TouchUpInside);
        view()->addSubview(stopFullButton_);
    }
}

void KBPlayVideoViewController::updatePlay() {
    // DGCacheVideoPlaySuccessful has already gone back to 0 when this button is visible, so
    // playing on means playing from the beginning.
    DGCacheVideoPlayer::shareInstance()->playOperate(1);
    stopFullButton_->setHidden(true);
    navBar_->setHidden(false);
}

void KBPlayVideoViewController::stopButtonAction() {
    auto player = DGCacheVideoPlayer::shareInstance();
    // In a state other than these two, such as the stopped one at the start, a tap does nothing.
    if (playState_ == DGCacheVideoPlayer::kPlaying)
        player->playOperate(2);
    else if (playState_ == DGCacheVideoPlayer::kPaused)
        player->playOperate(1);
}

void KBPlayVideoViewController::playSliderChange(UISlider* slider) {
    auto player = DGCacheVideoPlayer::shareInstance();
    // The slider's value is used as a fraction of the duration, and the cast drops what is left
    // over: 0.25 of 90 is 22.5 and seeks to 22.
    player->seekTime(uint64_t(double(slider->value()) * player->durationTime()));
}

void KBPlayVideoViewController::dismiss() {
    // The completion does not keep the screen alive; if the screen is gone by then, its block is
    // not called.
    Weak<KBPlayVideoViewController> weak = weakFrom(this);
    dismissViewControllerAnimated(true, [weak] {
        auto self = weak.lock();
        if (self && self->block) self->block(nullptr);
    });
}

void KBPlayVideoViewController::save() {
    if (!message || !message->fileKey) return;
    // The file key doubles as the cache key. Without a cached path, or with a file the photo album
    // cannot take, nothing is saved and the user is not told.
    auto entry = JTCache::sharedCache()->objectForKey(*message->fileKey).string();
    if (!entry) return;
    if (UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(*entry))
        UISaveVideoAtPathToSavedPhotosAlbum(*entry, nullptr, nullptr);
}

void KBPlayVideoViewController::DGCacheVideoPlayFailed(const NSError& error) {
    NSLog("error --- %s", error.localizedDescription.c_str());
    // A failed video may not reach the playing state, which is what otherwise removes the spinner.
    RXHUD::hideHUDForView(view(), false);
    RXHUD::showMessage(std::string(kLoadFailedText), view());
}

void KBPlayVideoViewController::DGCacheVideoPlaySuccessful() {
    // Treats the callback as the end of the video: position back to 0, then the bar is swapped for
    // the large button. updatePlay makes the opposite swap.
    playSlider_->setValue(0);
    currentTimeLabel_->setText("00:00");
    DGCacheVideoPlayer::shareInstance()->seekTime(0);
    stopFullButton_->setHidden(false);
    navBar_->setHidden(true);
}

void KBPlayVideoViewController::DGCacheVideoPlayStatusChanged(uint64_t state) {
    // Remembered for stopButtonAction, which chooses between pause and resume by it.
    playState_ = state;
    if (state == DGCacheVideoPlayer::kPlaying) RXHUD::hideHUDForView(view(), true);
}

void KBPlayVideoViewController::DGCacheVideoCacheProgress(double progress) {
    videoProgressView_->setProgress(float(progress), true);
}

void KBPlayVideoViewController::DGCacheVideoPlayerCurrentTime(double current, double duration,
                                                              double progress) {
    // Setting the slider from code does not send ValueChanged, so following the playback here does
    // not trigger a seek in playSliderChange.
    currentTimeLabel_->setText(twoDecimals(current));
    totolTimeLabel_->setText(twoDecimals(duration));
    playSlider_->setValue(float(progress));
}
