/*
 * Lays out two secure rows and a confirm button, checks the typed texts locally and posts the new
 * password's digest with the token. Both zvId_ and v_token_ must be set before the button is used:
 * the first goes into the digest, the second is sent as it stands. On success the login data is
 * cleared before the box appears. On failure the screen stays with its texts, and the server's
 * message is shown if it has one.
 */
#include "app/Password/ZVSettingPwdMiniVc.h"

#include "Component/HUD/RXHUD.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"
#include "Vessa/Result/VSACast.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Login/ZVLoginVc.h"
#include "app/Password/ZVPasswordBoxes.h"
#include "app/Password/ZVPasswordRequests.h"
#include "app/Password/ZVSettingPwdVc.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

// Needs an object already owned by a shared pointer, so it cannot be called from a constructor.
Ref<ZVSettingPwdMiniVc> ZVSettingPwdMiniVc::me() {
    return std::static_pointer_cast<ZVSettingPwdMiniVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void ZVSettingPwdMiniVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    setTitle(ZVSettingPwdVc::kChangeTitle);
    addView();
    backButton_ = UIButton::buttonWithType(UIButtonType::System);
    backButton_->setFrame(CGRectMake(0, 0, 30, 44));
    if (auto arrow = UIImage::imageNamed("icon_left_return")) {
        backButton_->setImage(arrow, UIControlState::Normal);
    } else {
        // Without the bundled arrow the way back must still be visible.
        backButton_->setTitle("‹", UIControlState::Normal);
        backButton_->titleLabel()->setFont(UIFont::systemFontOfSize(28));
        backButton_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    }
    backButton_->addTarget(me(), &ZVSettingPwdMiniVc::clicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(backButton_);
    navigationItem()->setLeftBarButtonItem(item);
}

// Each view is placed from the frame of the one above, so the order of these steps matters. The
// first row has its top at s(21) and a height of s(43), which puts the second row's top at s(21) +
// s(43).
void ZVSettingPwdMiniVc::addView() {
    const CGFloat W = zv::screenWidth();
    pwdView_ = alloc<ZVSettingPwdView>();
    pwdView_->initWithFrame(CGRectMake(0, s(21), W, s(43)), "新密码", "请填写新密码");
    pwdView_->textFileld()->setSecureTextEntry(true);
    view()->addSubview(pwdView_);

    const CGRect first = pwdView_->frame();
    aPwdView_ = alloc<ZVSettingPwdView>();
    aPwdView_->initWithFrame(
        CGRectMake(first.origin.x, CGRectGetMaxY(first), first.size.width, first.size.height),
        "确认密码", "请再次填写新密码");
    aPwdView_->textFileld()->setSecureTextEntry(true);
    view()->addSubview(aPwdView_);

    auto rule = alloc<UILabel>();
    rule->initWithFrame(CGRectMake(s(16), CGRectGetMaxY(aPwdView_->frame()) + s(20), W, s(14)));
    rule->setText("密码为8～16位 并且包含字母，数字，符号中的至少两种");
    rule->setTextColor(ColorWithHexString("#999999"));
    rule->setFont(UIFont::systemFontOfSize(s(13)));
    view()->addSubview(rule);

    QD_ = UIButton::buttonWithType(UIButtonType::System);
    QD_->setFrame(CGRectMake(s(24), CGRectGetMaxY(rule->frame()) + s(34), W - s(48), s(44)));
    QD_->setTitle("确定", UIControlState::Normal);
    QD_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    QD_->titleLabel()->setFont(UIFont::systemFontOfSize(s(16)));
    QD_->layer()->setCornerRadius(s(5));
    QD_->setClipsToBounds(true);
    QD_->setBackgroundColor(ColorWithHexString(ZVSettingPwdVc::kEnabledColor));
    QD_->addTarget(me(), &ZVSettingPwdMiniVc::QDAction, UIControlEvents::TouchUpInside);
    view()->addSubview(QD_);
}

// Stops at the first failed check, so one prompt at most appears: "abc12345" with an empty second
// row gives the empty-password prompt, not the mismatch. The rule is checked on one text only,
// because both are equal by then.
void ZVSettingPwdMiniVc::QDAction() {
    view()->endEditing(true);
    const std::string fresh = pwdView_->textFileld()->text();
    const std::string again = aPwdView_->textFileld()->text();
    if (fresh.empty() || again.empty()) {
        showBoxView(ZVSettingPwdVc::kEmptyPassword);
        return;
    }
    if (fresh != again) {
        showBoxView(ZVSettingPwdVc::kMismatch);
        return;
    }
    if (!judgePassWordLegal(fresh)) {
        showBoxView(ZVSettingPwdVc::kPasswordRule);
        return;
    }
    // Goes up before the request and comes down at the start of the reply block, so success and
    // failure both remove it.
    RXHUD::showLoadingOn(view());
    pwdUpdate(fresh);
}

void ZVSettingPwdMiniVc::pwdUpdate(const std::string& newPwd) {
    JsonValue params = {{"pwd_new", KBLoginRequest::pwdMD5(newPwd, zvId_)}, {"v_token", v_token_}};
    auto request = alloc<ZVPwdReseReuqest>();
    // Weak, so a pending request does not keep a closed screen alive; a reply that comes after the
    // screen is gone is ignored.
    const Weak<ZVSettingPwdMiniVc> weakSelf = me();
    request->post(params, [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        RXHUD::hideHUDForView(self->view(), true);
        // A missing result leaves reply null, which counts as neither success nor a message: the
        // loading view goes away and the user can press the button again.
        auto reply = result ? vsa_cast<ZVPwdReseModel>(result->value()) : nullptr;
        if (reply && reply->s == "1") {
            // The reset ended every session of the account on the server:
            // drop this one's token and cached data as a sign-out does.
            ZVLoginVc::cleaLoginData();
            zvpwd::showPasswordChanged();
            return;
        }
        if (reply && reply->m && !reply->m->empty())
            RXHUD::showMessage(reply->m, kToastSeconds, self->view());
    });
}

void ZVSettingPwdMiniVc::showBoxView(const std::string& text) {
    zvpwd::showPrompt(text);
}

void ZVSettingPwdMiniVc::clicked() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}
