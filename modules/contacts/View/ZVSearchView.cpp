/*
 * Draws a rounded white button with an icon and a caption on a grey strip, and turns a tap on it
 * into a call of the stored block. initWithFrame builds the subviews. boxTapped reads block_ at
 * tap time, so the block may be set or replaced after the view is built.
 */
#include "modules/contacts/View/ZVSearchView.h"

#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "ui/Category/UIColorHex.h"

void ZVSearchView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(ColorWithHexString("#F5F5F9"));

    box_ = UIButton::buttonWithType(UIButtonType::Custom);
    box_->setFrame(CGRectMake(16, 10, frame.size.width - 32, 24));
    box_->setBackgroundColor(UIColor::whiteColor());
    box_->layer()->setCornerRadius(12);
    box_->setAccessibilityLabel("搜索");
    if (auto self = weakFrom(this).lock())
        box_->addTarget(self, &ZVSearchView::boxTapped, UIControlEvents::TouchUpInside);
    addSubview(box_);

    icon_ = alloc<UIImageView>();
    icon_->initWithFrame(CGRectMake(10, 5, 14, 14));
    icon_->setImage(UIImage::imageNamed("icon_friend_search"));
    icon_->setUserInteractionEnabled(false);
    box_->addSubview(icon_);

    titleLabel_ = alloc<UILabel>();
    // The icon ends at 10 + 14 = 24, so the text starts at 30 and takes the rest of the box.
    const CGFloat labelX = CGRectGetMaxX(icon_->frame()) + 6;
    titleLabel_->initWithFrame(CGRectMake(labelX, 0, box_->frame().size.width - labelX, 24));
    titleLabel_->setText("搜索");
    titleLabel_->setFont(UIFont::systemFontOfSize(15));
    titleLabel_->setTextColor(ColorWithHexString("#A1A1A3"));
    // With the label and icon out of hit testing, a touch on either lands on the button.
    titleLabel_->setUserInteractionEnabled(false);
    box_->addSubview(titleLabel_);
}

void ZVSearchView::boxTapped() {
    if (block_) block_("");
}
