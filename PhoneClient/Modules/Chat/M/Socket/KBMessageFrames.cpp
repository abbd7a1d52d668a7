#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"

#include "Foundation/NSNotificationCenter.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBPendingRecalls.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Extension/Guards/DictionaryGuards.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

// Ids and room names from a frame go into log lines escaped and cut short:
// a frame must not be able to forge or flood the log.
std::string idText(const RXText& text) {
    return kb_logSafe(text.value_or(""));
}

// A recalled message's room is one this device knows: listed in the
// conversation list, or holding a message table.
bool isKnownRoom(const KBMSGConversation& conversation) {
    const std::string room = conversation.chatroom.value_or("");
    for (const auto& c : KBChatManager::sharedManager()->conversations())
        if (c->chatroom == room) return true;
    auto store = chat::store::BGStore::shared();
    return store && store->tableExists(conversation.messageTableName());
}

bool isRecall(const RXText& p) {
    return p && (*p == "recall" || *p == "msgRecall");
}

// The notification a notice message's code asks for, or "".
std::string notificationForNotice(const RXText& msg) {
    // A body of another shape (a list, a bare value) is answered by the
    // checked read with its error entry and asks for nothing.
    auto body = ZVToolsObject::dictionaryWithJsonString(msg);
    if (!body) return {};
    const JsonValue* m = vsa::guarded::objectForKey(*body, "m");
    if (!m || !m->is_string()) return {};
    const auto& code = m->get_ref<const std::string&>();
    if (code == "alreadyFriends") return kChangeFriends;
    if (code == "groupMembersSub" || code == "updateGroupName" || code == "groupLeave" ||
        code == "addGroupMembers")
        return kChangeGroup;
    return {};
}

}  // namespace

void installMessageFrameHandler() {
    KBMessage::shared()->setFrameHandler(handleMessageFrame);
}

void handleMessageFrame(const std::string& /*text*/, const JsonValue& frame) {
    auto record = KBMsgListItemModel::configJsonDic(frame);
    if (!record) {
        LOG_WARNING("接收消息 ---- 不是消息记录，已丢弃");
        return;
    }
    const std::string chatroom = record->chatroom.value_or("");
    // The room id names a table: one that cannot be a safe table name is
    // never stored.
    if (chatroom.empty() || !chat::store::BGStore::isValidTableName("BG_" + chatroom)) {
        LOG_ERROR("接收消息 ---- 无效的聊天室，已丢弃 msg_id=%s", idText(record->msg_id).c_str());
        return;
    }

    // The id is the row's key and must be one the service issues (decimal
    // digits): anything else could only pile up rows that no later push,
    // recall or history page can ever match. Content beyond any real
    // message's size is refused rather than stored whole.
    if (auto refusal = kb_refusalOf(*record)) {
        LOG_WARNING("接收消息 ---- 已拒绝 chatroom=%s: %s", idText(chatroom).c_str(),
                    refusal->c_str());
        return;
    }

    auto conversation = KBMSGConversation::conversationWithTarget(chatroom);
    if (!conversation) {
        LOG_ERROR("接收消息 ---- 无会话，已丢弃 msg_id=%s", idText(record->msg_id).c_str());
        return;
    }
    const KBChatRoomInfo room{chatroom, conversation->conversationType};

    Ref<KBChatBaseMessage> display;
    if (isRecall(record->p)) {
        // A recall names a message this device holds; anything else is
        // noise from the server and must not create a row or reach a screen.
        auto stored = conversation->loadMessageWithId(*record->msg_id);
        if (!stored) {
            // The history reply carrying the message may still be on its
            // way: in a room this device knows, the recall is kept and
            // applied when the message is stored.
            if (isKnownRoom(*conversation)) {
                KBPendingRecalls::shared().remember(chatroom, *record);
                LOG_INFO("撤回消息 ---- 消息尚未到达，已记下 chatroom=%s msg_id=%s",
                         idText(chatroom).c_str(), idText(record->msg_id).c_str());
            } else {
                LOG_WARNING("撤回消息 ---- 未找到消息，已忽略 chatroom=%s msg_id=%s",
                            idText(chatroom).c_str(), idText(record->msg_id).c_str());
            }
            return;
        }
        stored->del = record->del;
        stored->del_by = record->del_by;
        stored->p = record->p;
        if (!conversation->updateMessage(*record))
            LOG_ERROR("撤回消息 ---- 保存失败 chatroom=%s msg_id=%s", idText(chatroom).c_str(),
                      idText(record->msg_id).c_str());
        display = KBChatinfoData::cofigMessageForModel(*stored, room);
        LOG_INFO("撤回消息 chatroom=%s msg_id=%s", idText(chatroom).c_str(),
                 idText(record->msg_id).c_str());
    } else {
        // Recalled before it arrived: stored and shown as recalled.
        KBPendingRecalls::shared().applyTo(chatroom, *record);
        display = KBChatinfoData::cofigMessageForModel(*record, room);
        // Refused when the message is stored already (pushed twice): one row.
        // Queued, so the frames of a burst share one transaction; each
        // hears its own answer once its row is committed.
        conversation->insertMessageAsync(record, [room = idText(chatroom),
                                                  id = idText(record->msg_id)](bool stored) {
            if (!stored) {
                LOG_INFO("接收消息 ---- 已存在 chatroom=%s msg_id=%s", room.c_str(), id.c_str());
                return;
            }
            LOG_INFO("接收消息 chatroom=%s msg_id=%s", room.c_str(), id.c_str());
            // A live room's history stays whole up to what the socket brought.
            if (auto number = kb_messageIdNumber(id)) KBHistoryMarks::received(room, *number);
        });
    }

    auto center = NSNotificationCenter::defaultCenter();
    const std::string ownId = KBChatContext::shared()->ownUserId();
    const bool fromSelf = record->sender && *record->sender == ownId;
    const bool muted = conversation->is_mute && *conversation->is_mute == "1";
    if (!fromSelf && !muted) center->postNotificationName(kVoicePlay);

    if (KBChatinfoData::wireNumber(record->msg_type) == KBWireMsgTypeNotice) {
        const std::string name = notificationForNotice(record->msg);
        if (!name.empty()) center->postNotificationName(name);
    }

    KBMessage::shared()->deliverToReceivers(chatroom, display);
}
