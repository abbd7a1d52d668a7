/*
 * Builds a settings row in code: initWithStyle creates the subviews once, and screens then adjust
 * them through the accessors. The frames are computed once, from the screen width at that moment.
 * The right-hand text is placed relative to the arrow, so the arrow has to be built before it.
 */
#include "modules/me/Views/ZVMeSettingCell.h"

#include "Foundation/NSBundle.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/me/Views/ZVMeTexts.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

void ZVMeSettingCell::initWithStyle(UITableViewCellStyle style,
                                    const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    const CGFloat W = zv::screenWidth();
    setSelectionStyle(UITableViewCellSelectionStyle::None);

    titelLabel_ = alloc<UILabel>();
    titelLabel_->initWithFrame(CGRectMake(s(15), s(10), s(250), s(21)));
    titelLabel_->setFont(UIFont::systemFontOfSize(15));
    titelLabel_->setTextColor(ColorWithHexString("#424243"));
    contentView()->addSubview(titelLabel_);

    lineview_ = alloc<UIView>();
    // Where s(43) is 43, the line spans 41.5 to 42.5 and ends half a point above the row's bottom
    // edge.
    lineview_->initWithFrame(CGRectMake(0, s(43) - 1.5, W, 1));
    lineview_->setBackgroundColor(ColorWithHexString("#F2F3F4"));
    contentView()->addSubview(lineview_);

    im_ = alloc<UIImageView>();
    // Dividing by 2.0 keeps the half point: (43 - 12) / 2.0 is 15.5, where integer division would
    // give 15.
    im_->initWithFrame(CGRectMake(W - s(31), s((43 - 12) / 2.0), s(12), s(12)));
    im_->setImage(UIImage::imageNamed("icon_Me_entrance"));
    contentView()->addSubview(im_);

    dlLabel_ = alloc<UILabel>();
    // Starts s(105) before the arrow and is s(100) wide, which leaves a gap of s(5).
    dlLabel_->initWithFrame(CGRectMake(im_->frame().origin.x - s(105), s(11), s(100), s(21)));
    dlLabel_->setFont(UIFont::systemFontOfSize(15));
    dlLabel_->setTextAlignment(NSTextAlignment::Right);
    dlLabel_->setTextColor(ColorWithHexString("#A5A5A5"));
    dlLabel_->setText(zvme::format(kVersionFormat, getsVersion()));
    dlLabel_->setHidden(true);
    contentView()->addSubview(dlLabel_);
}

std::string ZVMeSettingCell::getsVersion() {
    const JsonValue version =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString");
    // The type is checked before the read, so a missing or non-string entry gives the empty text.
    return version.is_string() ? version.get<std::string>() : std::string();
}
