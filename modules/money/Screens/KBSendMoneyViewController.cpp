/*
 * Runs the form for sending a red packet, either to one person (type 1) or to a group. The form is
 * built first, then the limits are fetched; stage_ becomes Ready when they arrive, and sendMoney
 * does nothing before that. Confirming checks a draft of the form, asks for the payment password
 * and posts the envelope, while stage_ goes through Password and Posting. The callbacks of those
 * steps either return it to Ready for another try or close the screen. Asynchronous callbacks hold
 * the controller weakly, so one that arrives after the screen has gone does nothing.
 */
#include "modules/money/Screens/KBSendMoneyViewController.h"

#include "Component/HUD/RXHUD.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSStringUtil.h"
#include "Vessa/Result/VSACast.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyChecks.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Screens/KBMoneyPayFlow.h"
#include "ui/Banner/JMNotifyView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {

Ref<UITextField> makeField(const std::string& placeholder, UIKeyboardType keyboard) {
    auto f = alloc<UITextField>();
    f->initWithFrame(CGRectZero);
    f->setPlaceholder(placeholder);
    f->setKeyboardType(keyboard);
    f->setTextAlignment(NSTextAlignment::Right);
    f->setFont(UIFont::systemFontOfSize(15));
    return f;
}

Ref<UIView> makeRow() {
    auto v = alloc<UIView>();
    v->initWithFrame(CGRectZero);
    v->setBackgroundColor(UIColor::whiteColor());
    v->layer()->setCornerRadius(3);
    return v;
}
}  // namespace

void KBSendMoneyViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    wishingRemark_ = kKBDefaultWishingRemark;
    // The order matters: layoutRows sizes views that buildViews creates, and the limits reply
    // writes into moneyDesLabel_.
    buildViews();
    layoutRows();
    queryLimits();
}

