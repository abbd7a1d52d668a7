/*
 * Builds the transfer form, fetches the limits it must obey, and carries one payment from the
 * confirm button to the posted envelope. The stage field ties the steps together: the limits reply
 * moves it from Loading to Ready, confirm to Password, a started post to Posting, and close to
 * Closed. Confirming needs both Ready and loaded limits, and a failed limits reply closes the
 * screen. The callbacks hold the screen weakly, so a late answer does nothing once it is gone. The
 * amount lives in its text field, which the checks, the password prompt and the envelope each read
 * in turn.
 */
#include "modules/money/Screens/KBTransferViewController.h"

#include "Component/HUD/RXHUD.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Result/VSACast.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyChecks.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Screens/KBMoneyPayFlow.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"
#include "ui/RXUIManage/RXUIManage.h"

void KBTransferViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto rx = RXUIManage::sharedManager();
    auto self = me();
    view()->setBackgroundColor(ColorWithHexString("#F8F9FB"));

    normalNavBarView_ = alloc<KBNormalNavBarView>();
    normalNavBarView_->initWithFrame(
        CGRectMake(0, rx->isHairHead() ? rx->safeAreaInset().top : 0, w, 64));
    normalNavBarView_->setBackgroundColor(ColorWithHexString("#F8F9FB"));
    normalNavBarView_->setTitleWithString("转账");
    normalNavBarView_->leftButton()->setImage(nullptr, UIControlState::Normal);
    normalNavBarView_->leftButton()->setTitle("取消", UIControlState::Normal);
    normalNavBarView_->leftButton()->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
    // The screen owns this bar and the bar keeps the handler, so a strong capture here would form
    // a cycle and the screen would never be freed.
    normalNavBarView_->setLeftBtnPressedHandler([weak = Weak<KBTransferViewController>(self)] {
        if (auto s = weak.lock()) s->cancelTapped();
    });

    const CGFloat barBottom = CGRectGetMaxY(normalNavBarView_->frame());
    // The initials until an avatar is shown over them.
    nameImageLabel_ = kb_moneyLabel(relaodUserName(name), 20, ColorWithHexString("#6A7194"));
    nameImageLabel_->setFrame(CGRectMake(w / 2 - 22, barBottom + 43, 44, 44));
    nameImageLabel_->setBackgroundColor(ColorWithHexString("#BBBBBB"));
    nameImageLabel_->setTextAlignment(NSTextAlignment::Center);
    // Half of the 44-point side, which makes the label a circle; the clipping set next keeps the
    // grey background inside it.
    nameImageLabel_->layer()->setCornerRadius(22);
    nameImageLabel_->setClipsToBounds(true);
    view()->addSubview(nameImageLabel_);
    nameLabel_ = kb_moneyLabel(name, 15, UIColor::blackColor());
    nameLabel_->setTextAlignment(NSTextAlignment::Center);
    nameLabel_->setFrame(CGRectMake(10, barBottom + 43 + 44 + 13, w - 20, 17));
    view()->addSubview(nameLabel_);

    const CGFloat areaTop = CGRectGetMaxY(nameLabel_->frame()) + 42;
    bottomView_ = alloc<UIView>();
    bottomView_->initWithFrame(CGRectMake(0, areaTop, w, h - areaTop));
    bottomView_->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(bottomView_);
    instructionsLabel_ = kb_moneyLabel("转账金额", 14, ColorWithHexString("#000000"));
    instructionsLabel_->setFrame(CGRectMake(28, 27, w - 56, 15));
    bottomView_->addSubview(instructionsLabel_);
    // Top of the dividing line inside the white area, 115 points down. The rows hang from it: the
    // amount row ends 17 above, at 98, the note starts at 130 and the button at 190. Changing this
    // one value moves them all together.
    const CGFloat strip = 27 + 15 + 73;
    leftMoneyLabel_ = kb_moneyLabel("¥", 34, UIColor::blackColor());
    leftMoneyLabel_->setFrame(CGRectMake(28, strip - 17 - 35, 25, 35));
    bottomView_->addSubview(leftMoneyLabel_);
    moneyTextView_ = alloc<UITextField>();
    // 47-point figures need more than the row's 35 points: the field grows
    // upwards from the row's bottom so they are never cut.
    moneyTextView_->initWithFrame(CGRectMake(28 + 25 + 6, strip - 17 - 58, w - 69, 58));
    moneyTextView_->setFont(UIFont::systemFontOfSize(47));
    moneyTextView_->setKeyboardType(UIKeyboardType::DecimalPad);
    // Both text fields share this delegate, so shouldChangeCharactersInRange tells them apart by
    // address.
    moneyTextView_->setDelegate(
        Weak<UITextFieldDelegate>(std::static_pointer_cast<UITextFieldDelegate>(self)));
    moneyTextView_->addTarget(self, &KBTransferViewController::amountChanged,
                              UIControlEvents::EditingChanged);
    bottomView_->addSubview(moneyTextView_);
    linview_ = alloc<UIView>();
    linview_->initWithFrame(CGRectMake(28, strip, w - 56, 1));
    linview_->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    bottomView_->addSubview(linview_);
    instructionsField_ = alloc<UITextField>();
    instructionsField_->initWithFrame(CGRectMake(28, strip + 1 + 14, w - 56, 15));
    instructionsField_->setFont(UIFont::systemFontOfSize(15));
    instructionsField_->setPlaceholder("转账说明");
    instructionsField_->setDelegate(
        Weak<UITextFieldDelegate>(std::static_pointer_cast<UITextFieldDelegate>(self)));
    bottomView_->addSubview(instructionsField_);
    confirmBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    confirmBtn_->setFrame(CGRectMake(35, strip + 1 + 14 + 15 + 45, w - 70, 44));
    confirmBtn_->setTitle("确认", UIControlState::Normal);
    confirmBtn_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    confirmBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    confirmBtn_->layer()->setCornerRadius(3);
    confirmBtn_->setBackgroundColor(ColorWithHexString("#62DF77"));
    // Starts disabled and pale to match the empty amount field; amountChanged uses the same two
    // colours, so keep them in step.
    confirmBtn_->setEnabled(false);
    confirmBtn_->addTarget(self, &KBTransferViewController::sendMoney,
                           UIControlEvents::TouchUpInside);
    bottomView_->addSubview(confirmBtn_);
    // Added after the other views so that the bar lies on top of them.
    view()->addSubview(normalNavBarView_);
    queryLimits();
}

