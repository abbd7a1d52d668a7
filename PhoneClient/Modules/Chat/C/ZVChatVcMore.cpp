// The chat screen's "more" panel: the four tiles' actions, the money
// permissions they check, and the name card.
#include "Component/HUD/RXHUD.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatOtherView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Base/ZVOpeners.h"
#include "modules/money/Model/KBAllowTransRequest.h"
#include "modules/money/Screens/KBSendMoneyViewController.h"
#include "modules/money/Screens/KBTransferViewController.h"

namespace {

// Host types 1 and 2 are the owner and the admins. An unset host type matches neither, so an
// unknown role counts as an ordinary member.
bool isManager(const std::optional<std::string>& hostType) {
    return hostType == "1" || hostType == "2";
}

// The name a member shows in a transfer: alias in the group, else nickname.
std::string memberName(const ZVGroupItemsDatModel& member) {
    // The order of this list is the order of preference; an unset or empty name falls through to
    // the next. With an empty alias and the nickname Ann the result is Ann.
    for (const auto* name : {&member.member_alias, &member.user_name})
        if (*name && !(*name)->empty()) return **name;
    return "";
}

}  // namespace

// Fetches the room's money permissions into allowTrans, then runs the continuation. The money
// entries pass themselves as that continuation, so a tap made before the permissions arrived is
// decided again on the reply. The continuation runs only after a usable reply.
void ZVChatVc::loadAllowTrans(std::function<void()> then) {
    const std::string room = chatRoom();
    // One request at a time: a call made while another is pending returns at once, and its
    // continuation doesn't run.
    if (room.empty() || allowTransLoading_) return;
    allowTransLoading_ = true;
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    alloc<KBAllowTransRequest>()->post(
        JsonValue{{"chatroom", room}}, [weakSelf, then](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Cleared before the reply is judged; otherwise one failed request would block each
            // later one on this screen.
            self->allowTransLoading_ = false;
            const auto* value = result ? std::any_cast<Ref<NSObject>>(&result->value()) : nullptr;
            auto reply = value ? std::dynamic_pointer_cast<KBAllowTransData>(*value) : nullptr;
            // A failed request keeps no record: the next money tap asks again.
            if (!reply || !reply->s) return;
            // Must be set before the continuation, which reads allowTrans again and would
            // otherwise still find nothing.
            self->allowTrans = reply;
            if (then) then();
        });
}

void ZVChatVc::handleOtherItemAction(const NSNotification& note) {
    // Only the chat in front acts on the panel's notification, so another open chat doesn't answer
    // the same tap.
    if (!isFrontChat()) return;
    const JsonValue* object = note.objectJson();
    if (!object || !object->is_object()) return;
    const auto it = object->find(kKBChatOtherItemNotificationDataKey);
    // The index must be a JSON integer: 2 is accepted, while "2" and 2.0 are ignored.
    if (it == object->end() || !it->is_number_integer()) return;
    handleOtherItemIndex(it->get<int64_t>());
}

// Tiles 0 to 3 are photos, name card, red packet and transfer; another index does nothing. All but
// the card tile close the panel first.
void ZVChatVc::handleOtherItemIndex(int64_t index) {
    switch (index) {
        case 0: {
            chatBarShowingViewDidChanged(0);
            auto picker = KBImagePickerManage::shared();
            picker->setDelegate(
                std::static_pointer_cast<KBImagePickerManageDelegate>(weakFrom(this).lock()));
            picker->showImagePickerControllerWithMaxCount(9, weakFrom(this).lock(), 4, {}, {});
            break;
        }
        case 1:
            // The card right: a private chat, a group that allows cards, or
            // its owner and admins. The panel stays open.
            if (chatMode() == KBChatModePrivate ||
                (groupmodel && groupmodel->is_allow_card.value_or("") == "1") ||
                isManager(hostType))
                pushChatOherViewBcard();
            break;
        case 2:
            chatBarShowingViewDidChanged(0);
            pushKBSendMoneyViewController();
            break;
        case 3:
            chatBarShowingViewDidChanged(0);
            // A private chat has one possible receiver and goes straight to the transfer screen; a
            // group has to pick a member first, which transferPrivateTO does.
            if (chatMode() == KBChatModePrivate)
                pushKBTransferViewController();
            else
                transferPrivateTO();
            break;
        default:
            break;
    }
}

// ---- Name card ----

void ZVChatVc::pushChatOherViewBcard() {
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    // The friend search hands back a bare RXJSONModel, and sendNameCard works out whether it is a
    // friend or a group. The screen is held weakly, both while the search is open and until the
    // dispatched block runs.
    ZVOpeners::shared().ZVChatFriendSearchVc.pushFromVC(
        weakFrom(this).lock(), 0, [weakSelf](int64_t, const Ref<RXJSONModel>& record) {
            Dispatch::ui([weakSelf, record] {
                if (auto self = weakSelf.lock()) self->sendNameCard(record);
            });
        });
}