void KBSendMoneyViewController::buildViews() {
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    auto self = me();
    normalNavBarView_ = alloc<KBNormalNavBarView>();
    // With isHairHead() true the bar starts below the top safe area inset, otherwise at the very
    // top. layoutRows hangs all the other rows from the bar's bottom edge, so they follow this
    // choice.
    const CGFloat barY = RXUIManage::sharedManager()->isHairHead()
                             ? RXUIManage::sharedManager()->safeAreaInset().top
                             : 0;
    normalNavBarView_->initWithFrame(CGRectMake(0, barY, w, 64));
    normalNavBarView_->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    normalNavBarView_->setTitleWithString("发红包");
    // Clears the button's image so that only the cancel title shows.
    normalNavBarView_->leftButton()->setImage(nullptr, UIControlState::Normal);
    normalNavBarView_->leftButton()->setTitle("取消", UIControlState::Normal);
    normalNavBarView_->leftButton()->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
    // The bar is owned by this controller, so a strong capture in its handler would form a cycle.
    normalNavBarView_->setLeftBtnPressedHandler([weak = Weak<KBSendMoneyViewController>(self)] {
        if (auto s = weak.lock()) s->cancelTapped();
    });
    view()->addSubview(normalNavBarView_);

    topBaseView_ = makeRow();
    view()->addSubview(topBaseView_);
    leftMoneyLabel_ = kb_moneyLabel("¥", 13, ColorWithHexString("#DC3B40"));
    topBaseView_->addSubview(leftMoneyLabel_);
    // For a group this text is provisional: fillStyle, called at the end of this method, replaces
    // it to match the style.
    leftTextLabel_ = kb_moneyLabel(type == 1 ? "金额" : "单个金额", 13, UIColor::blackColor());
    topBaseView_->addSubview(leftTextLabel_);
    moneyTextView_ = makeField("0.00", UIKeyboardType::DecimalPad);
    moneyTextView_->setDelegate(
        Weak<UITextFieldDelegate>(std::static_pointer_cast<UITextFieldDelegate>(self)));
    moneyTextView_->addTarget(self, &KBSendMoneyViewController::amountChanged,
                              UIControlEvents::EditingChanged);
    topBaseView_->addSubview(moneyTextView_);

    owerActionLabel_ = kb_moneyLabel("", 13, ColorWithHexString("#999999"));
    owerActionLabel_->setFont(UIFont::boldSystemFontOfSize(13));
    view()->addSubview(owerActionLabel_);
    styleLink_ = UIButton::buttonWithType(UIButtonType::Custom);
    styleLink_->setTitleColor(ColorWithHexString("#395489"), UIControlState::Normal);
    styleLink_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    styleLink_->addTarget(self, &KBSendMoneyViewController::selectStyle,
                          UIControlEvents::TouchUpInside);
    view()->addSubview(styleLink_);
    mBaseView_ = makeRow();
    view()->addSubview(mBaseView_);
    mleftMoneyLabel_ = kb_moneyLabel("红包个数", 13, UIColor::blackColor());
    mBaseView_->addSubview(mleftMoneyLabel_);
    mmoneyTextView_ = makeField("填写个数", UIKeyboardType::NumberPad);
    mmoneyTextView_->setDelegate(
        Weak<UITextFieldDelegate>(std::static_pointer_cast<UITextFieldDelegate>(self)));
    mBaseView_->addSubview(mmoneyTextView_);
    // The text is composed once, so peopleCount has to be set before the view loads; a later
    // change would not show.
    numberLabel_ = kb_moneyLabel("本群共有" + std::to_string(peopleCount) + "人", 12,
                                 ColorWithHexString("#666666"));
    view()->addSubview(numberLabel_);

    textView_ = alloc<UITextView>();
    textView_->initWithFrame(CGRectZero);
    textView_->setBackgroundColor(UIColor::whiteColor());
    textView_->layer()->setCornerRadius(3);
    textView_->setFont(UIFont::systemFontOfSize(15));
    textView_->setDelegate(
        Weak<UITextViewDelegate>(std::static_pointer_cast<UITextViewDelegate>(self)));
    view()->addSubview(textView_);

    // Never a made-up balance: a placeholder until the service answers.
    moneyDesLabel_ = kb_moneyLabel("可提现金额 --元", 13, ColorWithHexString("#999999"));
    view()->addSubview(moneyDesLabel_);
    instructionsLabel_ =
        kb_moneyLabel("可提现金额才能用于发红包", 13, ColorWithHexString("#999999"));
    view()->addSubview(instructionsLabel_);
    moneyCenterLabel_ = kb_moneyLabel("¥ 0.00", 42, UIColor::blackColor());
    moneyCenterLabel_->setTextAlignment(NSTextAlignment::Center);
    view()->addSubview(moneyCenterLabel_);
    confirmBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    confirmBtn_->setTitle("确认", UIControlState::Normal);
    confirmBtn_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    confirmBtn_->setBackgroundColor(ColorWithHexString("#EE0924"));
    confirmBtn_->layer()->setCornerRadius(3);
    confirmBtn_->addTarget(self, &KBSendMoneyViewController::sendMoney,
                           UIControlEvents::TouchUpInside);
    view()->addSubview(confirmBtn_);
    bottomLabel_ =
        kb_moneyLabel("未领取的红包，将于12小时后发起退款", 13, ColorWithHexString("#999999"));
    bottomLabel_->setTextAlignment(NSTextAlignment::Center);
    view()->addSubview(bottomLabel_);
    // Sets the prefix and link texts before layoutRows runs, which measures the prefix to place
    // the link.
    fillStyle();
}

