/*
 * Collects a six-digit PIN through an invisible text field whose length is mirrored by dots in six
 * boxes. initWithTitle builds the views and show() slides them in. Each edit is first vetted by
 * shouldChangeCharactersInRange and then drawn by textFieldDidChange, which hands the PIN over at
 * six digits. That hand-over and cancelTapped both go through dismiss(), which raises finished_,
 * and the input handlers do nothing from then on. A popup therefore serves one entry, and its
 * blocks must be set before the user can type.
 */
#include "modules/money/Screens/KBInputAlertView.h"

#include <regex>

#include "Dispatch/Dispatch.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Extension/Button/UIButtonVSAExtension.h"
#include "ui/Category/UIColorHex.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
constexpr double kAnimation = 0.3;
constexpr CGFloat kBox = 44;

Ref<UILabel> label(const std::string& text, CGFloat size, UIColor color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    l->setTextAlignment(NSTextAlignment::Center);
    return l;
}
}  // namespace

void KBInputAlertView::initWithTitle(const std::string& title, const std::string& subTitle,
                                     const std::string& money) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Starts just below the screen's lower edge, so that show() has a place to slide up from.
    JTPopViewManagerBaseView::initWithFrame(
        CGRectMake(screen.size.width / 2 - 141, screen.size.height, kWidth, kHeight));
    // The texts must be stored before cofigUI(), which copies them into the labels, and
    // cofigLayout() needs the views that cofigUI() creates.
    title_ = title;
    subTitle_ = subTitle;
    money_ = money;
    setBackgroundColor(UIColor::whiteColor());
    layer()->setCornerRadius(5);
    backView()->setBackgroundColor(UIColor::clearColor());
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(me(), &KBInputAlertView::textbecom);
    addGestureRecognizer(tap);
    cofigUI();
    cofigLayout();
}

void KBInputAlertView::cofigUI() {
    cancelbtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    cancelbtn_->setImage(UIImage::imageNamed("Xkey"), UIControlState::Normal);
    cancelbtn_->addTarget(me(), &KBInputAlertView::cancelTapped, UIControlEvents::TouchUpInside);
    addSubview(cancelbtn_);
    titleLabel_ = label(title_, 15, UIColor::blackColor());
    addSubview(titleLabel_);
    lineView_ = alloc<UIView>();
    lineView_->initWithFrame(CGRectZero);
    lineView_->setBackgroundColor(ColorWithHexString("#EBEDF0"));
    addSubview(lineView_);
    subLabel_ = label(subTitle_, 13, UIColor::blackColor());
    addSubview(subLabel_);
    moneyLabel_ = label("¥ " + money_, 33, ColorWithHexString("#010101"));
    addSubview(moneyLabel_);
    bottomLabel_ = label("密码为 6 位数字", 14, ColorWithHexString("#999999"));
    addSubview(bottomLabel_);

    moneyTextView_ = alloc<UITextField>();
    // The field keeps this empty frame, as cofigLayout() gives it no other. It only receives the
    // keyboard's input, while the boxes show the progress.
    moneyTextView_->initWithFrame(CGRectZero);
    moneyTextView_->setKeyboardType(UIKeyboardType::NumberPad);
    moneyTextView_->setSecureTextEntry(true);
    // The delegate is held weakly because the popup owns the field; a strong reference back would
    // keep both alive.
    moneyTextView_->setDelegate(
        Weak<UITextFieldDelegate>(std::static_pointer_cast<UITextFieldDelegate>(me())));
    moneyTextView_->addTarget(me(), &KBInputAlertView::textFieldDidChange,
                              UIControlEvents::EditingChanged);
    addSubview(moneyTextView_);
}

void KBInputAlertView::cofigLayout() {
    cancelbtn_->setFrame(CGRectMake(19, 17, 12, 12));
    setEnLargeEdge(cancelbtn_, 15);
    titleLabel_->setFrame(CGRectMake(10, 16, kWidth - 20, 15));
    lineView_->setFrame(CGRectMake(0, 44, kWidth, 1));
    subLabel_->setFrame(CGRectMake(28, 45 + 15, kWidth - 56, 13));
    moneyLabel_->setFrame(CGRectMake(28, 45 + 15 + 13 + 14, kWidth - 56, 33));
    bottomLabel_->setFrame(CGRectMake(28, kHeight - 15 - 15, kWidth - 56, 15));
    for (int i = 0; i < 6; ++i) {
        auto box = alloc<UIView>();
        // Six boxes of 44 make the 264 that is centred, and each moves left by half a point per
        // index so that neighbouring borders overlap instead of doubling. With a width of 283 the
        // boxes start at 9.5, 53, 96.5 and so on, the last at 227.
        box->initWithFrame(CGRectMake((kWidth - 264) / 2 + kBox * i - 0.5 * i, 132, kBox, kBox));
        box->setBackgroundColor(ColorWithHexString("#FFFFFF"));
        box->layer()->setBorderColor(ColorWithHexString("#EFEFF4").CGColor());
        box->layer()->setBorderWidth(0.5);
        // Tags 10 to 15 are how textFieldDidChange and shownDots find the boxes again, since no
        // member keeps them.
        box->setTag(kFirstBoxTag + i);
        auto dot = alloc<UIView>();
        dot->initWithFrame(CGRectMake(17, 17, 10, 10));
        dot->setBackgroundColor(UIColor::blackColor());
        dot->layer()->setCornerRadius(5);
        dot->setClipsToBounds(true);
        dot->setHidden(true);
        // The dot has to stay the first subview of its box, because it is looked up as front().
        box->addSubview(dot);
        addSubview(box);
    }
}

