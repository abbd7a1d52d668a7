// The login screen's layout, pre-fill, mode switch, enabling rule and the
// local checks before a sign-in.
#include "app/Login/ZVLoginVc.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVNavigationStyle.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Slider/ZVAliSilderVerifyView.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::h;
using zv::s;

namespace {

const UIColor kSystemBlue(0, 122 / 255.0, 1, 1);

// Replaces the first "%@" only. The pattern must contain one: otherwise find gives npos and
// replace throws.
std::string format(const char* pattern, const std::string& value) {
    std::string out = pattern;
    out.replace(out.find("%@"), 2, value);
    return out;
}

}  // namespace

Ref<UINavigationController> ZVLoginVc::initLoginVC() {
    auto login = alloc<ZVLoginVc>();
    login->init();
    auto navigation = alloc<UINavigationController>();
    navigation->initWithRootViewController(login);
    zv::styleNavigationBar(navigation);
    return navigation;
}

// Looks at the bottom of the stack, not the top, so the answer stays true while another screen is
// pushed over the login screen. The empty check must come before front().
bool ZVLoginVc::isLoginRoot(const Ref<UIViewController>& root) {
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(root);
    return navigation && !navigation->viewControllers().empty() &&
           std::dynamic_pointer_cast<ZVLoginVc>(navigation->viewControllers().front());
}

// Needs an object already owned by a Ref, so it cannot be used in a constructor.
Ref<ZVLoginVc> ZVLoginVc::me() {
    return std::static_pointer_cast<ZVLoginVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The order matters. longType_ must be 1 before addView, whose pre-fill may flip it to 2 through
// typeButtonAction. The label that addView makes must exist before getDFLoginTypeRequest writes to
// it and addSliderView anchors to it.
void ZVLoginVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle::Default);
    cleaLoginData();
    longType_ = 1;
    addView();
    getDFLoginTypeRequest();
    addSliderView();
}

void ZVLoginVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
}

