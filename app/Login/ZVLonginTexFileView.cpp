/*
 * Lays out one input row and takes over editing of its text field. Each proposed edit is turned
 * into the full resulting text, cut to the limit, written into the field by the row itself and
 * then passed to the row's delegate. The clear icon follows the same path by hand, and its
 * visibility tracks whether the field holds text. initWithFrame must run first, since it creates
 * the field and icon the handlers use.
 */
#include "app/Login/ZVLonginTexFileView.h"

#include "Foundation/NSStringUtil.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

void ZVLonginTexFileView::initWithFrame(CGRect frame, const std::string& title,
                                        const std::string& placeholder) {
    UIView::initWithFrame(frame);
    const CGFloat height = frame.size.height;
    titleLa_ = alloc<UILabel>();
    titleLa_->initWithFrame(CGRectMake(s(42), 0, s(50), height));
    titleLa_->setTextColor(ColorWithHexString("#323233"));
    titleLa_->setFont(UIFont::systemFontOfSize(s(16)));
    titleLa_->setText(title);
    addSubview(titleLa_);

    auto box = alloc<UIView>();
    box->initWithFrame(CGRectMake(s(101), 0, s(230), height));
    box->setBackgroundColor(ColorWithHexString("#F0F0F6"));
    box->layer()->setCornerRadius(s(10));
    box->setClipsToBounds(true);
    addSubview(box);

    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(14), 0, s(200), height));
    textFileld_->setPlaceholder(placeholder);
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    const auto self = std::static_pointer_cast<ZVLonginTexFileView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // The row owns the field through its subviews, so a strong link back would keep both alive
    // forever.
    textFileld_->setDelegate(
        Weak<UITextFieldDelegate>(std::static_pointer_cast<UITextFieldDelegate>(self)));
    box->addSubview(textFileld_);

    closeIm_ = alloc<UIImageView>();
    // Before scaling, the field ends at 214, so the icon spans 202 to 218 in the 230-wide box. It
    // overlaps the field's last 12 points and is added after it, so it lies on top and gets the
    // taps there.
    const CGRect field = textFileld_->frame();
    closeIm_->initWithFrame(
        CGRectMake(CGRectGetMaxX(field) - s(12), field.size.height / 2 - s(8), s(16), s(16)));
    closeIm_->setImage(UIImage::imageNamed("icon_Me_close"));
    closeIm_->setHidden(true);
    // Image views ignore touches by default; without this the tap recognizer would not fire.
    closeIm_->setUserInteractionEnabled(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVLonginTexFileView::tapActions);
    closeIm_->addGestureRecognizer(tap);
    box->addSubview(closeIm_);
}

std::string ZVLonginTexFileView::limited(const std::string& text) {
    std::u16string units = toUTF16(text);
    if (units.size() <= kMaxLength) return text;
    // With 15 letters and then an emoji (17 units), units[15] is the emoji's first half, so the
    // cut drops to 15.
    size_t cut = kMaxLength;
    // Never keep half of a pair: the character goes whole.
    if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;
    return fromUTF16(std::u16string_view(units).substr(0, cut));
}

std::string ZVLonginTexFileView::textAfterChange(const std::string& old, NSRange range,
                                                 const std::string& string) {
    const uint64_t length = utf16Length(old);
    // Clamping turns a range past the end into an append: for "abc" and location 5, both ends
    // become 3.
    const uint64_t from = std::min(range.location, length);
    const uint64_t to = std::min(range.max(), length);
    return utf16SubstringToIndex(old, from) + string + utf16SubstringFromIndex(old, to);
}

std::optional<bool> ZVLonginTexFileView::shouldChangeCharactersInRange(UITextField& textField,
                                                                       NSRange range,
                                                                       const std::string& string) {
    const std::string next = textAfterChange(textField.text(), range, string);
    bool apply = true;
    if (utf16Length(next) > kMaxLength) {
        // The cut falls at the end, so inserting into the middle of a full field pushes out its
        // last characters.
        textField.setText(limited(next));
        apply = false;
    }
    const std::string now = apply ? next : textField.text();
    closeIm_->setHidden(now.empty());
    if (apply) {
        // Let the field take the edit first, so the delegate reads the text
        // the field holds.
        textField.setText(next);
    }
    if (auto delegate = myDalegate()) delegate->textFieldViewTextType(textField, now);
    // The text is already in place; returning true would make the field apply the same edit again.
    return false;
}

std::optional<bool> ZVLonginTexFileView::textFieldShouldReturn(UITextField&) {
    if (auto delegate = myDalegate()) delegate->textFieldShouldReturn();
    return true;
}

void ZVLonginTexFileView::tapActions() {
    // Setting text in code does not go through shouldChangeCharactersInRange, so the icon and the
    // delegate are updated here.
    textFileld_->setText("");
    closeIm_->setHidden(true);
    if (auto delegate = myDalegate()) delegate->textFieldViewTextType(*textFileld_, std::nullopt);
}