void KBInputAlertView::show() {
    if (PF_REQUIRE_MAIN("KBInputAlertView.show")) return;
    jt_showPopView();
    moneyTextView_->becomeFirstResponder();
    auto rx = RXUIManage::sharedManager();
    const CGFloat top = kTop + (rx->isHairHead() ? rx->safeAreaInset().bottom : 0);
    const CGFloat x = UIScreen::mainScreen()->bounds().size.width / 2 - 141;
    auto self = me();
    UIView::animateWithDuration(kAnimation, [self, top, x] {
        self->backView()->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        self->setFrame(CGRectMake(x, top, kWidth, kHeight));
    });
}

// Runs neither block itself: the callers take out the block they need and call it afterwards. The
// text is emptied here, so anyone who wants the digits must copy them first.
void KBInputAlertView::dismiss() {
    if (PF_REQUIRE_MAIN("KBInputAlertView.dismiss")) return;
    // Raised before anything else, so that edits, taps and the close button are ignored during the
    // slide out.
    finished_ = true;
    moneyTextView_->setText("");
    moneyTextView_->resignFirstResponder();
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto self = me();
    UIView::animateWithDuration(kAnimation, [self, h] {
        self->backView()->setBackgroundColor(UIColor::clearColor());
        CGRect f = self->frame();
        f.origin.y = h;
        self->setFrame(f);
    });
    // Closing waits until the animation has run its 0.3 seconds. The captured reference keeps the
    // popup alive until then, even if its owner has let go of it.
    Dispatch::after(kAnimation, [self] { self->jt_closePopView(); });
}

void KBInputAlertView::cancelTapped() {
    if (finished_) return;
    dismiss();
    // Moving the block out lets it run once and frees what it captured. The other block is dropped
    // for the same reason, as it can no longer be due.
    if (auto cancel = std::move(cancelBlock_)) cancel();
    autoBlock_ = nullptr;
}

std::optional<bool> KBInputAlertView::shouldChangeCharactersInRange(UITextField& textField,
                                                                    NSRange range,
                                                                    const std::string& string) {
    if (finished_) return false;
    // Digits only and at most six: a longer paste is refused whole.
    static const std::regex digits("^[0-9]{0,6}$");
    const std::string& text = textField.text();
    const auto units = utf16Length(text);
    // NSRange counts UTF-16 units, so the bounds and the cuts use those rather than bytes. A range
    // outside the current text is refused before it is used to cut.
    if (range.location > units || range.location + range.length > units) return false;
    const std::string before = utf16Substring(text, 0, range.location);
    const std::string after =
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    // Tests the text as it would be after the edit, so deletions pass too. With "1234", replacing
    // two characters at 1 by "9" gives "194" and is accepted; pasting "567" at the end gives seven
    // digits and is refused, leaving "1234".
    return std::regex_match(before + string + after, digits);
}

void KBInputAlertView::textFieldDidChange(UITextField* field) {
    if (finished_ || !field) return;
    // The byte count equals the digit count because the delegate lets only ASCII digits in. With
    // three digits, boxes 0 to 2 show their dot and 3 to 5 hide it.
    const size_t n = field->text().size();
    for (int i = 0; i < 6; ++i) {
        auto box = viewWithTag(kFirstBoxTag + i);
        if (box && !box->subviews().empty()) box->subviews().front()->setHidden(i >= int(n));
    }
    if (n != 6) return;
    // The copy and the moved block must come before dismiss(), which empties the field. Dropping
    // the cancel block makes sure that one popup reports either digits or a cancel, not both.
    std::string pin = field->text();
    auto block = std::move(autoBlock_);
    cancelBlock_ = nullptr;
    dismiss();
    // The block receives a reference to a string that is zeroed right after it returns, so a
    // receiver that needs the PIN later has to take its own copy.
    if (block) block(pin);
    std::fill(pin.begin(), pin.end(), '\0');
}

void KBInputAlertView::textbecom() {
    if (!finished_) moneyTextView_->becomeFirstResponder();
}

// Counts the visible dots rather than the text, so it still gives 6 after a hand-over has emptied
// the field.
int KBInputAlertView::shownDots() {
    int n = 0;
    for (int i = 0; i < 6; ++i) {
        auto box = viewWithTag(kFirstBoxTag + i);
        if (box && !box->subviews().empty() && !box->subviews().front()->isHidden()) ++n;
    }
    return n;
}
