/*
 * Builds the pop-up card for one red packet, sends its open request and shows the answer. Setup
 * stores the message and the state record, creates the views, picks the card's look from the two
 * and then places everything; showing and dismissing move the finished card. A tap on the open
 * button sets opening_, starts the spin and posts one of two requests, chosen by the chat mode.
 * Both answers return through Dispatch::ui to handleOpenReply, which clears opening_, swaps the
 * button for a still one and then writes the result. Running requests and animations hold the card
 * strongly, so it outlives its own closing until they finish.
 */
#include "modules/money/Screens/KBRedGetView.h"

#include <algorithm>
#include <cfloat>

#include "Component/HUD/RXHUD.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Result/VSACast.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Screens/KBRedListViewController.h"
#include "ui/Category/UIColorHex.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
// kAvatar, kOpen and kClose are the sides of squares, kAvatarTop a distance from the card's top.
// Half of kAvatar and half of kClose are also used as corner radii, which makes circles only while
// the frames use the same constants.
constexpr CGFloat kAvatar = 48, kAvatarTop = 65, kOpen = 95, kClose = 38;
constexpr const char* kExpiredText = "该红包已超过12小时,如已领取可在余额中查看";

// Prefers the user of the running session and falls back to KBAccountGetModel::getData(). Callers
// still check both the pointer and the optional fields before reading them.
Ref<KBAccountGetModel> ownUser() {
    if (auto user = RXLogonSingleton::shared()->userModel()) return user;
    return KBAccountGetModel::getData();
}

// An empty name leaves the view without an image, which the avatar needs so that the initials
// below it stay visible. The frame stays zero until cofigLayout.
Ref<UIImageView> imageView(const std::string& name) {
    auto v = alloc<UIImageView>();
    v->initWithFrame(CGRectZero);
    if (!name.empty()) v->setImage(UIImage::imageNamed(name));
    return v;
}

Ref<UILabel> label(CGFloat size, UIColor color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    l->setTextAlignment(NSTextAlignment::Center);
    return l;
}
}  // namespace

// cofigUI must run before cofigLayout: the layout positions views that cofigUI creates and
// measures the money text it has chosen.
void KBRedGetView::initWithChatMessage(const Ref<KBChatBaseMessage>& message,
                                       const KBQueryTransfConfigDataModel& model) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // The top edge starts at the screen's height, so the card waits just below the visible area.
    // 152 is about half of kWidth (305): on a screen 375 wide x is 35.5.
    JTPopViewManagerBaseView::initWithFrame(
        CGRectMake(screen.size.width / 2 - 152, screen.size.height, kWidth, kHeight));
    message_ = message;
    model_ = model;
    setBackgroundColor(UIColor::clearColor());
    backView()->setBackgroundColor(UIColor::clearColor());
    cofigUI();
    cofigLayout();
}

// Shared by cofigUI and updataFrame, so the first button and its replacements have the same image
// and action. Frame and superview are left to the caller.
Ref<UIButton> KBRedGetView::makeOpenButton() {
    auto b = UIButton::buttonWithType(UIButtonType::Custom);
    b->setImage(UIImage::imageNamed("imageOpen"), UIControlState::Normal);
    b->addTarget(me(), &KBRedGetView::openRedPacketAction, UIControlEvents::TouchUpInside);
    return b;
}

