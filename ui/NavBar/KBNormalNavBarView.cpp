/*
 * Creates the bar's three controls during initialisation and passes button taps on to the stored
 * handlers. The handlers are read at the moment of the tap, so they can be set or exchanged at any
 * time. The title and visibility setters use the controls directly and therefore need
 * initWithFrame to have run.
 */
#include "ui/NavBar/KBNormalNavBarView.h"

#include "Core/MainThreadChecker.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIScreen.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Category/UIViewFrame.h"

void KBNormalNavBarView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(ColorWithHexString("#EFEFF4"));
    createSubViews();
}

void KBNormalNavBarView::createSubViews() {
    // Positions follow the screen width, not the frame passed in.
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    // shared_from_this needs an existing owner, so the bar must already be held by a Ref when it
    // is initialised.
    const auto self = std::static_pointer_cast<KBNormalNavBarView>(shared_from_this());

    leftButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    leftButton_->setFrame(CGRectMake(0, 22, 50, 40));
    // While one button is held, the other cannot be pressed as well.
    leftButton_->setExclusiveTouch(true);
    leftButton_->setImage(UIImage::imageNamed("-return.png"), UIControlState::Normal);
    leftButton_->addTarget(self, &KBNormalNavBarView::leftBtn, UIControlEvents::TouchUpInside);
    addSubview(leftButton_);

    // Centred on the screen: its box ends as far from the right edge as it
    // starts from the left, past the right button.
    titleLabel_ = alloc<UILabel>();
    // On a 375-point screen the title spans 50 to 325 and the right button 315 to 365; the button
    // is added later and so lies on top of the 10 shared points.
    titleLabel_->initWithFrame(CGRectMake(CGRectGetMaxX(leftButton_->frame()), 20, w - 100, 44));
    titleLabel_->setBackgroundColor(UIColor::clearColor());
    titleLabel_->setTextColor(UIColor::blackColor());
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(18));
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
    titleLabel_->setLineBreakMode(NSLineBreakMode::ByClipping);
    addSubview(titleLabel_);

    rightButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    rightButton_->setFrame(CGRectMake(w - 60, 22, 50, 40));
    rightButton_->setExclusiveTouch(true);
    rightButton_->addTarget(self, &KBNormalNavBarView::rightBtn, UIControlEvents::TouchUpInside);
    addSubview(rightButton_);
}

void KBNormalNavBarView::setTitleWithString(const std::string& title) {
    if (PF_REQUIRE_MAIN("KBNormalNavBarView.setTitleWithString")) return;
    titleLabel_->setText(title);
}

void KBNormalNavBarView::setLeftButtonHidden(bool hidden) {
    leftButton_->setHidden(hidden);
}

void KBNormalNavBarView::setRightButtonHidden(bool hidden) {
    rightButton_->setHidden(hidden);
}

void KBNormalNavBarView::setTitleViewHidden(bool hidden) {
    titleLabel_->setHidden(hidden);
}

void KBNormalNavBarView::leftBtn(UIButton*) {
    // A copy: the handler may replace itself.
    if (const auto handler = leftHandler_) handler();
}

void KBNormalNavBarView::rightBtn(UIButton*) {
    // Copied for the same reason as in leftBtn.
    if (const auto handler = rightHandler_) handler();
}