void KBSendMoneyViewController::layoutRows() {
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat inner = w - 32;
    const CGFloat top = CGRectGetMaxY(normalNavBarView_->frame()) + 21;
    topBaseView_->setFrame(CGRectMake(16, top, inner, 41));
    leftMoneyLabel_->setFrame(CGRectMake(10, 15, 11, 11));
    // The shorter type 1 label lets the amount field start at 23 + 50 + 10 = 83 instead of 103. On
    // a screen 375 points wide, inner is 343 and the field is 250 or 230 points wide.
    const CGFloat labelW = type == 1 ? 50 : 70;
    leftTextLabel_->setFrame(CGRectMake(23, 13, labelW, 15));
    moneyTextView_->setFrame(CGRectMake(23 + labelW + 10, 0, inner - (23 + labelW + 10) - 10, 41));
    CGFloat y = top + 41;
    const bool group = type != 1;
    // The group-only rows are always built and merely hidden for type 1, so the rest of the code
    // can use them without null checks.
    for (const auto& v :
         std::initializer_list<Ref<UIView>>{owerActionLabel_, styleLink_, mBaseView_, numberLabel_})
        v->setHidden(!group);
    if (group) {
        // The prefix is measured so that the link starts right where it ends, whatever its length.
        const CGFloat prefixW = owerActionLabel_->sizeThatFits(CGSizeMake(inner, 15)).width;
        owerActionLabel_->setFrame(CGRectMake(16, y + 3, prefixW, 15));
        styleLink_->setFrame(CGRectMake(16 + prefixW, y + 3, 100, 15));
        mBaseView_->setFrame(CGRectMake(16, y + 3 + 15 + 10, inner, 41));
        mleftMoneyLabel_->setFrame(CGRectMake(10, 13, 60, 15));
        mmoneyTextView_->setFrame(CGRectMake(80, 0, inner - 90, 41));
        numberLabel_->setFrame(CGRectMake(16, CGRectGetMaxY(mBaseView_->frame()) + 10, inner, 15));
        // In total the group rows move the greeting down by 3 + 15 + 10 + 41 + 10 + 15 + 10 = 104
        // points, against 13 for type 1.
        y = CGRectGetMaxY(numberLabel_->frame()) + 10;
    } else {
        y += 13;
    }
    textView_->setFrame(CGRectMake(16, y, inner, 77));
    moneyDesLabel_->setFrame(CGRectMake(16, y + 77 + 10, inner, 14));
    instructionsLabel_->setFrame(
        CGRectMake(16, CGRectGetMaxY(moneyDesLabel_->frame()) + 6, inner, 14));
    // The 42-point amount is taller than its 32-point row: the label grows
    // about the row's centre so the figure is never cut, and the rows below
    // keep their places.
    const CGFloat centerTop = CGRectGetMaxY(instructionsLabel_->frame()) + 46;
    // With centerTop at 400 the label spans 388 to 444, centred on 416 like the row from 400 to
    // 432. The button then starts at 464, 20 points below the label.
    moneyCenterLabel_->setFrame(CGRectMake(16, centerTop - 12, inner, 32 + 24));
    confirmBtn_->setFrame(CGRectMake(35, centerTop + 32 + 32, w - 70, 44));
    bottomLabel_->setFrame(CGRectMake(35, CGRectGetMaxY(confirmBtn_->frame()) + 10, w - 70, 14));
}

void KBSendMoneyViewController::fillStyle() {
    auto [prefix, link] = kb_redPacketStyleLine(styleType_);
    owerActionLabel_->setText(prefix);
    styleLink_->setTitle(link, UIControlState::Normal);
    // Style 1 takes the amount of each share, the other style the total of all shares. Type 1 has
    // no such choice and keeps the label set in buildViews.
    if (type != 1) leftTextLabel_->setText(styleType_ == 1 ? "单个金额" : "总金额");
}

void KBSendMoneyViewController::selectStyle() {
    // The typed amount and count stay as they are; only the meaning changes, so 10 entered per
    // share becomes a total of 10.
    styleType_ = styleType_ == 1 ? 2 : 1;
    fillStyle();
    // The prefix text may now have another width, so the link has to be placed again.
    layoutRows();
}