// Views added later lie over earlier ones, so the order of the addSubview calls is part of the
// design: images first, then avatar, texts and buttons. The second half chooses texts and visible
// buttons from the message and the state.
void KBRedGetView::cofigUI() {
    cView_ = alloc<UIView>();
    cView_->initWithFrame(CGRectZero);
    cView_->layer()->setCornerRadius(8);
    cView_->setClipsToBounds(true);
    addSubview(cView_);

    coloseBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    coloseBtn_->setImage(UIImage::imageNamed("xclosn"), UIControlState::Normal);
    coloseBtn_->layer()->setBorderWidth(1);
    coloseBtn_->layer()->setBorderColor(ColorWithHexString("#FC7F85").CGColor());
    coloseBtn_->layer()->setCornerRadius(kClose / 2);
    coloseBtn_->addTarget(me(), &KBRedGetView::dismiss, UIControlEvents::TouchUpInside);
    // Added to the card view itself and not to cView_: the button lies below the coloured card,
    // where cView_'s clipping would cut it away.
    addSubview(coloseBtn_);

    topImageView_ = imageView("red-top");
    bottomImageView_ = imageView("red-bottom");
    middleImageView_ = imageView("imagemiddleI");
    cView_->addSubview(topImageView_);
    cView_->addSubview(bottomImageView_);
    cView_->addSubview(middleImageView_);

    const std::string nickname = message_ ? message_->nickname : std::string();
    nameImageLabel_ = label(20, ColorWithHexString("#6A7194"));
    nameImageLabel_->setText(relaodUserName(nickname));
    nameImageLabel_->setBackgroundColor(ColorWithHexString("#BBBBBB"));
    nameImageLabel_->layer()->setCornerRadius(kAvatar / 2);
    nameImageLabel_->setClipsToBounds(true);
    cView_->addSubview(nameImageLabel_);

    // No placeholder: where the picture does not load, the initials show.
    stateImageView_ = imageView("");
    stateImageView_->layer()->setCornerRadius(kAvatar / 2);
    stateImageView_->setClipsToBounds(true);
    if (message_ && !message_->avatarUrl.empty())
        kits::setImageWithURL(*stateImageView_, NSURL::URLWithString(message_->avatarUrl));
    // Comes after the initials and gets the same frame in cofigLayout, so a loaded picture covers
    // them.
    cView_->addSubview(stateImageView_);

    nameLabel_ = label(14, ColorWithHexString("#F7E3B7"));
    nameLabel_->setText(nickname + "的红包");
    cView_->addSubview(nameLabel_);
    moneyLabel_ = label(22, ColorWithHexString("#F7E3B7"));
    moneyLabel_->setText("恭喜发财");
    cView_->addSubview(moneyLabel_);

    openBtn_ = makeOpenButton();
    cView_->addSubview(openBtn_);
    bottomBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    bottomBtn_->setTitle("查看领取详情", UIControlState::Normal);
    bottomBtn_->setTitleColor(ColorWithHexString("#F7E3B7"), UIControlState::Normal);
    bottomBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    // Starts hidden, with the open button in view. closedLook and a successful open exchange the
    // two.
    bottomBtn_->setHidden(true);
    bottomBtn_->addTarget(me(), &KBRedGetView::pushPacketAction, UIControlEvents::TouchUpInside);
    cView_->addSubview(bottomBtn_);

    // What the card says follows from whose packet it is and its state.
    const bool someoneElses = message_ && message_->owner == 3;
    const bool privateChat = KBChatUtManage::shared()->chatMode() == 1;
    const auto state = model_.state;
    // A share below zero is no share: it reads as a missing amount.
    const std::string amountText =
        kb_moneyTwoDecimals(std::max<int64_t>(0, model_.amount.value_or(0))) + "元";
    auto closedLook = [this] {
        openBtn_->setHidden(true);
        bottomBtn_->setHidden(false);
    };
    // State 1 keeps the look built so far, with the open button and the default greeting. The
    // other states replace the text and end in the closed look, with the link in place of the
    // button.
    if (someoneElses) {
        if (state == 1) return;
        if (state == 0)
            moneyLabel_->setText("已抢完");
        else if (state == 2)
            moneyLabel_->setText(amountText);
        else
            setMoneyText(kExpiredText, 22, 2);
        closedLook();
        return;
    }
    // In a private chat the link replaces the open button before the state is looked at, because
    // state 1 returns below without reaching the last closedLook.
    if (privateChat) closedLook();
    if (state == 1) {
        auto own = ownUser();
        const std::string ownId = own && own->user_id ? *own->user_id : "";
        // Only a private chat showed the open button hidden above.
        if (!privateChat) openBtn_->setHidden(false);
        // The check for an empty id keeps a missing user from matching a record whose sendMuid is
        // empty too.
        if (!ownId.empty() && model_.sendMuid == ownId) {
            openBtn_->setHidden(true);
            nameLabel_->setText("我的红包");
        }
        // A missing or empty remark keeps the greeting set above.
        auto body = message_ ? message_->getContextModel() : nullptr;
        if (body && body->remark && !body->remark->empty()) moneyLabel_->setText(*body->remark);
        return;
    }
    if (state == 0) {
        moneyLabel_->setText("已领取");
    } else if (state == 2) {
        setMoneyText(amountText, 43, 1);
    } else {
        setMoneyText(kExpiredText, 22, 2);
    }
    closedLook();
}

// The new font and line count change the label's height, so the card is laid out again. During
// cofigUI cView_ still has zero width and this is skipped, since initWithChatMessage calls
// cofigLayout right afterwards; when an open answer arrives the width is set and the layout runs
// here.
void KBRedGetView::setMoneyText(const std::string& text, CGFloat fontSize, int64_t lines) {
    moneyLabel_->setText(text);
    moneyLabel_->setFont(UIFont::systemFontOfSize(fontSize));
    moneyLabel_->setNumberOfLines(lines);
    if (nameLabel_ && cView_ && cView_->frame().size.width > 0) cofigLayout();
}