// Lays the screen out from top to bottom, each frame starting from the bottom edge of an earlier
// one, so the views must be made in this order. At 375 × 667 the avatar spans 115 to 200, the
// account field 264 to 310, the password field 333 to 379, the mode label 389 to 409 and the login
// button 479 to 526.
void ZVLoginVc::addView() {
    const CGFloat W = zv::screenWidth();
    auto self = me();
    auto profile = KBAccountGetModel::getData();

    // The last user's picture; the avatar view of the toolkit takes this
    // place once it lands (initials over the remote image).
    avatar_ = alloc<UIImageView>();
    avatar_->initWithFrame(CGRectMake(W / 2 - s(42.5), s(115), s(85), s(85)));
    avatar_->setImage(UIImage::imageNamed("icon_head_avatar"));
    // Half of the 85 side turns the square into a circle; the clipping below makes the image
    // follow it.
    avatar_->layer()->setCornerRadius(s(42.5));
    avatar_->setClipsToBounds(true);
    avatar_->setBackgroundColor(ColorWithHexString("#E7EAEC"));
    view()->addSubview(avatar_);

    // Weak, because this screen holds the fields and a strong reference back would keep both
    // alive.
    const Weak<ZVLonginTexFileViewDalegate> delegate =
        std::static_pointer_cast<ZVLonginTexFileViewDalegate>(self);
    acccountFile_ = alloc<ZVLonginTexFileView>();
    acccountFile_->initWithFrame(CGRectMake(0, CGRectGetMaxY(avatar_->frame()) + s(64), W, s(46)),
                                 "佐维号", "请填写佐维号");
    acccountFile_->setMyDalegate(delegate);
    // The partner pre-fill at the end of this method may replace this text.
    if (profile && profile->zv_id) acccountFile_->textFileld()->setText(*profile->zv_id);
    view()->addSubview(acccountFile_);

    pwdFile_ = alloc<ZVLonginTexFileView>();
    pwdFile_->initWithFrame(CGRectMake(0, CGRectGetMaxY(acccountFile_->frame()) + s(23), W, s(46)),
                            "密  码", "请填写佐维密码");
    pwdFile_->setMyDalegate(delegate);
    {
        // Narrows the field and puts closeIm to the left of the eye button, which starts at 295.
        const auto& field = pwdFile_->textFileld();
        CGRect f = field->frame();
        f.size.width = s(170);
        field->setFrame(f);
        CGRect c = pwdFile_->closeIm()->frame();
        c.origin.x = s(177);
        pwdFile_->closeIm()->setFrame(c);
        field->setSecureTextEntry(true);
    }
    view()->addSubview(pwdFile_);

    // Starts unselected, showing the closed eye, to match the secure entry set above.
    // iconEyeAction keeps the two in step.
    iconEye_ = UIButton::buttonWithType(UIButtonType::Custom);
    iconEye_->setFrame(CGRectMake(s(295), s(3), s(30), s(40)));
    iconEye_->setImage(UIImage::imageNamed("icon_close_eye"), UIControlState::Normal);
    iconEye_->setImage(UIImage::imageNamed("icon_open_eye"), UIControlState::Selected);
    iconEye_->addTarget(self, &ZVLoginVc::iconEyeAction, UIControlEvents::TouchUpInside);
    pwdFile_->addSubview(iconEye_);

    typeButton_ = alloc<UILabel>();
    typeButton_->initWithFrame(
        CGRectMake(s(42), CGRectGetMaxY(pwdFile_->frame()) + s(10), s(250), s(20)));
    typeButton_->setFont(UIFont::systemFontOfSize(s(14)));
    typeButton_->setTextColor(kSystemBlue);
    // Labels ignore touches by default, so the tap recognizer would never fire without this.
    typeButton_->setUserInteractionEnabled(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVLoginVc::typeButtonAction);
    typeButton_->addGestureRecognizer(tap);
    // Stays hidden until getDFLoginTypeRequest shows it; its frame still places the login button.
    typeButton_->setHidden(true);
    view()->addSubview(typeButton_);

    loginBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    // The gap above the button follows the screen height: on a screen 568 points high, h(70) is
    // about 59.6.
    loginBtn_->setFrame(
        CGRectMake(s(42), CGRectGetMaxY(typeButton_->frame()) + h(70), W - s(84), s(47)));
    loginBtn_->setTitle("登 录", UIControlState::Normal);
    loginBtn_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    loginBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(s(16)));
    loginBtn_->layer()->setCornerRadius(s(10));
    loginBtn_->setClipsToBounds(true);
    loginBtn_->addTarget(self, &ZVLoginVc::loginAction, UIControlEvents::TouchUpInside);
    // The password field starts empty, so the length rule cannot be met yet, even with a
    // pre-filled account.
    setLoginEnabled(false);
    view()->addSubview(loginBtn_);

    findPwdBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    findPwdBtn_->setFrame(
        CGRectMake(W / 2 - s(30), CGRectGetMaxY(loginBtn_->frame()) + s(25), s(60), s(18)));
    findPwdBtn_->setTitle("找回密码", UIControlState::Normal);
    findPwdBtn_->setTitleColor(ColorWithHexString("#586991"), UIControlState::Normal);
    findPwdBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(s(14)));
    findPwdBtn_->addTarget(self, &ZVLoginVc::findPwdAction, UIControlEvents::TouchUpInside);
    view()->addSubview(findPwdBtn_);

    // Pre-fill: after a partner sign-in the screen opens in that mode.
    JsonValue saved = NSUserDefaults::standardUserDefaults()->objectForKey(kLoginAccountKey);
    if (saved.is_object() && !saved.empty() && saved.value("loginType", JsonValue()) == "2") {
        // Must be set before typeButtonAction, which returns without switching when keyType_ is
        // empty. longType_ is still 1 here, so the call switches to mode 2.
        keyType_ = saved.value("loginKey", std::string());
        acccountFile_->textFileld()->setText(saved.value("loginAccount", std::string()));
        typeButtonAction();
    }
}