// The stage stays Loading until the reply arrives, so the form can be typed in meanwhile but
// sendMoney returns at once.
void KBTransferViewController::queryLimits() {
    RXHUD::showLoadingOn(view());
    auto request = alloc<KBQueryConfigurationInformation>();
    request->type = "1";
    const Weak<KBTransferViewController> weak = me();
    kb_fetchMoney<KBQueryConfigModel>(request, [weak](const Ref<VSAResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        // Runs before the result is examined, so the loading sign goes away on success and failure
        // alike.
        RXHUD::hideHUDForView(self->view(), false);
        std::string msg;
        const auto data = kb_moneyLimits(result, &msg);
        if (!data) {
            if (!msg.empty()) RXHUD::showMessage(msg, 2.0);
            self->close();
            return;
        }
        // An amount typed before this point was not passed through kb_amountRule; kb_transferCheck
        // still measures it on confirm.
        self->limits_ = *data;
        self->stage_ = Stage::Ready;
    });
}

// Judges the text as it would be after the edit, not the typed piece alone, so pasting and
// replacing follow the same rules as typing. With "12" in the field, replacing the unit at
// location 1 by "5" tests "15". Positions count UTF-16 units, not bytes of the string, and a range
// reaching past the end is refused before any cutting.
std::optional<bool> KBTransferViewController::shouldChangeCharactersInRange(
    UITextField& field, NSRange range, const std::string& string) {
    const std::string& text = field.text();
    const auto units = utf16Length(text);
    if (range.location > units || range.location + range.length > units) return false;
    const std::string edited =
        utf16Substring(text, 0, range.location) + string +
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    if (&field == moneyTextView_.get()) return kb_amountTextAcceptable(edited);
    // The note: at most 20 units, and the helper never cuts a surrogate pair.
    if (&field == instructionsField_.get())
        return static_cast<int64_t>(utf16Length(edited)) <= kNoteMax;
    return std::nullopt;
}

