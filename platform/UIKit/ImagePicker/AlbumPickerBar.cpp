/*
 * Builds and lays out a centred title between two system text buttons and passes their taps on to
 * the owner's callbacks. initWithFrame creates the three views that the setters and layoutSubviews
 * use without a null check, so it has to run first. Both buttons start hidden and show once they
 * get a title that is not empty.
 */
#include "UIKit/ImagePicker/AlbumPickerBar.h"

#include "UIKit/Text/UIFont.h"

namespace {

constexpr CGFloat kStatusBar = 20;
constexpr CGFloat kButtonWidth = 72;

}  // namespace

void AlbumPickerBar::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    title_ = alloc<UILabel>();
    title_->init();
    title_->setFont(UIFont::boldSystemFontOfSize(17));
    title_->setTextAlignment(NSTextAlignment::Center);
    addSubview(title_);
    // The buttons need a shared reference as target, so the bar must already be owned by a shared
    // pointer here.
    auto self = std::static_pointer_cast<AlbumPickerBar>(shared_from_this());
    left_ = UIButton::buttonWithType(UIButtonType::System);
    left_->addTarget(self, &AlbumPickerBar::leftTapped, UIControlEvents::TouchUpInside);
    left_->setHidden(true);
    addSubview(left_);
    right_ = UIButton::buttonWithType(UIButtonType::System);
    right_->addTarget(self, &AlbumPickerBar::rightTapped, UIControlEvents::TouchUpInside);
    right_->setHidden(true);
    addSubview(right_);
}

void AlbumPickerBar::setTitle(const std::string& title) {
    title_->setText(title);
}

void AlbumPickerBar::setLeftTitle(const std::string& title) {
    left_->setTitle(title, UIControlState::Normal);
    left_->setHidden(title.empty());
}

void AlbumPickerBar::setRightTitle(const std::string& title) {
    right_->setTitle(title, UIControlState::Normal);
    right_->setHidden(title.empty());
}

void AlbumPickerBar::setRightEnabled(bool enabled) {
    right_->setEnabled(enabled);
}

void AlbumPickerBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGFloat w = bounds().size.width;
    // At the bar's usual height of 64 this leaves 44 points below the status bar.
    const CGFloat h = bounds().size.height - kStatusBar;
    // The title keeps a button's width free on both sides even when a button is hidden, so it
    // stays centred: a bar 320 wide gives it 176 points from x = 72.
    title_->setFrame(
        CGRectMake(kButtonWidth, kStatusBar, std::max<CGFloat>(0, w - 2 * kButtonWidth), h));
    left_->setFrame(CGRectMake(4, kStatusBar, kButtonWidth, h));
    right_->setFrame(CGRectMake(w - kButtonWidth - 4, kStatusBar, kButtonWidth, h));
}

void AlbumPickerBar::leftTapped() {
    if (onLeft) onLeft();
}

void AlbumPickerBar::rightTapped() {
    if (onRight) onRight();
}