void KBSendMoneyViewController::queryLimits() {
    RXHUD::showLoadingOn(view());
    auto request = alloc<KBQueryConfigurationInformation>();
    request->type = "2";
    const Weak<KBSendMoneyViewController> weak = me();
    kb_fetchMoney<KBQueryConfigModel>(request, [weak](const Ref<VSAResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        // Hidden before the reply is examined, so the spinner goes away on success and on failure
        // alike.
        RXHUD::hideHUDForView(self->view(), false);
        std::string msg;
        const auto data = kb_moneyLimits(result, &msg);
        // Without limits no draft can be checked, so the screen closes. The message is shown
        // without being tied to this view, which is about to be dismissed.
        if (!data) {
            if (!msg.empty()) RXHUD::showMessage(msg, 2.0);
            self->close();
            return;
        }
        // sendMoney needs both the limits and the Ready stage, so the limits are stored before the
        // stage opens the way.
        self->limits_ = *data;
        self->moneyDesLabel_->setText("可提现金额 " + kb_moneyPlain(*data->amount) + "元");
        self->stage_ = Stage::Ready;
    });
}

std::optional<bool> KBSendMoneyViewController::shouldChangeCharactersInRange(
    UITextField& field, NSRange range, const std::string& string) {
    // NSRange counts UTF-16 units while the text is a std::string, so lengths and cuts go through
    // the utf16 helpers. Deleting one unit at position 2 of "12.5" gives "12" + "" + "5" = "125".
    const std::string& text = field.text();
    const auto units = utf16Length(text);
    // A range past the end is refused before it can reach the substring calls.
    if (range.location > units || range.location + range.length > units) return false;
    const std::string edited =
        utf16Substring(text, 0, range.location) + string +
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    // The rule judges the whole text as it would be after the edit, so pasted text and deletions
    // in the middle are covered as well as single keys.
    if (&field == moneyTextView_.get()) return kb_amountTextAcceptable(edited);
    if (&field == mmoneyTextView_.get()) return kb_countTextAcceptable(edited);
    // Any other field gets no verdict from here.
    return std::nullopt;
}

// Limits the greeting to 50 UTF-16 units, so an emoji outside the basic plane uses two. Deletions
// pass regardless of length.
std::optional<bool> KBSendMoneyViewController::shouldChangeTextInRange(UITextView& textView,
                                                                       NSRange,
                                                                       const std::string& text) {
    // The whole current text counts, whatever the edit replaces.
    if (text.empty()) return true;
    // With 50 units present, replacing 10 selected ones by a single character counts as 51 and is
    // refused; the selection must be deleted first.
    return utf16Length(textView.text()) + utf16Length(text) <= 50;
}

void KBSendMoneyViewController::amountChanged() {
    const std::string text = moneyTextView_->text();
    if (text.empty()) {
        moneyCenterLabel_->setText("¥ 0");
        return;
    }
    // kb_amountRule returns a value only when the typed text has to be replaced. The large figure
    // is then read back from the field, so it shows the corrected amount and not what was typed.
    // Until the limits arrive the text is simply mirrored.
    if (limits_)
        if (auto replaced = kb_amountRule(text, *limits_)) moneyTextView_->setText(*replaced);
    moneyCenterLabel_->setText("¥ " + moneyTextView_->text());
}

// Reports a failed check without touching stage_, so the user can correct the form and confirm
// again.
void KBSendMoneyViewController::banner(const std::string& text) {
    auto config = JMNotifyViewConfig::defaultNotifyConfig();
    config->setNotifyStyle(JMNotifyViewConfig::kStyleSlide);
    config->setBackgroundColor(ColorWithHexString("#F7E3B7"));
    config->setTextSize(16);
    config->setTextColor(ColorWithHexString("#CB7A54"));
    config->setTextLineSpace(4);
    config->setNotifyViewWaitDuration(2);
    JMNotifyView::showNotify(text, view(), config);
}

void KBSendMoneyViewController::sendMoney() {
    // Also ignores a second tap while the password is being asked for or the envelope is being
    // posted.
    if (stage_ != Stage::Ready || !limits_) return;
    // A trailing "." goes before anything reads the amount.
    moneyTextView_->setText(kb_canonicalAmountText(moneyTextView_->text()));
    // Everything the check needs is gathered in one draft; type != 1 marks it as a group packet,
    // for which the style and the count matter.
    KBRedPacketDraft draft{moneyTextView_->text(), type != 1, styleType_, mmoneyTextView_->text(),
                           textView_->text()};
    if (auto failed = kb_redPacketCheck(draft, *limits_)) {
        banner(*failed);
        return;
    }
    // An emptied greeting sends the default one.
    wishingRemark_ = draft.greeting.empty() ? kKBDefaultWishingRemark : draft.greeting;
    askPassword();
}