void KBTransferViewController::amountChanged() {
    const bool empty = moneyTextView_->text().empty();
    // Depends on the text alone, so the button can light up while the limits are still loading;
    // sendMoney has its own guard for that.
    confirmBtn_->setEnabled(!empty);
    confirmBtn_->setBackgroundColor(ColorWithHexString(empty ? "#62DF77" : "#03B703"));
    if (empty || !limits_) return;
    if (auto replaced = kb_amountRule(moneyTextView_->text(), *limits_))
        moneyTextView_->setText(*replaced);
}

void KBTransferViewController::sendMoney() {
    if (stage_ != Stage::Ready || !limits_) return;
    // Written back to the field before the check, so the text that is checked is also the text the
    // password prompt shows and post sends.
    moneyTextView_->setText(kb_canonicalAmountText(moneyTextView_->text()));
    if (auto failed = kb_transferCheck(moneyTextView_->text(), *limits_)) {
        RXHUD::showMessage(*failed);
        return;
    }
    // Leaving Ready before the prompt opens makes a second tap on confirm return at the guard, so
    // only one chain can run.
    stage_ = Stage::Password;
    moneyTextView_->resignFirstResponder();
    instructionsField_->resignFirstResponder();
    const Weak<KBTransferViewController> weak = me();
    // The three callbacks are the ways out of the prompt: a digest goes on to post, the second
    // quietly restores Ready, and the third does so after showing an error. Without that return to
    // Ready, confirm would stay dead.
    kb_askPayDigest(
        me(), "普通转账", moneyTextView_->text(),
        [weak](const std::string& digest) {
            if (auto self = weak.lock()) self->post(digest);
        },
        [weak] {
            if (auto self = weak.lock()) self->stage_ = Stage::Ready;
        },
        [weak] {
            if (auto self = weak.lock()) {
                RXHUD::showMessageBttom(kKBMoneyDataError, self->view());
                self->stage_ = Stage::Ready;
            }
        });
}

void KBTransferViewController::post(const std::string& digest) {
    KBMoneyEnvelopeInput in;
    in.transfer = true;
    in.amount = moneyTextView_->text();
    in.chatMode = type;
    in.chatRoom = chatRoom;
    auto own = RXLogonSingleton::shared()->userModel();
    // With no logged-on user model or no id in it, ownId keeps the default of the input record.
    if (own && own->user_id) in.ownId = *own->user_id;
    in.receiverId = foimid;
    in.receiverName = name;
    in.remark = instructionsField_->text();
    const Weak<KBTransferViewController> weak = me();
    auto close = [weak] {
        if (auto self = weak.lock()) self->close();
    };
    auto ready = [weak] {
        if (auto self = weak.lock()) self->stage_ = Stage::Ready;
    };
    // Posting is entered only when the call reports true. From then on cancelTapped is ignored,
    // and the screen leaves that stage through the close or ready callback.
    if (kb_postMoneyEnvelope(view(), kb_moneyEnvelope(in, digest), kKBTransferUnknownText, close,
                             ready))
        stage_ = Stage::Posting;
}

void KBTransferViewController::cancelTapped() {
    // The money may already be on its way, so the screen stays until the outcome is known.
    if (stage_ == Stage::Posting) return;
    moneyTextView_->resignFirstResponder();
    instructionsField_->resignFirstResponder();
    close();
}

void KBTransferViewController::close() {
    if (stage_ == Stage::Closed) return;
    // Set before the presenting test because viewDidAppear looks for this value to finish a
    // postponed dismissal.
    stage_ = Stage::Closed;
    // A refusal can answer before the screen has finished sliding in; a
    // dismissal then would be dropped and leave a dead screen, so it waits
    // for the slide to end.
    if (isBeingPresented()) return;
    dismissViewControllerAnimated(true);
}

// Acts only when close ran during the slide-in; on an ordinary appearance the stage is not Closed
// and nothing happens.
void KBTransferViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (stage_ != Stage::Closed) return;
    // The slide's own bookkeeping ends after this call: dismiss on the next
    // turn of the main loop.
    const Weak<KBTransferViewController> weak = me();
    Dispatch::after(0, [weak] {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
    });
}