// Works from the fixed card size and the current money text alone, so it can be repeated whenever
// that text changes.
void KBRedGetView::cofigLayout() {
    cView_->setFrame(CGRectMake(0, 0, kWidth, kCardHeight));
    // The button's top is 500 - 10 - 38 = 452, which is 17 below the card's lower edge at 435.
    coloseBtn_->setFrame(
        CGRectMake(kWidth / 2 - kClose / 2, kHeight - 10 - kClose, kClose, kClose));
    topImageView_->setFrame(CGRectMake(0, 0, kWidth, 328));
    bottomImageView_->setFrame(CGRectMake(0, kCardHeight - 151, kWidth, 151));
    // The strip starts at 435 - 107 - 44 = 284 and ends at 328. That is exactly where the top
    // image (0 to 328) and the bottom image (from 284) overlap, so it covers their seam.
    middleImageView_->setFrame(CGRectMake(0, kCardHeight - 107 - 44, kWidth, 44));
    const CGRect avatar = CGRectMake(kWidth / 2 - kAvatar / 2, kAvatarTop, kAvatar, kAvatar);
    nameImageLabel_->setFrame(avatar);
    stateImageView_->setFrame(avatar);
    // The avatar ends at 65 + 48 = 113, so the name starts at 133 and ends at 148, and the money
    // text starts at 172.
    nameLabel_->setFrame(CGRectMake(10, CGRectGetMaxY(avatar) + 20, kWidth - 20, 15));
    const CGFloat moneyTop = CGRectGetMaxY(nameLabel_->frame()) + 24;
    // The width is fixed and the height left open, so the two-line expired text and the 43-point
    // amount each get the height they need.
    const CGSize fits = moneyLabel_->sizeThatFits(CGSizeMake(kWidth - 20, CGFLOAT_MAX));
    moneyLabel_->setFrame(CGRectMake(10, moneyTop, kWidth - 20, fits.height));
    openBtn_->setFrame(CGRectMake(kWidth / 2 - kOpen / 2, kCardHeight - 70 - kOpen, kOpen, kOpen));
    bottomBtn_->setFrame(CGRectMake(28, kCardHeight - 22 - 20, kWidth - 56, 20));
}

void KBRedGetView::show() {
    if (PF_REQUIRE_MAIN("KBRedGetView.show")) return;
    jt_showPopView();
    auto rx = RXUIManage::sharedManager();
    // With isHairHead() the card stops lower by the bottom safe area inset, otherwise at kTop.
    const CGFloat top = kTop + (rx->isHairHead() ? rx->safeAreaInset().bottom : 0);
    // The same x as in initWithChatMessage, so the card rises straight up without drifting
    // sideways.
    const CGFloat x = UIScreen::mainScreen()->bounds().size.width / 2 - 152;
    auto self = me();
    UIView::animateWithDuration(kAnimation, [self, top, x] {
        self->backView()->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        self->setFrame(CGRectMake(x, top, kWidth, kHeight));
    });
}

void KBRedGetView::dismiss() {
    if (PF_REQUIRE_MAIN("KBRedGetView.dismiss")) return;
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto self = me();
    UIView::animateWithDuration(kAnimation, [self, h] {
        self->backView()->setBackgroundColor(UIColor::clearColor());
        CGRect f = self->frame();
        f.origin.y = h;
        self->setFrame(f);
    });
    // Waits as long as the slide lasts; closing at once would take the card away before it had
    // moved out. The block's strong reference keeps the card alive until then.
    Dispatch::after(kAnimation, [self] { self->jt_closePopView(); });
}

void KBRedGetView::openRedPacketAction() {
    // One open at a time: the button keeps spinning until the answer.
    if (opening_) return;
    // Set before the request is sent and cleared only in handleOpenReply, so both request paths
    // have to end there or the button stays dead.
    opening_ = true;
    sendBtnAction(openBtn_);
    if (KBChatUtManage::shared()->chatMode() == 1)
        Privateredenvelopes();
    else
        pOrdinaryredenvelopes();
}

void KBRedGetView::sendBtnAction(const Ref<UIButton>& button) {
    if (!button) return;
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.y");
    // Half a turn (pi) in one second, then back again because of autoreverse, repeated practically
    // without end. It stops when updataFrame removes it.
    spin->setToValue(3.1415927);
    spin->setDuration(1.0);
    spin->setAutoreverses(true);
    spin->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    spin->setRepeatCount(FLT_MAX);
    // Turned edge-on, half of the button reaches behind its own plane by half its width, 47.5 for
    // a width of 95. Raising the layer by that much keeps this half from sinking behind the card's
    // images.
    button->layer()->setZPosition(button->frame().size.width / 2);
    button->layer()->addAnimation(spin, kSpinKey);
}

