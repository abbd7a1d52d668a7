// The chat screen's taps on red packets and transfers. A red packet asks the
// money service for its state, then shows the open-red-packet popup; a
// transfer opens its state screen. The bubble takes the opened look (and
// keeps it through the store) only once the opening went through: a refused
// or failed request leaves it unopened.
#include "Component/HUD/RXHUD.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/C/KBPlayVideoViewController.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVOpeners.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Screens/KBMoneyStateViewController.h"

namespace {

// Prefers the logged-in session's user model and falls back to KBAccountGetModel::getData() while
// the session has none. The result can be null, so groupOpenMessage fills in empty strings for it.
Ref<KBAccountGetModel> payer() {
    if (auto user = RXLogonSingleton::shared()->userModel()) return user;
    return KBAccountGetModel::getData();
}

// Reads the red packet's record id from hid in the message body. A missing body or id gives an
// empty string, and the requests below are still sent with it.
std::string recordIdOf(const KBChatBaseMessage& message) {
    auto body = message.getContextModel();
    return body ? body->hid.value_or("") : std::string();
}

// Unwraps the type-erased result. The pointer form of any_cast yields null instead of throwing
// when the value is of another type, so a null result, a foreign value and a reply of another
// class come out as null alike.
Ref<VSAExternSiteResponse> moneyReply(const Ref<VSAResult>& result) {
    const auto* value = result ? std::any_cast<Ref<NSObject>>(&result->value()) : nullptr;
    return value ? std::dynamic_pointer_cast<VSAExternSiteResponse>(*value) : nullptr;
}

// The opened look, kept in the stored record so a reload shows it again.
void markOpened(const Ref<KBChatBaseMessage>& message, const Ref<KBMSGConversation>& conversation) {
    message->setSubstate(KBChatMessageSubstateOpened);
    // Without a conversation or a message id there is no record to look up, so the mark lasts only
    // as long as this message object.
    if (!conversation || message->msgID.empty()) return;
    if (auto record = conversation->loadMessageWithId(message->msgID)) {
        record->state = std::to_string(uint64_t(KBChatMessageSubstateOpened));
        if (!conversation->updateMessage(*record)) LOG_WARNING("红包状态未能保存");
    }
}

void showRefusal(const Ref<VSAExternSiteResponse>& reply, const Ref<UIView>& view) {
    // Nothing to say when no reply came.
    if (reply && reply->msg && !reply->msg->empty()) RXHUD::showMessageBttom(*reply->msg, view);
}

}  // namespace

// Splits by chat mode: the private road fetches the packet's state by record id alone, the other
// road posts a request that also names the user. Both end in the same popup.
void ZVChatVc::openRedPacketActionMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    if (KBChatUtManage::shared()->chatMode() == KBChatModePrivate)
        signOpenMessage(message);
    else
        groupOpenMessage(message);
}

void ZVChatVc::signOpenMessage(const Ref<KBChatBaseMessage>& message) {
    auto request = alloc<KBQueryPersonaRedEnvelopeCircumstance>();
    request->recordId = recordIdOf(*message);
    RXHUD::showLoadingOn(view());
    // Held weakly so a pending request doesn't keep a closed chat alive; the message is held
    // strongly because the popup still needs it.
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    kb_fetchMoney<KBQueryTransfConfigModel>(
        request, [weakSelf, message](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            RXHUD::hideHUDForView(self->view(), false);
            auto reply = moneyReply(result);
            if (!kb_moneySucceeded(reply.get())) {
                showRefusal(reply, self->view());
                return;
            }
            markOpened(message, self->conversation);
            // Copied out of the reply so the popup's data doesn't depend on it by the time the
            // dispatched block runs.
            const JsonValue data = reply->data;
            Dispatch::ui([message, data] { ZVOpeners::shared().KBRedGetView.show(message, data); });
        });
}

void ZVChatVc::groupOpenMessage(const Ref<KBChatBaseMessage>& message) {
    auto user = payer();
    JsonValue parameters{{"recordId", recordIdOf(*message)},
                         {"muid", user ? user->user_id.value_or("") : std::string()},
                         {"vantrelNickname", user ? user->user_name.value_or("") : std::string()}};
    RXHUD::showLoadingOn(view());
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    kb_postMoney<KBSnatchRedEnvelope>(
        std::move(parameters), [weakSelf, message](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            RXHUD::hideHUDForView(self->view(), false);
            auto reply = moneyReply(result);
            if (!kb_moneySucceeded(reply.get())) {
                showRefusal(reply, self->view());
                return;
            }
            markOpened(message, self->conversation);
            const JsonValue data = reply->data;
            // State 2 needs a second request before the popup: getMoneyOpenMessage fetches the
            // amount the user received. With another state the popup is given this reply's data as
            // it is.
            const auto state = KBQueryTransfConfigDataModel::from(data).state;
            Dispatch::ui([weakSelf, message, data, state] {
                if (state == 2) {
                    // Locked again because the screen may close between the reply and this block;
                    // then the follow-up request isn't sent.
                    if (auto screen = weakSelf.lock()) screen->getMoneyOpenMessage(message);
                    return;
                }
                ZVOpeners::shared().KBRedGetView.show(message, data);
            });
        });
}

// Follows a group reply with state 2. It builds its own small record for the popup instead of
// passing the reply on, and it doesn't mark the bubble, since groupOpenMessage already has.
void ZVChatVc::getMoneyOpenMessage(const Ref<KBChatBaseMessage>& message) {
    auto request = alloc<KBQueryReceiveRedEnvelope>();
    request->recordId = recordIdOf(*message);
    request->pageNum = 1;
    request->pageSize = 10;
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    kb_fetchMoney<KBQueryReceiveRedEnvelopeModel>(request, [weakSelf,
                                                            message](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        RXHUD::hideAllHUDsForView(self->view(), false);
        auto reply = moneyReply(result);
        if (!kb_moneySucceeded(reply.get())) {
            showRefusal(reply, self->view());
            return;
        }
        // The popup shows what the user received, as a snatched packet.
        JsonValue record{{"state", 2}};
        // For a reply with amount 5 the popup gets state 2 and amount 5; without an amount, or
        // when data isn't an object, it gets state 2 alone.
        if (reply->data.is_object() && reply->data.contains("amount"))
            record["amount"] = reply->data["amount"];
        Dispatch::ui([message, record] { ZVOpeners::shared().KBRedGetView.show(message, record); });
    });
}

void ZVChatVc::openTransferMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    // Opening the state screen is the opening itself.
    markOpened(message, conversation);
    KBMoneyStateViewController::pushFromVC(weakFrom(this).lock(), message, [] {});
}

// Hands the player the whole message before presenting it over the full screen. The block is a
// no-op, so whatever the player passes back is dropped.
void ZVChatVc::playVideoMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    auto screen = alloc<KBPlayVideoViewController>();
    screen->init();
    screen->message = message;
    screen->block = [](Ref<NSObject>) {};
    screen->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    presentViewController(screen, true);
}
