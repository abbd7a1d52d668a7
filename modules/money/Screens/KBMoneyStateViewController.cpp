/*
 * Shows one transfer and lets its receiver accept or return it. pushFromVC fills in the record id
 * and the viewer's role, viewDidLoad builds the views with the action controls hidden, and query()
 * fetches the record for cofigType() to display. cofigType() also stores model_ and shown_, which
 * the actions depend on: sendMoney() and the confirmed box of showMessage() both lead to update(),
 * which leaves the screen on success and queries again otherwise. busy_ is shared by query() and
 * update() and keeps a second action out while a request is running.
 */
#include "modules/money/Screens/KBMoneyStateViewController.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Kits/SwipeBack/SwipeBack.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Result/VSACast.h"
#include "app/Tools/ZVDateTools.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"
#include "ui/RXUIManage/RXUIManage.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {
Ref<UILabel> makeLabel(UIFont font, UIColor color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(NSTextAlignment::Center);
    return l;
}
}  // namespace

// Does nothing without a controller or a message. The fields are set before the push because
// loading the view starts the query, which reads recordId.
void KBMoneyStateViewController::pushFromVC(const Ref<UIViewController>& vc,
                                            const Ref<KBChatBaseMessage>& message, Block success) {
    if (!vc || !message) return;
    auto screen = alloc<KBMoneyStateViewController>();
    screen->init();
    screen->block_ = std::move(success);
    auto body = message->getContextModel();
    // A message without a record id still opens the screen, with an empty id in the query.
    screen->recordId = body && body->hid ? *body->hid : "";
    screen->sentByMe = message->owner == 2;
    auto context = KBChatUtManage::shared();
    // The name and mode come from the shared chat context, not from the message, so this must be
    // called while the transfer's own chat is the current one.
    screen->partnerName = context->name();
    screen->chatMode = context->chatMode();
    if (auto nav = vc->navigationController()) nav->pushViewController(screen, true);
}

void KBMoneyStateViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto rx = RXUIManage::sharedManager();
    view()->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    // Its own bar replaces the navigation bar while it is on screen.
    kits::setPrefersNavigationBarHidden(*this, true);
    normalNavBarView_ = alloc<KBNormalNavBarView>();
    normalNavBarView_->initWithFrame(
        CGRectMake(0, rx->isHairHead() ? rx->safeAreaInset().top : 0, w, 64));
    normalNavBarView_->leftButton()->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
    // The screen owns the bar and the bar owns this handler; a strong reference would tie them
    // into a cycle.
    const Weak<KBMoneyStateViewController> weak = me();
    normalNavBarView_->setLeftBtnPressedHandler([weak] {
        if (auto self = weak.lock(); self && self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    });
    view()->addSubview(normalNavBarView_);

    const CGFloat barBottom = CGRectGetMaxY(normalNavBarView_->frame());
    stateImageView_ = alloc<UIImageView>();
    stateImageView_->initWithFrame(CGRectMake(w / 2 - 28.5, barBottom + 67, 57, 57));
    view()->addSubview(stateImageView_);
    nameLabel_ = makeLabel(UIFont::boldSystemFontOfSize(17), UIColor::blackColor());
    nameLabel_->setFrame(CGRectMake(10, barBottom + 67 + 57 + 40, w - 20, 17));
    view()->addSubview(nameLabel_);
    MoneyLabel_ = makeLabel(UIFont::systemFontOfSize(47), UIColor::blackColor());
    // 47-point figures in a 36-point row: the label grows about its centre.
    const CGFloat moneyTop = CGRectGetMaxY(nameLabel_->frame()) + 23;
    // The centre stays put: moneyTop - 12 + 30 is moneyTop + 18, the middle of the 36-point row.
    // cofigType() takes the extra 12 off again when it places the rule line.
    MoneyLabel_->setFrame(CGRectMake(10, moneyTop - 12, w - 20, 36 + 24));
    view()->addSubview(MoneyLabel_);
    confirmBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    confirmBtn_->setTitle("确认收款", UIControlState::Normal);
    confirmBtn_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    confirmBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    confirmBtn_->setBackgroundColor(ColorWithHexString("#03B703"));
    confirmBtn_->layer()->setCornerRadius(6);
    confirmBtn_->addTarget(me(), &KBMoneyStateViewController::sendMoney,
                           UIControlEvents::TouchUpInside);
    // The action controls stay hidden until a reply shows that this viewer may act.
    confirmBtn_->setHidden(true);
    view()->addSubview(confirmBtn_);
    owerActionLabel_ = makeLabel(UIFont::boldSystemFontOfSize(13), ColorWithHexString("#999999"));
    owerActionLabel_->setHidden(true);
    view()->addSubview(owerActionLabel_);
    returnLink_ = UIButton::buttonWithType(UIButtonType::Custom);
    returnLink_->setTitle("立即退还", UIControlState::Normal);
    returnLink_->setTitleColor(ColorWithHexString("#395489"), UIControlState::Normal);
    returnLink_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    returnLink_->addTarget(me(), &KBMoneyStateViewController::showMessage,
                           UIControlEvents::TouchUpInside);
    returnLink_->setHidden(true);
    view()->addSubview(returnLink_);
    zzTimeLabel_ = makeLabel(UIFont::systemFontOfSize(13), ColorWithHexString("#666666"));
    const CGFloat bottomInset = rx->safeAreaInset().bottom;
    // Stacked upwards from the bottom inset. On a screen 800 high with an inset of 34 this line
    // starts at 734, and the one above it at 711.
    zzTimeLabel_->setFrame(CGRectMake(10, h - 19 - bottomInset - 13, w - 20, 13));
    view()->addSubview(zzTimeLabel_);
    owerLabel_ = makeLabel(UIFont::systemFontOfSize(13), ColorWithHexString("#666666"));
    owerLabel_->setFrame(CGRectMake(10, zzTimeLabel_->frame().origin.y - 10 - 13, w - 20, 13));
    owerLabel_->setHidden(true);
    view()->addSubview(owerLabel_);
    // Comes last, because the reply is written into the views built above.
    query();
}