void ZVChatVc::sendNameCard(const Ref<RXJSONModel>& record) {
    if (!record) return;
    auto message = KBChatBaseMessage::initWithtype(
        KBChatMessageTypeNameCard, KBChatMessageStateSending, KBChatMessageOwnerSelf);
    if (auto person = std::dynamic_pointer_cast<ZVFriendListModel>(record)) {
        const JsonValue card{{"user_id", person->user_id.value_or("")},
                             {"user_name", person->user_name.value_or("")},
                             {"zv_id", person->zv_id.value_or("")}};
        // The card travels as JSON text: msg holds the dumped object, and nameCardDic wraps that
        // same text with its kind. So msg must be filled in before nameCardDic is built from it.
        message->msg = card.dump();
        message->nameCardDic = JsonValue{{"msg", message->msg}, {"msg_type", "friendCard"}};
        // Friend cards go as 14 and group cards as 15, matching the friendCard and groupCard
        // kinds.
        message->sendType = 14;
    } else if (auto group = std::dynamic_pointer_cast<ZVGroupListModel>(record)) {
        const JsonValue card{{"group_id", group->group_id.value_or("")},
                             {"group_image", ""},
                             {"group_name", group->group_name.value_or("")},
                             {"group_no", group->group_no.value_or("")}};
        message->msg = card.dump();
        message->nameCardDic = JsonValue{{"msg", message->msg}, {"msg_type", "groupCard"}};
        message->sendType = 15;
    } else {
        LOG_WARNING("名片：不是好友或群的记录，未发送");
        return;
    }
    // Goes through the send gate like other messages, so a refused card is listed as failed with
    // its notice.
    getsendMessage(message);
}

// ---- Money entries ----

void ZVChatVc::pushKBSendMoneyViewController() {
    const bool group = chatMode() != KBChatModePrivate;
    // The shared rule turns the permissions into one action; allowTrans may still be null here,
    // before the first usable reply.
    const auto decision = kb_moneyEntryDecision(allowTrans.get(), KBMoneyEntry::RedPacket, group);
    using A = KBMoneyEntryAction;
    switch (decision.action) {
        case A::AskAgain: {
            // No permissions yet: ask again and decide on that reply.
            const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
            loadAllowTrans([weakSelf] {
                auto self = weakSelf.lock();
                if (self && self->allowTrans) self->pushKBSendMoneyViewController();
            });
            return;
        }
        case A::Open: {
            // The group form gets the member count, the private one the other person's id. That id
            // comes from the friend model, or from foId when there is no model.
            auto screen = alloc<KBSendMoneyViewController>();
            screen->init();
            screen->chatRoom = chatRoom();
            screen->type = chatMode();
            if (group)
                screen->peopleCount = int64_t(group_members.size());
            else
                screen->foimid = friendModel ? friendModel->user_id.value_or("") : foId;
            screen->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
            presentViewController(screen, true);
            return;
        }
        case A::OwnOff:
            RXHUD::showMessage(std::string(group ? kRedOffOwn : kRedOffOwnPrivate));
            return;
        case A::OtherOff:
            RXHUD::showMessage(std::string(kRedOffOther));
            return;
        // No message was being sent, so the notice functions get null; they add only the notice
        // row. Words other than noFriend and blacklist take the blocked text.
        case A::Notice:
            // The refusal's notice row, with no message of its own.
            if (decision.word == "noFriend")
                sendnoFriend(nullptr, decision.word);
            else if (decision.word == "blacklist")
                sendblacklist(nullptr, decision.word);
            else
                sendblacklistEnd(nullptr, decision.word);
            return;
        case A::ShowMessage:
            RXHUD::showMessage(decision.word);
            return;
        default:
            return;
    }
}

// Private chats only; a group goes through transferPrivateTO, which sets the receiver from the
// chosen member.
void ZVChatVc::pushKBTransferViewController() {
    if (chatMode() != KBChatModePrivate) return;
    const auto decision = kb_moneyEntryDecision(allowTrans.get(), KBMoneyEntry::Transfer, false);
    using A = KBMoneyEntryAction;
    switch (decision.action) {
        case A::AskAgain: {
            const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
            loadAllowTrans([weakSelf] {
                auto self = weakSelf.lock();
                if (self && self->allowTrans) self->pushKBTransferViewController();
            });
            return;
        }
        case A::Open: {
            auto screen = alloc<KBTransferViewController>();
            screen->init();
            screen->chatRoom = chatRoom();
            screen->type = chatMode();
            screen->foimid = friendModel ? friendModel->user_id.value_or("") : foId;
            screen->name = KBChatUtManage::shared()->name();
            screen->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
            presentViewController(screen, true);
            return;
        }
        case A::OwnOff:
            RXHUD::showMessage(std::string(kTransferOffOwn));
            return;
        case A::OtherOff:
        case A::BothOff:
            // With both off the other side's text takes the place of the own.
            RXHUD::showMessage(std::string(kTransferOffOther));
            return;
        default:
            return;
    }
}

// The owner and admins alone can transfer in a group; for others the tap ends here without a
// message. The receiver isn't known yet, so an open decision leads to the member chooser, and the
// transfer screen follows from its callback.
void ZVChatVc::transferPrivateTO() {
    if (!isManager(hostType)) return;
    const auto decision = kb_moneyEntryDecision(allowTrans.get(), KBMoneyEntry::Transfer, true);
    using A = KBMoneyEntryAction;
    // Shared by the permission request and the chooser, both of which can outlive this screen.
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    switch (decision.action) {
        case A::AskAgain:
            loadAllowTrans([weakSelf] {
                auto self = weakSelf.lock();
                if (self && self->allowTrans) self->transferPrivateTO();
            });
            return;
        case A::Open:
            ZVOpeners::shared().ZVChooseAllGroupVc.pushFromVC(
                weakFrom(this).lock(), group_members,
                [weakSelf](const Ref<ZVGroupItemsDatModel>& member) {
                    auto self = weakSelf.lock();
                    if (!self || !member) return;
                    auto screen = alloc<KBTransferViewController>();
                    screen->init();
                    screen->chatRoom = self->chatRoom();
                    screen->type = self->chatMode();
                    screen->foimid = member->user_id.value_or("");
                    screen->name = memberName(*member);
                    screen->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
                    self->presentViewController(screen, true);
                });
            return;
        case A::OwnOff:
            RXHUD::showMessage(std::string(kTransferOffOwn));
            return;
        default:
            return;
    }
}