// Makes no request: the partner name is a constant, and it replaces a "loginKey" loaded by the
// pre-fill. In mode 2 the label is left alone, as it already offers the way back to mode 1.
void ZVLoginVc::getDFLoginTypeRequest() {
    typeButton_->setHidden(false);
    keyType_ = kPartnerName;
    if (longType_ == 1) typeButton_->setText(format("用%@账号登录", keyType_));
}

// Places the hidden slider 5 points below the mode label. At 375 × 667 it spans 414 to 454, inside
// the gap above the login button, so showing it moves nothing else.
void ZVLoginVc::addSliderView() {
    sliderSuccess_ = false;
    sliderView_ = alloc<ZVAliSilderVerifyView>();
    sliderView_->init();
    sliderView_->setHidden(true);
    // Otherwise the constraints derived from the view's frame would conflict with the ones below.
    sliderView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(sliderView_);
    NSLayoutConstraint::activateConstraints({
        NSLayoutConstraint::constraintWithItem(sliderView_, NSLayoutAttribute::Width,
                                               NSLayoutRelation::Equal, view(),
                                               NSLayoutAttribute::Width, 1, 0),
        NSLayoutConstraint::constraintWithItem(sliderView_, NSLayoutAttribute::Height,
                                               NSLayoutRelation::Equal, nullptr,
                                               NSLayoutAttribute::NotAnAttribute, 1, 40),
        NSLayoutConstraint::constraintWithItem(sliderView_, NSLayoutAttribute::CenterX,
                                               NSLayoutRelation::Equal, view(),
                                               NSLayoutAttribute::CenterX, 1, 0),
        NSLayoutConstraint::constraintWithItem(sliderView_, NSLayoutAttribute::Top,
                                               NSLayoutRelation::Equal, typeButton_,
                                               NSLayoutAttribute::Bottom, 1, 5),
    });
    // The screen holds the slider and the slider holds this block, so a strong capture would form
    // a cycle.
    const Weak<ZVLoginVc> weakSelf = me();
    sliderView_->setBlock([weakSelf](const std::optional<JsonValue>& result) {
        auto self = weakSelf.lock();
        // An empty result changes nothing: sliderSuccess_ keeps its value.
        if (!self || !result) return;
        // The result is stored under the mode in use when it arrives. typeButtonAction clears
        // both, so a check done in one mode never counts for the other.
        if (self->longType_ == 1)
            self->zvSliderData_ = result;
        else
            self->appSliderData_ = result;
        self->sliderSuccess_ = true;
    });
}

// Switches between mode 1 (the app's own account) and mode 2 (the partner's). The slider state is
// cleared first, even when an empty keyType_ stops the switch. The typed texts and the login
// button's state are kept.
void ZVLoginVc::typeButtonAction() {
    // Null during the pre-fill, which runs before addSliderView.
    sliderView_ ? sliderView_->setHidden(true) : void();
    zvSliderData_.reset();
    appSliderData_.reset();
    sliderSuccess_ = false;
    if (keyType_.empty()) return;
    if (longType_ == 1) {
        longType_ = 2;
        acccountFile_->titleLa()->setText("账  号");
        acccountFile_->textFileld()->setPlaceholder(format("请填写%@账号", keyType_));
        pwdFile_->textFileld()->setPlaceholder(format("请填写%@密码", keyType_));
        // The label names the mode not in use: here it offers the app's own account, and in mode 1
        // the partner's.
        typeButton_->setText(format("用%@号登录", "佐维"));
    } else {
        longType_ = 1;
        acccountFile_->titleLa()->setText("佐维号");
        acccountFile_->textFileld()->setPlaceholder("请填写佐维账号");
        pwdFile_->textFileld()->setPlaceholder("请填写佐维密码");
        typeButton_->setText(format("用%@账号登录", keyType_));
    }
}