// The private request names both sides: muid is the packet's sender and muidTarget its receiver.
// If the record names no receiver, the signed-in user's id is sent. A missing record id goes out
// as an empty string.
void KBRedGetView::Privateredenvelopes() {
    auto own = ownUser();
    const std::string ownId = own && own->user_id ? *own->user_id : "";
    auto body = message_ ? message_->getContextModel() : nullptr;
    JsonValue params = JsonValue::object();
    params["recordId"] = body && body->hid ? *body->hid : "";
    params["muidTarget"] = model_.reveiveMuid.empty() ? ownId : model_.reveiveMuid;
    params["muid"] = model_.sendMuid;
    params["vantrelNickname"] = own && own->user_name ? *own->user_name : "";
    // The answer lands on the card even after it closed (its failure text
    // still shows).
    auto self = me();
    kb_postMoney<KBOpenPersonaRedEnvelope>(std::move(params), [self](const Ref<VSAResult>& result) {
        // Moves to the UI queue before any view is touched. A null result is passed on as null,
        // which handleOpenReply treats as no answer.
        Dispatch::ui([self, result] {
            self->handleOpenReply(result ? vsa_cast<NSObject>(result->value()) : nullptr);
        });
    });
}

// Here muid is the signed-in user, unlike in the private request, where it is the packet's sender.
// No receiver is sent.
void KBRedGetView::pOrdinaryredenvelopes() {
    auto own = ownUser();
    auto body = message_ ? message_->getContextModel() : nullptr;
    JsonValue params = JsonValue::object();
    params["recordId"] = body && body->hid ? *body->hid : "";
    params["muid"] = own && own->user_id ? *own->user_id : "";
    params["vantrelNickname"] = own && own->user_name ? *own->user_name : "";
    auto self = me();
    kb_postMoney<KBOpenRedEnvelope>(std::move(params), [self](const Ref<VSAResult>& result) {
        Dispatch::ui([self, result] {
            self->handleOpenReply(result ? vsa_cast<NSObject>(result->value()) : nullptr);
        });
    });
}

void KBRedGetView::updataFrame() {
    // Read before the old button goes, so the new one takes exactly its place. The new button is
    // visible, so a caller that wants it hidden must hide it after this call.
    const CGRect frame = openBtn_->frame();
    openBtn_->layer()->removeAnimationForKey(kSpinKey);
    openBtn_->removeFromSuperview();
    openBtn_ = makeOpenButton();
    openBtn_->setFrame(frame);
    cView_->addSubview(openBtn_);
}

void KBRedGetView::handleOpenReply(const Ref<NSObject>& value) {
    // The flag and the button are reset before the answer is examined, so the early returns below
    // all leave a card that can be tapped again.
    opening_ = false;
    updataFrame();
    // The cast also gives null for an object of another type, which then counts as no answer.
    auto reply = std::dynamic_pointer_cast<VSAExternSiteResponse>(value);
    // No answer: nothing is known, the still button allows another try.
    if (!reply) return;
    if (!kb_moneySucceeded(reply.get())) {
        const std::string msg = reply->msg.value_or("");
        if (!msg.empty()) RXHUD::showMessage(msg, 2.5);
        return;
    }
    const auto data = KBQueryTransfConfigDataModel::from(reply->data);
    // An opened packet whose answer carries no usable amount (a share is at
    // least a cent) never reads 0.00 or below.
    if (data.amount && *data.amount > 0)
        setMoneyText(kb_moneyTwoDecimals(*data.amount) + "元", 43, 1);
    else
        setMoneyText("已领取", 22, 1);
    // Has to follow updataFrame, which has just put a visible button into the card.
    openBtn_->setHidden(true);
    bottomBtn_->setHidden(false);
}

// The card starts closing even if there is no navigation controller to push on.
void KBRedGetView::pushPacketAction() {
    dismiss();
    auto nav = ZVAppHooks::currentNav();
    if (!nav) return;
    auto list = alloc<KBRedListViewController>();
    list->init();
    // Message and model are set before the push because the list reads both in viewDidLoad, for
    // its header and its first request.
    list->setModel(message_ ? message_->getContextModel() : nullptr);
    list->setMessage(message_);
    nav->pushViewController(list, true);
}
