#pragma once
// Builders for the conversation-list tests: a signed-in session with an own
// profile, conversations, unread-list rows, stored messages and the cached
// friend and group lists.
#include <optional>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace convtest {

// Signs in with the number typed at sign-in and, unless `profileZv` is
// nullopt, an own profile carrying the server's number and `userId`.
inline void signIn(const std::string& typedZv, std::optional<std::string> profileZv,
                   const std::string& userId) {
    auto session = RXLogonSingleton::shared();
    session->setToken(std::string("tok-conv"));
    session->setZv_id(typedZv);
    if (profileZv) {
        auto profile = alloc<KBAccountGetModel>();
        profile->zv_id = profileZv;
        profile->user_id = userId;
        session->setUserModel(profile);
    }
}

inline Ref<KBMSGConversation> conversation(const std::string& room,
                                           std::optional<double> time = std::nullopt,
                                           RXText top = std::nullopt,
                                           RXText unread = std::nullopt) {
    auto c = alloc<KBMSGConversation>();
    c->chatroom = room;
    c->time = time;
    c->is_top = std::move(top);
    c->unread = std::move(unread);
    c->conversationType = room.size() <= 10 ? 2 : 1;
    return c;
}

inline Ref<KBUnreadListData> unreadRow(const std::string& room, const std::string& unread,
                                       double time, RXText uuid = std::nullopt,
                                       RXText mappingKey = std::nullopt) {
    auto r = alloc<KBUnreadListData>();
    r->chatroom = room;
    r->unread = unread;
    r->time = time;
    r->msg_id = "m-" + room;
    r->msg = "hello " + room;
    r->uuid = std::move(uuid);
    r->mapping_key = std::move(mappingKey);
    return r;
}

// The chat rooms of the list, in order.
inline std::vector<std::string> rooms(const KBChatManager& manager) {
    std::vector<std::string> out;
    for (const auto& c : manager.conversations()) out.push_back(c->chatroom.value_or("<none>"));
    return out;
}

inline void setList(KBChatManager& manager, const std::vector<Ref<KBMSGConversation>>& list) {
    manager.setAllItems(std::vector<RXListItemRef>(list.begin(), list.end()));
}

// Stores text messages into the room's message table, ids counting from 1.
inline void storeTexts(const std::string& room, const std::vector<std::string>& texts,
                       double firstTime = 1767225600000.0) {
    std::vector<Ref<NSObject>> rows;
    int64_t id = 1;
    for (const auto& text : texts) {
        auto m = alloc<KBMsgListItemModel>();
        m->msg_id = std::to_string(id);
        m->chatroom = room;
        m->sender = "10000002";
        m->msg_type = "msg";
        m->msg = text;
        m->time = firstTime + double(id);
        ++id;
        rows.push_back(m);
    }
    chat::store::BGStore::shared()->writeAll("BG_" + room, rows, chat::store::BGWriteMode::Insert);
}

inline Ref<ZVFriendListModel> person(const std::string& id, RXText alias, RXText nick,
                                     RXText top = std::nullopt, RXText mute = std::nullopt) {
    auto r = alloc<ZVFriendListModel>();
    r->user_id = id;
    r->status = "1";
    r->user_alias = std::move(alias);
    r->user_name = std::move(nick);
    r->is_top = std::move(top);
    r->is_mute = std::move(mute);
    return r;
}

inline Ref<ZVGroupListModel> group(const std::string& id, const std::string& name,
                                   RXText top = std::nullopt, RXText mute = std::nullopt) {
    auto r = alloc<ZVGroupListModel>();
    r->group_id = id;
    r->status = "1";
    r->group_name = name;
    r->is_top = std::move(top);
    r->is_mute = std::move(mute);
    return r;
}

inline void cacheContacts(std::vector<Ref<ZVFriendListModel>> friends,
                          std::vector<Ref<ZVGroupListModel>> groups) {
    auto f = alloc<ZVFriendListArarryModel>();
    f->s = "1";
    f->m = "";
    f->t = "10";
    f->dataAr = std::move(friends);
    f->saveData();
    auto g = alloc<ZVGroupListArarryModel>();
    g->s = "1";
    g->m = "";
    g->t = "11";
    g->dataAr = std::move(groups);
    g->saveData();
}

}  // namespace convtest
