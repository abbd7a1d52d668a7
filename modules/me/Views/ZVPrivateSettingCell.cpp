/*
 * Builds a switch row and turns each value change of the switch into a call of the stored block.
 * The block is looked up when the change arrives, so it can be set or replaced after the row is
 * built. The trailing icon is not part of the initial build; im() adds it on demand.
 */
#include "modules/me/Views/ZVPrivateSettingCell.h"

#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

void ZVPrivateSettingCell::initWithStyle(UITableViewCellStyle style,
                                         const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    const CGFloat W = zv::screenWidth();
    setSelectionStyle(UITableViewCellSelectionStyle::None);

    titelLabel_ = alloc<UILabel>();
    titelLabel_->initWithFrame(CGRectMake(s(15), s(10), s(250), s(21)));
    titelLabel_->setFont(UIFont::systemFontOfSize(s(15)));
    titelLabel_->setTextColor(ColorWithHexString("#333333"));
    contentView()->addSubview(titelLabel_);

    line_ = alloc<UIView>();
    line_->initWithFrame(CGRectMake(0, s(43) - 1.5, W, 1));
    line_->setBackgroundColor(ColorWithHexString("#F2F3F4"));
    contentView()->addSubview(line_);

    mySwitch_ = alloc<UISwitch>();
    mySwitch_->initWithFrame(CGRectMake(W - s(62), s(9), s(47), s(25)));
    // shared_from_this needs the cell to be held by a shared pointer already, so this method
    // cannot run from a constructor or on a cell on the stack.
    const auto self = std::static_pointer_cast<ZVPrivateSettingCell>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    mySwitch_->addTarget(self, &ZVPrivateSettingCell::switchChange, UIControlEvents::ValueChanged);
    contentView()->addSubview(mySwitch_);
}

void ZVPrivateSettingCell::switchChange(UISwitch* sender) {
    // Calling an empty std::function would throw, so a row without a block ignores the change.
    if (!block_ || !sender) return;
    block_(sender->isOn() ? "1" : "0");
}

const Ref<UIImageView>& ZVPrivateSettingCell::im() {
    if (im_) return im_;
    im_ = alloc<UIImageView>();
    // The icon ends at W - s(15), the same right edge as the switch, so the two overlap when both
    // are shown.
    im_->initWithFrame(CGRectMake(zv::screenWidth() - s(27), s(16), s(12), s(12)));
    im_->setImage(UIImage::imageNamed("iconfont-platform"));
    im_->setHidden(true);
    contentView()->addSubview(im_);
    return im_;
}
