#pragma once
// The records of friend requests and of people who are not friends yet:
// one request concerning the signed-in user and the cached request list
// (kept per user, with the server time "t" the next incremental fetch sends
// back), one entry of a request's short message thread, the user found by
// account number, and a non-friend's detail.
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

// invite_state, as the signed-in user sees a request.
namespace zvfriends::state {
inline constexpr const char* kWaitingForMe = "1";
inline constexpr const char* kRequested = "2";
inline constexpr const char* kRefusedByMe = "3";
inline constexpr const char* kRefusedByThem = "4";
inline constexpr const char* kAdded = "5";
inline constexpr const char* kAccepted = "6";
inline constexpr const char* kExpired = "7";
}  // namespace zvfriends::state

class ZVNewFriendListItemModel : public RXJSONModel {
    PF_CLASS(ZVNewFriendListItemModel, RXJSONModel)
  public:
    RXText user_id;  // the other person
    RXText user_name;
    RXText invite_state;
    RXText msg;
    RXText time;  // milliseconds, as text
    RXText source_type;
    RXText source_uid;
    RXText source_gid;
    RXText invite_code;
    RXText name;
    PF_FIELDS(
        ZVNewFriendListItemModel,
        (user_id)(user_name)(invite_state)(msg)(time)(source_type)(source_uid)(source_gid)(invite_code)(name))
};

class ZVNewFriendListModel : public RXJSONResponse {
    PF_CLASS(ZVNewFriendListModel, RXJSONResponse)
  public:
    std::vector<Ref<ZVNewFriendListItemModel>> dataAr;  // the envelope's "d"
    PF_FIELDS(ZVNewFriendListModel, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;

    // "kNewFriendListDataKey" followed by the signed-in user's id ("" when
    // no profile is cached).
    static std::string cacheKey();
    // The signed-in user's cached list, or nullptr.
    static Ref<ZVNewFriendListModel> getData();
    // Stores this reply, "t" included, as the signed-in user's list.
    void saveData() const;
    // The body of the next list request: {"time": cached "t" or ""}.
    static JsonValue synchronisationBody();
    // Requests of people not listed yet first, in the server's order (a
    // person fetched twice gives one row: the later record at the first
    // one's place); a listed person's record is replaced where it stands
    // and keeps its first time.
    static std::vector<Ref<ZVNewFriendListItemModel>> modelArarryWith(
        const std::vector<Ref<ZVNewFriendListItemModel>>& cached,
        const std::vector<Ref<ZVNewFriendListItemModel>>& fetched);
};

class ZVMsgItemModel : public RXJSONModel {
    PF_CLASS(ZVMsgItemModel, RXJSONModel)
  public:
    RXText msg_id;
    RXText sender;
    JsonValue msgs;  // an array of texts; anything else holds none
    PF_FIELDS(ZVMsgItemModel, (msg_id)(sender)(msgs))

  public:
    // The texts of `msgs`, leaving out whatever is not text.
    std::vector<std::string> texts() const;
};

class ZVMsgListDataModels : public RXJSONResponse {
    PF_CLASS(ZVMsgListDataModels, RXJSONResponse)
  public:
    std::vector<Ref<ZVMsgItemModel>> dataAr;
    PF_FIELDS(ZVMsgListDataModels, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;
};

// The user found by account number.
class ZVAddFrinedDatModel : public RXJSONResponse {
    PF_CLASS(ZVAddFrinedDatModel, RXJSONResponse)
  public:
    RXText zv_id;
    RXText note;
    RXText user_area;
    RXText user_id;
    RXText user_image;
    RXText user_name;
    RXText user_sex;
    PF_FIELDS(ZVAddFrinedDatModel,
              (zv_id)(note)(user_area)(user_id)(user_image)(user_name)(user_sex))
};

// A non-friend's detail: the friend-detail record plus "msg".
class ZVNewFriendDetaiModel : public ZVFriendInfroModel {
    PF_CLASS(ZVNewFriendDetaiModel, ZVFriendInfroModel)
  public:
    RXText msg;
    PF_FIELDS(ZVNewFriendDetaiModel, (msg))

  public:
    // The seven fields of a lookup reply, copied one by one.
    static Ref<ZVNewFriendDetaiModel> fromLookup(const ZVAddFrinedDatModel& found);
};

class ZVDetailFriendMorModel : public RXJSONResponse {
    PF_CLASS(ZVDetailFriendMorModel, RXJSONResponse)
};

class ZVDeleteFriendModel : public RXJSONResponse {
    PF_CLASS(ZVDeleteFriendModel, RXJSONResponse)
};
