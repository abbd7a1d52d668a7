/*
 * Carries a money operation through its two shared stages. First kb_askPayDigest shows the PIN
 * popup, whose block opens askAccount, and that prompt turns PIN and account name into the digest
 * passed to `done`. Later kb_postMoneyEnvelope takes a finished envelope, posts it and sorts the
 * reply into `close`, `ready` or the unknown box. The popup's digit block and the reply callback
 * hold the screen weakly and do nothing once it is gone, so a caller can't count on a callback
 * after that.
 */
#include "modules/money/Screens/KBMoneyPayFlow.h"

#include <algorithm>
#include <memory>

#include "Component/HUD/RXHUD.h"
#include "UIKit/Text/UIFont.h"
#include "Vessa/Result/VSACast.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIWindow.h"
#include "modules/money/Model/KBSendTrans.h"
#include "modules/money/Screens/KBInputAlertView.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {
// Overwrites the characters before clearing, because clear() alone sets the length to zero and
// leaves the old bytes in the buffer.
void wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

// Pressing a button ends in one of the three callbacks: `done` with a digest, `empty` when none
// could be made, or `cancelled`. Each may be null.
void askAccount(const Ref<UIViewController>& owner, std::string pin,
                std::function<void(const std::string&)> done, std::function<void()> cancelled,
                std::function<void()> empty) {
    auto alert = UIAlertController::alertControllerWithTitle("提示", "请输入账号名",
                                                             UIAlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler(
        [](const Ref<UITextField>& field) { field->setPlaceholder("请输入账号名"); });
    // The alert owns its actions, so an action that held the alert strongly would keep it alive
    // for good.
    const Weak<UIAlertController> weakAlert = alert;
    // Both actions share this one PIN, so whichever button is pressed clears it for the other as
    // well.
    auto held = std::make_shared<std::string>(std::move(pin));
    alert->addAction(
        UIAlertAction::actionWithTitle("确定", UIAlertActionStyle::Default,
                                       [weakAlert, held, done, empty](const Ref<UIAlertAction>&) {
                                           auto a = weakAlert.lock();
                                           std::string account;
                                           if (a && !a->textFields().empty()) {
                                               account = a->textFields()[0]->text();
                                               a->textFields()[0]->setText("");
                                           }
                                           std::string digest;
                                           // The digest is made only from two non-empty parts. It
                                           // therefore stays empty when the account is blank or
                                           // the alert is already gone, and that is what selects
                                           // `empty` below.
                                           if (!account.empty() && !held->empty())
                                               digest = kb_payDigest(account, *held);
                                           // Both secrets are cleared before any callback runs, so
                                           // the callbacks see nothing but the digest.
                                           wipe(*held);
                                           wipe(account);
                                           if (digest.empty()) {
                                               if (empty) empty();
                                               return;
                                           }
                                           if (done) done(digest);
                                       }));
    alert->addAction(UIAlertAction::actionWithTitle("取消", UIAlertActionStyle::Default,
                                                    [held, cancelled](const Ref<UIAlertAction>&) {
                                                        wipe(*held);
                                                        if (cancelled) cancelled();
                                                    }));
    owner->presentViewController(alert, true);
}
}  // namespace

void kb_askPayDigest(const Ref<UIViewController>& owner, const std::string& subTitle,
                     const std::string& money, std::function<void(const std::string&)> done,
                     std::function<void()> cancelled, std::function<void()> empty) {
    auto popup = alloc<KBInputAlertView>();
    popup->initWithTitle("请填写安全密码", subTitle, money);
    const Weak<UIViewController> weak = owner;
    popup->setAutoBlock([weak, done, cancelled, empty](const std::string& pin) {
        auto self = weak.lock();
        if (!self || pin.empty()) return;
        // askAccount takes the PIN by value, which it needs: the popup zeroes its own string as
        // soon as this block returns, long before the prompt is answered.
        askAccount(self, pin, done, cancelled, empty);
    });
    // The same callback serves both steps: here for closing the popup, above for cancelling the
    // prompt. Only one of them can happen per call, since the prompt opens only after the popup
    // has handed over its digits.
    popup->setCancelBlock(cancelled);
    popup->show();
}

void kb_showMoneyUnknownBox(const Ref<UIView>& view, const std::string& text,
                            std::function<void()> confirmed) {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(text, std::string("确认"));
    box->setBlock([confirmed](const std::string&) {
        if (confirmed) confirmed();
    });
    // The box is added to the window rather than to the view, so the view must be in a window for
    // the box to appear and `confirmed` to run.
    if (auto window = view ? view->window() : nullptr) window->addSubview(box);
}

Ref<UILabel> kb_moneyLabel(const std::string& text, CGFloat size, UIColor color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    return l;
}

bool kb_postMoneyEnvelope(const Ref<UIView>& view, const std::optional<JsonValue>& envelope,
                          const std::string& unknownText, std::function<void()> close,
                          std::function<void()> ready) {
    if (!envelope) {
        // Here `ready` runs before the function returns, unlike after a post, where the callbacks
        // come with the reply. Callers must have their own state in order before calling.
        RXHUD::showMessageBttom(kKBMoneyDataError, view);
        if (ready) ready();
        return false;
    }
    RXHUD::showLoadingOn(view);
    const Weak<UIView> weakView = view;
    alloc<KBSendTrans>()->post(*envelope,
                               [weakView, unknownText, close, ready](const Ref<VSAResult>& reply) {
                                   auto v = weakView.lock();
                                   // With the view gone there is no screen left to close or make
                                   // ready, so neither callback runs.
                                   if (!v) return;
                                   // The overlay goes first, whatever the outcome, so that it
                                   // can't cover the message or box that follows.
                                   RXHUD::hideHUDForView(v, false);
                                   const KBMoneySendResult result = kb_moneySendResult(reply);
                                   switch (result.outcome) {
                                       case KBMoneySendOutcome::Accepted:
                                           if (close) close();
                                           return;
                                       case KBMoneySendOutcome::Refused:
                                           if (!result.message.empty())
                                               RXHUD::showMessageBttom(result.message, v);
                                           if (ready) ready();
                                           return;
                                       case KBMoneySendOutcome::NotSent:
                                           // Nothing moved, so the screen may be used again at
                                           // once; no text is shown here.
                                           if (ready) ready();
                                           return;
                                       case KBMoneySendOutcome::Unknown:
                                           // The service may have taken the money: never a retry,
                                           // never a success.
                                           kb_showMoneyUnknownBox(v, unknownText, close);
                                           return;
                                   }
                               });
    // True means posted, not accepted: the outcome arrives through the callbacks.
    return true;
}

// Sorts four cases: a complete success gives the limits; an incomplete success gives the data
// error, whatever text came with it; a failure gives its own text, or the data error when it has
// none; and no reply model at all gives an empty message.
std::optional<KBQueryConfigDataModel> kb_moneyLimits(const Ref<VSAResult>& result,
                                                     std::string* message) {
    auto reply = result ? vsa_cast<KBQueryConfigModel>(result->value()) : nullptr;
    const auto data = reply ? reply->dataModel() : KBQueryConfigDataModel();
    if (kb_moneySucceeded(reply.get()) && data.complete()) return data;
    std::string msg = reply ? reply->msg.value_or("") : "";
    // A success without all six numbers is no usable answer either.
    if (kb_moneySucceeded(reply.get()) || (reply && msg.empty())) msg = kKBMoneyDataError;
    // `message` may be null, and is left untouched on success.
    if (message) *message = msg;
    return std::nullopt;
}