void KBSendMoneyViewController::askPassword() {
    // Set before the popup is requested, so another tap on confirm cannot open a second one.
    stage_ = Stage::Password;
    moneyTextView_->resignFirstResponder();
    textView_->resignFirstResponder();
    // The greeting is left blank because sendMoney has already settled it in wishingRemark_, which
    // post reads.
    KBRedPacketDraft draft{moneyTextView_->text(), type != 1, styleType_, mmoneyTextView_->text(),
                           ""};
    const Weak<KBSendMoneyViewController> weak = me();
    // Of the three callbacks, the first passes the digest on to post, the second returns to Ready
    // silently, and the third does so after showing an error. Without that return the confirm
    // button would stay dead, as sendMoney works only in Ready.
    kb_askPayDigest(
        me(), kb_redPacketPopupSubtitle(draft), kb_redPacketPopupAmount(draft),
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

void KBSendMoneyViewController::post(const std::string& digest) {
    KBMoneyEnvelopeInput in;
    in.amount = moneyTextView_->text();
    in.chatMode = type;
    in.chatRoom = chatRoom;
    auto own = RXLogonSingleton::shared()->userModel();
    // With no logged-on user, or one lacking an id or name, the matching input fields keep their
    // initial values.
    if (own && own->user_id) in.ownId = *own->user_id;
    if (own && own->user_name) in.ownName = *own->user_name;
    in.receiverId = foimid;
    in.wishingRemark = wishingRemark_;
    in.num = mmoneyTextView_->text();
    in.styleType = std::to_string(styleType_);
    // Seconds become whole milliseconds, with any remaining fraction cut off: 1.5 s gives 1500.
    in.nowMs = static_cast<int64_t>(NSDate::date().timeIntervalSince1970() * 1000);
    const Weak<KBSendMoneyViewController> weak = me();
    // Both closures outlive this call and so lock the controller only when they run.
    auto close = [weak] {
        if (auto self = weak.lock()) self->close();
    };
    auto ready = [weak] {
        if (auto self = weak.lock()) self->stage_ = Stage::Ready;
    };
    // Posting is entered only when the call returns true. From then on cancelTapped is ignored
    // until one of the two closures changes the stage.
    if (kb_postMoneyEnvelope(view(), kb_moneyEnvelope(in, digest), kKBRedPacketUnknownText, close,
                             ready))
        stage_ = Stage::Posting;
}

void KBSendMoneyViewController::cancelTapped() {
    // The envelope is already on its way and cancelling would not call it back, so the screen
    // stays to receive the outcome.
    if (stage_ == Stage::Posting) return;
    moneyTextView_->resignFirstResponder();
    textView_->resignFirstResponder();
    close();
}

void KBSendMoneyViewController::close() {
    // Makes a repeated close harmless: the screen is dismissed once even if a cancel and a
    // callback both ask for it.
    if (stage_ == Stage::Closed) return;
    stage_ = Stage::Closed;
    // A refusal can answer before the screen has finished sliding in; a
    // dismissal then would be dropped and leave a dead screen, so it waits
    // for the slide to end.
    if (isBeingPresented()) return;
    dismissViewControllerAnimated(true);
}

void KBSendMoneyViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Closed at this point means close ran during the slide and left the dismissal to this method.
    // In any other stage the screen has just appeared normally.
    if (stage_ != Stage::Closed) return;
    // The slide's own bookkeeping ends after this call: dismiss on the next
    // turn of the main loop.
    const Weak<KBSendMoneyViewController> weak = me();
    Dispatch::after(0, [weak] {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
    });
}