// Used for the first load and again after an update that did not succeed. It sets busy_ without
// testing it, so a caller must have finished its own request first.
void KBMoneyStateViewController::query() {
    busy_ = true;
    RXHUD::showLoadingOn(view());
    auto request = alloc<KBQueryTransferCircumstance>();
    request->recordId = recordId;
    const Weak<KBMoneyStateViewController> weak = me();
    kb_fetchMoney<KBQueryTransfConfigModel>(request, [weak](const Ref<VSAResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        RXHUD::hideHUDForView(self->view(), false);
        // Released for success and failure alike; otherwise one failed query would block the
        // actions for good.
        self->busy_ = false;
        auto reply = result ? vsa_cast<KBQueryTransfConfigModel>(result->value()) : nullptr;
        // A failed query leaves model_, shown_ and the views as they were. On first load that
        // means no actions; after a failed update the earlier display and its buttons remain, so
        // the user can try again.
        if (!kb_moneySucceeded(reply.get())) {
            const std::string msg = reply ? reply->msg.value_or("") : "";
            if (!msg.empty()) RXHUD::showMessageBttom(msg, self->view());
            return;
        }
        self->cofigType(reply->dataModel());
    });
}

void KBMoneyStateViewController::cofigType(const KBQueryTransfConfigDataModel& data) {
    model_ = data;
    auto own = RXLogonSingleton::shared()->userModel();
    const std::string ownId = own && own->user_id ? *own->user_id : "";
    // The check for an empty own id matters: without it a missing login id would equal an empty
    // receiver id and the viewer would be offered the actions.
    const bool receiverIsMe = !ownId.empty() && data.reveiveMuid == ownId;
    const auto p = kb_transferPresentation(data.state, sentByMe, receiverIsMe, partnerName);
    shown_ = p;
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    stateImageView_->setImage(UIImage::imageNamed(p.icon));
    // The title is built from the chat's name, so it is shown in one-to-one chats only and left
    // blank in others.
    nameLabel_->setText(chatMode == 1 ? p.title : "");
    // An amount below zero is no amount: it reads as a missing one.
    MoneyLabel_->setText("¥ " + kb_moneyTwoDecimals(std::max<int64_t>(0, data.amount.value_or(0))));
    zzTimeLabel_->setText("转账时间：" +
                          kb_formattedRechargeTimeStringForTimeInterval(data.sendTime));
    owerLabel_->setText(p.timeWord + "：" +
                        kb_formattedRechargeTimeStringForTimeInterval(data.reveiveTime));
    // While the transfer waits there is no time word, and the text set above would begin with a
    // bare colon, so the line is hidden.
    owerLabel_->setHidden(p.timeWord.empty());
    owerActionLabel_->setText(p.rule);
    owerActionLabel_->setHidden(p.rule.empty());
    confirmBtn_->setHidden(!p.actions);
    returnLink_->setHidden(!p.actions);
    if (p.actions) {
        // The rule text and its link on one centred line, 105 above the bottom.
        const CGFloat ruleW = owerActionLabel_->sizeThatFits(CGSizeMake(w, 13)).width;
        const CGFloat linkW = returnLink_->titleLabel()->sizeThatFits(CGSizeMake(w, 13)).width;
        // Rule and link are centred as one unit. With a width of 375, a rule of 200 and a link of
        // 55, x is 60 and the link runs from 260 to 315, which leaves 60 on both sides.
        const CGFloat x = (w - ruleW - linkW) / 2;
        const CGFloat y = h - 105 - 13;
        owerActionLabel_->setFrame(CGRectMake(x, y, ruleW, 13));
        returnLink_->setFrame(CGRectMake(x + ruleW, y, linkW, 13));
        // Half of 155 is 77.5, which centres the button; its lower edge lies 15 above the rule
        // line.
        confirmBtn_->setFrame(CGRectMake(w / 2 - 77.5, y - 15 - 44, 155, 44));
    } else {
        // The first 12 is the money label's extra height below its 36-point row, so the rule
        // starts 30 under the row itself. The buttons get no frame here, as they are hidden in
        // this case.
        owerActionLabel_->setFrame(
            CGRectMake(10, CGRectGetMaxY(MoneyLabel_->frame()) - 12 + 30, w - 20, 13));
    }
}

