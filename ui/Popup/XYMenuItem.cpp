/*
 * Keeps an icon name and a title, and turns them into a row when setUpViewsWithRect runs. The two
 * subviews are built on first use and read their string once at that moment, so both strings must
 * be set before the first layout or accessor call.
 */
#include "ui/Popup/XYMenuItem.h"

#include "UIKit/Text/UIFont.h"

void XYMenuItem::initWithIconName(std::string iconName, std::string title) {
    initWithFrame(CGRectZero);
    setBackgroundColor(UIColor::clearColor());
    iconName_ = std::move(iconName);
    title_ = std::move(title);
}

const Ref<UIImageView>& XYMenuItem::iconImage() {
    if (!iconImage_) {
        iconImage_ = alloc<UIImageView>();
        iconImage_->initWithImage(UIImage::imageNamed(iconName_));
    }
    return iconImage_;
}

const Ref<UILabel>& XYMenuItem::titleLab() {
    if (!titleLab_) {
        titleLab_ = alloc<UILabel>();
        titleLab_->initWithFrame(CGRectZero);
        titleLab_->setTextColor(UIColor::whiteColor());
        titleLab_->setFont(UIFont::systemFontOfSize(kTitleFontSize));
        titleLab_->setBackgroundColor(UIColor::clearColor());
        titleLab_->setText(title_);
    }
    return titleLab_;
}

void XYMenuItem::setUpViewsWithRect(CGRect rect) {
    setFrame(rect);
    // For a row 45 high, e is 15: the icon lands at (10, 12) with side 21, the title at (34.25,
    // 15), 55 wide and 15 high.
    const CGFloat e = rect.size.height / 3;
    // Going through the accessors creates both views, which is why the members can be used
    // directly below.
    addSubview(iconImage());
    addSubview(titleLab());
    iconImage_->setFrame(CGRectMake(e - 5, e - 3, e + 6, e + 6));
    titleLab_->setFrame(CGRectMake(2.75 * e - 7, e, 3 * e + 10, e));
}
