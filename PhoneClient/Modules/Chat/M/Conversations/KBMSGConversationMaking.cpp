// Making the conversation of a chat room: it draws on the conversation list
// and on the cached friend and group lists.
#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"

Ref<KBMSGConversation> KBMSGConversation::groupConversationWithGroupId(
    const std::string& chatroom) {
    // Despite the name, one-to-one rooms are served too.
    if (auto stored = KBChatManager::sharedManager()->getConversationForChatRoom(chatroom)) {
        return stored;
    }
    return conversationWithTarget(chatroom);
}

Ref<KBMSGConversation> KBMSGConversation::conversationWithTarget(const std::string& chatroom) {
    auto c = alloc<KBMSGConversation>();
    c->chatroom = chatroom;
    if (auto group = ZVDetermineFriend::getGroupInforWith(chatroom)) {
        c->title = group->group_name;
        c->is_top = group->is_top;
        c->is_mute = group->is_mute;
    } else {
        const std::string peer = KBChatManager::sharedManager()->getUserIdForChatRoom(chatroom);
        if (!peer.empty()) {
            if (auto person = ZVDetermineFriend::getFriendInforWith(peer)) {
                c->title = person->user_alias && !person->user_alias->empty() ? person->user_alias
                                                                              : person->user_name;
                c->is_top = person->is_top;
                c->is_mute = person->is_mute;
            }
        }
    }
    // Group ids have at most 10 characters; one-to-one rooms join two ids.
    c->conversationType = utf16Length(chatroom) <= 10 ? 2 : 1;
    return c;
}
