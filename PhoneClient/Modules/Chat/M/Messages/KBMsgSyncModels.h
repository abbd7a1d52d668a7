#pragma once
// Reply records of the unread-list and history synchronisations.
#include <vector>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

// One conversation with news, as the unread list sends it.
class KBUnreadListData : public RXJSONModel {
    PF_CLASS(KBUnreadListData, RXJSONModel)
  public:
    RXText chatroom;
    RXText unread;  // decimal text
    RXText msg_id;
    RXText sender;
    RXText msg;
    std::optional<double> time;  // milliseconds since 1970
    RXText ref_g;
    RXText is_at;
    RXText mapping_key;  // the peer's user id of a one-to-one conversation
    RXText name;
    RXText uuid;  // rows whose uuid begins with "skip" are not merged
    RXText role;
    RXText msg_type;
    RXText msg_ver;
    PF_FIELDS(
        KBUnreadListData,
        (chatroom)(unread)(msg_id)(sender)(msg)(time)(ref_g)(is_at)(mapping_key)(name)(uuid)(role)(msg_type)(msg_ver))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
};

// The unread list; the whole reply is cached under "kChatMsg" so the next
// request asks only for what changed since its "t".
class KBUnreadListGetModel : public RXJSONResponse {
    PF_CLASS(KBUnreadListGetModel, RXJSONResponse)
  public:
    std::vector<Ref<KBUnreadListData>> unreadList;
    PF_FIELDS(KBUnreadListGetModel, (unreadList))
  public:
    static constexpr const char* kCacheKey = "kChatMsg";
    JsonValue keyMapperDictionary() const override;
    // The reply last stored, or nullptr.
    static Ref<KBUnreadListGetModel> getMsg();
    // Stores this reply, replacing the previous one.
    void saveToDisk() const;
    void saveMsg() const;
};

// A page of history.
class KBMsgListGetModel : public RXJSONResponse {
    PF_CLASS(KBMsgListGetModel, RXJSONResponse)
  public:
    std::vector<Ref<KBMsgListItemModel>> dataAr;
    PF_FIELDS(KBMsgListGetModel, (dataAr))
  public:
    JsonValue keyMapperDictionary() const override;
};