// Accepting posts at once, whereas a return asks for confirmation first.
void KBMoneyStateViewController::sendMoney() {
    update(true);
}

void KBMoneyStateViewController::showMessage() {
    if (busy_ || !shown_ || !shown_->actions) return;
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::string("确认退还该笔转账?"), std::string("取消"), std::string("确认"));
    const Weak<KBMoneyStateViewController> weak = me();
    box->setBlock([weak](const std::string& which) {
        // Any answer but the right button leaves the transfer as it is.
        if (which != ZVShowBoxView::kRight) return;
        // update() tests its conditions again, since the state may have changed between opening
        // the box and answering it.
        if (auto self = weak.lock()) self->update(false);
    });
    if (auto window = view()->window()) window->addSubview(box);
}

void KBMoneyStateViewController::update(bool accept) {
    // busy_ stops a second tap from posting twice, and model_ and shown_ are absent until a query
    // has succeeded.
    if (busy_ || !model_ || !shown_ || !shown_->actions) return;
    busy_ = true;
    RXHUD::showLoadingOn(view());
    // Status "1" accepts and "2" returns the money. The actions are offered only to the receiver,
    // so "muid" is the viewer's own id here and "muidTarget" the sender's.
    JsonValue params{{"recordId", recordId},
                     {"status", accept ? "1" : "2"},
                     {"muid", model_->reveiveMuid},
                     {"muidTarget", model_->sendMuid}};
    const Weak<KBMoneyStateViewController> weak = me();
    kb_postMoney<KBQueryUpdateTransfere>(params, [weak](const Ref<VSAResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        RXHUD::hideHUDForView(self->view(), false);
        // Has to be released before query() below, which raises it again for its own request.
        self->busy_ = false;
        auto reply = result ? vsa_cast<VSAExternSiteResponse>(result->value()) : nullptr;
        if (kb_moneySucceeded(reply.get())) {
            if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
            return;
        }
        // Without a reply there is no text to show, and the new query alone brings the screen up
        // to date.
        const std::string msg = reply ? reply->msg.value_or("") : "";
        if (!msg.empty()) RXHUD::showMessageBttom(msg, self->view());
        // What really happened: expired meanwhile, done elsewhere, or a lost reply.
        self->query();
    });
}
