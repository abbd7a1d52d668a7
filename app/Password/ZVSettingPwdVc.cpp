// Layout, local checks and the enable rule of the password screen.
#include "app/Password/ZVSettingPwdVc.h"

#include "Foundation/NSStringUtil.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Password/ZVPasswordBoxes.h"
#include "app/Slider/ZVVerifyCodeManager.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {

// Unscaled; the rows pass it through s() where their frames are made.
constexpr CGFloat kRowHeight = 43;

Ref<UILabel> hintLabel(CGRect frame, const std::string& text, const std::string& colour) {
    auto label = alloc<UILabel>();
    label->initWithFrame(frame);
    label->setText(text);
    label->setTextColor(ColorWithHexString(colour));
    label->setFont(UIFont::systemFontOfSize(s(13)));
    return label;
}

// Counts UTF-16 units, not characters, so one emoji outside the basic plane counts as 2. A row
// that does not exist yet counts as too short.
bool atLeast(const Ref<ZVSettingPwdView>& row, uint64_t units) {
    return row && utf16Length(row->textFileld()->text()) >= units;
}

}  // namespace

// Needs an object already owned by a shared pointer, so it cannot be called from a constructor.
Ref<ZVSettingPwdVc> ZVSettingPwdVc::me() {
    return std::static_pointer_cast<ZVSettingPwdVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The mode is read once, here, so setMyType() has no effect on the layout afterwards. Only 2 gives
// the change form; every other value gives the security check. The change form is built when the
// status reply arrives, so until then its rows and QD_ are null.
void ZVSettingPwdVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    if (myType_ == 2)
        chengPwdView();
    else
        settingView();
}

// Done at each appearance and not once at load, so the bar also comes back after another screen on
// the stack has hidden it.
void ZVSettingPwdVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

// A delegated row reports its edits to settingPwdViewTextString(), which switches the confirm
// button. The security check passes false, because its button is on from the start.
Ref<ZVSettingPwdView> ZVSettingPwdVc::makeRow(CGRect frame, const std::string& title,
                                              const std::string& placeholder, bool delegated) {
    auto row = alloc<ZVSettingPwdView>();
    row->initWithFrame(frame, title, placeholder);
    if (delegated) row->setMyDalegate(std::static_pointer_cast<ZVSettingPwdViewDalegate>(me()));
    view()->addSubview(row);
    return row;
}

// The button is switched off by refusing touches and turning grey, so colour and interaction must
// change together, as they also do in settingPwdViewTextString(). The caller attaches the action.
Ref<UIButton> ZVSettingPwdVc::makeConfirm(CGFloat y, bool enabled) {
    const CGFloat W = zv::screenWidth();
    auto button = UIButton::buttonWithType(UIButtonType::System);
    button->setFrame(CGRectMake(s(24), y, W - s(48), s(44)));
    button->setTitle("确定", UIControlState::Normal);
    button->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(s(16)));
    button->layer()->setCornerRadius(s(5));
    button->setClipsToBounds(true);
    button->setBackgroundColor(ColorWithHexString(enabled ? kEnabledColor : kDisabledColor));
    button->setUserInteractionEnabled(enabled);
    view()->addSubview(button);
    return button;
}

// ---- security check ----

void ZVSettingPwdVc::settingView() {
    setTitle(kCheckTitle);
    const CGFloat W = zv::screenWidth();
    pwdView_ = makeRow(CGRectMake(0, s(21), W, s(kRowHeight)), "账号", "请输入账号", false);
    const CGRect first = pwdView_->frame();
    aPwdView_ = makeRow(
        CGRectMake(first.origin.x, CGRectGetMaxY(first), first.size.width, first.size.height),
        "密码", "请输入密码", false);
    aPwdView_->textFileld()->setSecureTextEntry(true);
    auto hint = hintLabel(CGRectMake(s(16), CGRectGetMaxY(aPwdView_->frame()) + s(20), W, s(14)),
                          "请输入您佐维号对应的kobu账号和密码进行验证", "#999999");
    view()->addSubview(hint);
    QD_ = makeConfirm(CGRectGetMaxY(hint->frame()) + s(24), true);
    QD_->addTarget(me(), &ZVSettingPwdVc::QDAction1, UIControlEvents::TouchUpInside);
}

// Only empty fields are stopped here; whether the account and password match is left to the
// server's reply in addCodeView().
void ZVSettingPwdVc::QDAction1() {
    view()->endEditing(true);
    const std::string account = pwdView_->textFileld()->text();
    const std::string password = aPwdView_->textFileld()->text();
    if (account.empty() || password.empty()) {
        showBoxView(kMissingAccount);
        return;
    }
    addCodeView(account, password);
}

// ---- change ----

