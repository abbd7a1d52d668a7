#pragma once
// The replies of the group calls: a group's detail (by id or number), the
// new group of a creation, the members left out of an invitation or a
// removal, the mute list and the group's privacy flags. Lists of ids stay
// JSON arrays as the server sent them; the accessors read their texts.
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

// The texts of a JSON array, leaving out whatever is not text; none when the
// value is not an array.
std::vector<std::string> zvTextsOf(const JsonValue& list);

class ZVGroupDetailDataModel : public RXJSONResponse {
    PF_CLASS(ZVGroupDetailDataModel, RXJSONResponse)
  public:
    RXText group_no;    // the number users type to find the group
    RXText group_id;    // also the chat room id of the group's conversation
    RXText group_annc;  // the group notice
    RXText group_name;
    RXText group_info;  // the introduction
    // The member list; filled by the screens from the member call.
    std::vector<Ref<ZVGroupItemsDatModel>> groupUsers;
    PF_FIELDS(ZVGroupDetailDataModel,
              (group_no)(group_id)(group_annc)(group_name)(group_info)(groupUsers))

  public:
    JsonValue keyMapperDictionary() const override;
};

class ZVCreateGroupModel : public RXJSONResponse {
    PF_CLASS(ZVCreateGroupModel, RXJSONResponse)
  public:
    RXText group_id;
    JsonValue not_allow;  // chosen friends the server left out
    PF_FIELDS(ZVCreateGroupModel, (group_id)(not_allow))

  public:
    JsonValue keyMapperDictionary() const override;
    std::vector<std::string> notAllowIds() const { return zvTextsOf(not_allow); }
};

// The reply of adding and of removing members.
class ZVGroupDetailAddDataModel : public RXJSONResponse {
    PF_CLASS(ZVGroupDetailAddDataModel, RXJSONResponse)
  public:
    JsonValue not_allow;  // ids the server did not add, or did not remove
    PF_FIELDS(ZVGroupDetailAddDataModel, (not_allow))

  public:
    JsonValue keyMapperDictionary() const override;
    std::vector<std::string> notAllowIds() const { return zvTextsOf(not_allow); }
};

class ZVGetGroupBanListModel : public RXJSONResponse {
    PF_CLASS(ZVGetGroupBanListModel, RXJSONResponse)
  public:
    JsonValue dataAr;  // the envelope's "d": the muted members' ids
    PF_FIELDS(ZVGetGroupBanListModel, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;
    std::vector<std::string> mutedIds() const { return zvTextsOf(dataAr); }
};

// The group's privacy switches, each "1" or "0".
class ZVGetGroupPrivateModel : public RXJSONResponse {
    PF_CLASS(ZVGetGroupPrivateModel, RXJSONResponse)
  public:
    RXText group_id;
    RXText is_manual_validate;  // joining needs a manager's approval
    RXText is_allow_card;       // members may send name cards
    RXText is_allow_find;       // found by its number
    RXText is_allow_invited;    // members may invite friends
    RXText is_allow_add;        // members may open other members' details
    RXText is_allow_share;      // shared by the guest link
    RXText is_ban_all;
    PF_FIELDS(
        ZVGetGroupPrivateModel,
        (group_id)(is_manual_validate)(is_allow_card)(is_allow_find)(is_allow_invited)(is_allow_add)(is_allow_share)(is_ban_all))

  public:
    JsonValue keyMapperDictionary() const override;
    // The body of a privacy change: the group id and each of the six flags
    // the record holds (a flag the reply lacked is left out).
    JsonValue updateBody() const;
};
