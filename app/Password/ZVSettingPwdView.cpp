/*
 * Lays out the row once in initWithFrame, then keeps the clear icon and the delegate in step with
 * the text. Typing arrives through shouldChangeCharactersInRange, which works out the text the
 * edit would give before deciding whether the field may apply it. A tap on the icon goes to
 * tapAction, which empties the field itself. Both paths end by telling the delegate, if one is
 * still alive.
 */
#include "app/Password/ZVSettingPwdView.h"

#include "Foundation/NSStringUtil.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Login/ZVLonginTexFileView.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

void ZVSettingPwdView::initWithFrame(CGRect frame, const std::string& titleString,
                                     const std::string& placeholder) {
    UIView::initWithFrame(frame);
    const CGFloat width = frame.size.width;
    const CGFloat height = frame.size.height;
    setBackgroundColor(UIColor::whiteColor());

    titleLabel_ = alloc<UILabel>();
    titleLabel_->initWithFrame(CGRectMake(s(16), 0, s(65), height));
    titleLabel_->setText(titleString);
    titleLabel_->setTextColor(ColorWithHexString("#424243"));
    titleLabel_->setFont(UIFont::systemFontOfSize(s(15)));
    addSubview(titleLabel_);

    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(s(16), height - 1, width - s(16), 1));
    line->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    addSubview(line);

    // shared_from_this needs an existing shared owner, so this cannot run from a constructor.
    const auto self = std::static_pointer_cast<ZVSettingPwdView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    textFileld_ = alloc<UITextField>();
    // With a scale of 1 the title ends at 16 + 65 = 81 and the field starts at 106. The height
    // less 2 keeps the field off the separator in the last point.
    textFileld_->initWithFrame(
        CGRectMake(CGRectGetMaxX(titleLabel_->frame()) + s(25), 1, s(220), height - 2));
    textFileld_->setPlaceholder(placeholder);
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    // Held weakly because this view owns the field; a strong link back would keep both alive.
    textFileld_->setDelegate(
        Weak<UITextFieldDelegate>(std::static_pointer_cast<UITextFieldDelegate>(self)));
    addSubview(textFileld_);

    but_ = alloc<UIImageView>();
    but_->initWithFrame(CGRectMake(width - s(32), s(14), s(15), s(15)));
    but_->setImage(UIImage::imageNamed("icon_Me_close"));
    but_->setHidden(true);
    // Image views ignore touches by default, so the tap would not arrive without this.
    but_->setUserInteractionEnabled(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVSettingPwdView::tapAction);
    but_->addGestureRecognizer(tap);
    addSubview(but_);
}

std::optional<bool> ZVSettingPwdView::shouldChangeCharactersInRange(UITextField& textField,
                                                                    NSRange range,
                                                                    const std::string& string) {
    const std::string edited =
        ZVLonginTexFileView::textAfterChange(textField.text(), range, string);
    // Exactly 16 units still pass. At 17 the field is set to the cut text here and false stops it
    // from applying the edit as well.
    const bool apply = utf16Length(edited) <= kMaxLength;
    if (!apply) textField.setText(ZVLonginTexFileView::limited(edited));
    but_->setHidden(edited.empty());
    // Told before the edit lands: the delegate sees the texts as they were.
    if (auto delegate = myDalegate()) delegate->settingPwdViewTextString();
    return apply;
}

void ZVSettingPwdView::tapAction() {
    // Setting text from code does not pass through the edit callback, so the icon and the delegate
    // are handled here. The delegate already reads the empty text.
    textFileld_->setText("");
    but_->setHidden(true);
    if (auto delegate = myDalegate()) delegate->settingPwdViewTextString();
}