void ZVSettingPwdVc::addViewWith(bool hasPassword) {
    const CGFloat W = zv::screenWidth();
    pwdView_ = makeRow(CGRectMake(0, s(21), W, s(kRowHeight)), "新密码", "请填写新密码", true);
    pwdView_->textFileld()->setSecureTextEntry(true);
    // The old-password row takes the top place and the new-password row moves below it, from s(21)
    // to s(21) plus the row height. This has to happen before `first` is read, since everything
    // further down is placed from that frame. Without a password pwd_ stays null, which
    // textButtom() and QDAction() take to mean that there is no old password to ask for.
    if (hasPassword) {
        pwd_ = makeRow(CGRectMake(0, s(21), W, s(kRowHeight)), "旧密码", "请填写旧密码", true);
        pwd_->textFileld()->setSecureTextEntry(true);
        CGRect moved = pwdView_->frame();
        moved.origin.y = CGRectGetMaxY(pwd_->frame());
        pwdView_->setFrame(moved);
    }
    const CGRect first = pwdView_->frame();
    aPwdView_ = makeRow(
        CGRectMake(first.origin.x, CGRectGetMaxY(first), first.size.width, first.size.height),
        "确认密码", "请再次填写新密码", true);
    aPwdView_->textFileld()->setSecureTextEntry(true);

    auto rule = hintLabel(CGRectMake(s(16), CGRectGetMaxY(aPwdView_->frame()) + s(20), W, s(14)),
                          "密码为8～16位 并且包含字母，数字，符号中的至少两种", "#999999");
    view()->addSubview(rule);
    auto note =
        hintLabel(CGRectMake(rule->frame().origin.x, CGRectGetMaxY(rule->frame()) + s(9), W, s(13)),
                  "您可在佐维独立版本使用佐维号和佐维密码登陆", "F06701");
    view()->addSubview(note);

    auto find = UIButton::buttonWithType(UIButtonType::Custom);
    find->setFrame(CGRectMake(s(10), CGRectGetMaxY(note->frame()) + s(5), s(64), s(22)));
    find->setTitle("找回密码", UIControlState::Normal);
    find->setTitleColor(ColorWithHexString("#395489"), UIControlState::Normal);
    find->titleLabel()->setFont(UIFont::systemFontOfSize(s(13)));
    find->addTarget(me(), &ZVSettingPwdVc::findPwdAction, UIControlEvents::TouchUpInside);
    view()->addSubview(find);

    // Starts switched off because the rows are still empty; the first edits that satisfy
    // textButtom() switch it on.
    QD_ = makeConfirm(CGRectGetMaxY(find->frame()) + s(24), false);
    QD_->addTarget(me(), &ZVSettingPwdVc::QDAction, UIControlEvents::TouchUpInside);
}

// Looks at length only, and at the old-password row only if there is one. With 8 units in the new
// row and 7 in the confirmation the button is on; with 7 in both it is off. What the texts contain
// is checked in QDAction().
bool ZVSettingPwdVc::textButtom() const {
    // 8 for the new password but 7 for the other rows: the rows report an
    // edit before it lands, so the last keystroke is not yet counted.
    return atLeast(pwdView_, 8) && atLeast(aPwdView_, 7) && (!pwd_ || atLeast(pwd_, 7));
}

void ZVSettingPwdVc::settingPwdViewTextString() {
    // The button is made last, so an edit reported while the rows are being built finds none.
    if (!QD_) return;
    const bool enabled = textButtom();
    QD_->setBackgroundColor(ColorWithHexString(enabled ? kEnabledColor : kDisabledColor));
    QD_->setUserInteractionEnabled(enabled);
}

bool ZVSettingPwdVc::pwdJudgment() const {
    return pwdView_ && aPwdView_ && judgePassWordLegal(pwdView_->textFileld()->text()) &&
           judgePassWordLegal(aPwdView_->textFileld()->text());
}

// The enable rule does not replace these checks: two different texts of 8 units switch the button
// on and are stopped here as a mismatch. The order decides which single prompt the user sees.
void ZVSettingPwdVc::QDAction() {
    view()->endEditing(true);
    const std::string fresh = pwdView_->textFileld()->text();
    const std::string again = aPwdView_->textFileld()->text();
    if (fresh.empty() || again.empty()) {
        showBoxView(kEmptyPassword);
        return;
    }
    if (fresh != again) {
        showBoxView(kMismatch);
        return;
    }
    if (!judgePassWordLegal(fresh)) {
        showBoxView(kPasswordRule);
        return;
    }
    if (pwd_) {
        // The old password is only compared with the new one here; whether it is the right one is
        // for the server to answer.
        const std::string old = pwd_->textFileld()->text();
        if (old == fresh) {
            showBoxView(kSameAsOld);
            return;
        }
        pwdUpdate(fresh, old);
    } else {
        // With nullopt, pwdUpdate() sends "" as the old password, where an empty string would be
        // sent as a digest of empty text.
        pwdUpdate(fresh, std::nullopt);
    }
}

// Opens a second instance of this class on top of this one. The mode must be set before the push,
// because viewDidLoad() chooses the layout from it; 1 leads to the security check.
void ZVSettingPwdVc::findPwdAction() {
    auto next = alloc<ZVSettingPwdVc>();
    next->init();
    next->setMyType(1);
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

void ZVSettingPwdVc::showBoxView(const std::string& text) {
    zvpwd::showPrompt(text);
}
