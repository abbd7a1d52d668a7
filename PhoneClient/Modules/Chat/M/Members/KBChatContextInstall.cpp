/*
 * Answers name and role lookups for message building by forwarding them to the friend cache and
 * the group member manager, and installs itself as the shared context.
 */
#include "PhoneClient/Modules/Chat/M/Members/KBChatContextInstall.h"

#include <memory>
#include <mutex>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"

std::optional<KBChatContext::FriendNames> KBChatAppContext::friendFor(
    const std::string& userId) const {
    auto record = ZVDetermineFriend::getFriendInforWith(userId);
    // No value means the user is not a known friend; a friend lacking an alias or name still
    // yields a record, with "" in that place.
    if (!record) return std::nullopt;
    return FriendNames{record->user_alias.value_or(""), record->user_name.value_or("")};
}

std::string KBChatAppContext::groupUserName(const std::string& userId) const {
    return KBChatGroupManager::sharedManager()->getUserNameForUserID(userId).value_or("");
}

std::string KBChatAppContext::groupUserLevel(const std::string& userId) const {
    return KBChatGroupManager::sharedManager()->groupUserLevelForUserId(userId).value_or("");
}

void installChatContext() {
    static std::mutex m;
    std::lock_guard lock(m);
    // The check is by type: a shared context of another kind is replaced, and the lock keeps two
    // callers from both installing.
    if (std::dynamic_pointer_cast<KBChatAppContext>(KBChatContext::shared())) return;
    KBChatContext::setShared(std::make_shared<KBChatAppContext>());
}