void ZVLoginVc::iconEyeAction() {
    // Reads the selection before it is flipped: a selected eye means the text is visible, so this
    // tap hides it.
    pwdFile_->textFileld()->setSecureTextEntry(iconEye_->isSelected());
    iconEye_->setSelected(!iconEye_->isSelected());
}

void ZVLoginVc::findPwdAction() {
    openSettingPwd();
}

void ZVLoginVc::openSettingPwd() {
    // The security check lives in a library above this one: found by name,
    // with its default mode (0, opened from the login screen).
    const ClassInfo* cls = NSClassFromString("ZVSettingPwdVc");
    // The cast also rejects a class of that name that is not a view controller.
    auto screen = cls ? std::dynamic_pointer_cast<UIViewController>(cls->alloc()) : nullptr;
    auto navigation = navigationController();
    // Having no navigation controller ends here too, with the same log line.
    if (!screen || !navigation) {
        LOG_INFO("%s", "find password: the password screens are not linked");
        return;
    }
    screen->init();
    navigation->pushViewController(screen, true);
}

void ZVLoginVc::otherLoginAction() {
    auto app = UIApplication::existingApplication();
    auto window = app && !app->windows().empty() ? app->windows().front() : nullptr;
    RXHUD::showMessage("暂未开放", kToastSeconds, window);
}

void ZVLoginVc::showBoxView(const std::string& text) {
    auto app = UIApplication::existingApplication();
    if (!app || app->windows().empty()) return;
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(text, std::optional<std::string>("确定"));
    // Added to the window rather than to this screen's view, so the box lies over the whole
    // screen. Without a window, nothing is shown.
    app->windows().front()->addSubview(box);
}

// Blocks touches through the interaction flag, which textFieldShouldReturn also reads, so the
// return key and the button follow one rule.
void ZVLoginVc::setLoginEnabled(bool enabled) {
    loginBtn_->setBackgroundColor(ColorWithHexString(enabled ? kEnabledColor : kDisabledColor));
    loginBtn_->setUserInteractionEnabled(enabled);
}

// For the field being edited the text comes from the argument, as the field itself may still hold
// the old one; the other field is read directly. An absent text counts as empty.
void ZVLoginVc::textFieldViewTextType(UITextField& textField,
                                      const std::optional<std::string>& text) {
    const bool isAccount = &textField == acccountFile_->textFileld().get();
    const bool isPassword = &textField == pwdFile_->textFileld().get();
    const std::string account = isAccount ? text.value_or("") : acccountFile_->textFileld()->text();
    const std::string password = isPassword ? text.value_or("") : pwdFile_->textFileld()->text();
    // Lengths are in UTF-16 units, so a character outside the basic plane counts as two. An
    // account of 4 and a password of 6 enable the button; 3 or 5 does not.
    setLoginEnabled(utf16Length(account) > 3 && utf16Length(password) > 5);
}

void ZVLoginVc::textFieldShouldReturn() {
    if (loginBtn_->isUserInteractionEnabled()) loginAction();
}

// Runs the local checks in order and stops at the first that fails, showing one message: the
// slider, an empty password, then the password rule.
void ZVLoginVc::loginAction() {
    view()->endEditing(true);
    // The slider blocks sign-in only while visible; a hidden one asks nothing of the user.
    if (!sliderView_->isHidden() && !sliderSuccess_) {
        showBoxView(kSliderFirst);
        return;
    }
    const std::string account = acccountFile_->textFileld()->text();
    const std::string password = pwdFile_->textFileld()->text();
    if (password.empty()) {
        RXHUD::showMessage(kEmptyPassword, kToastSeconds, view());
        return;
    }
    // Applies to mode 1 only, so a partner password may break the app's own rule.
    if (longType_ == 1 && !judgePassWordLegal(password)) {
        RXHUD::showMessage(kPasswordRule, kToastSeconds, view());
        return;
    }
    // The account text is passed on as typed: no check in this method looks at it.
    if (longType_ == 2)
        accountLogin(account, password);
    else
        updDataWith(account, password);
}
