#pragma once
// The calls the contact picker sends for its group modes and batch delete,
// with the replies it reads: the new group's id and the ids the server did
// not add or remove ("not_allow"), and a group's mute list.
//   groupCreate      {"group_info": "", "group_members", "group_name"}
//   groupMembersAdd  {"group_id", "group_members"}
//   groupMembersSub  {"group_id", "group_members"}
//   groupBanListGet  {"group_id"}
//   groupBanListSet  {"group_id", "ban_list": ["0", id, …]}
//   friendDelByList  {"user_ids"}
#include <string>
#include <vector>

#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class ZVPickerGroupReply : public RXJSONResponse {
    PF_CLASS(ZVPickerGroupReply, RXJSONResponse)
  public:
    RXText group_id;
    JsonValue not_allow;  // user ids
    PF_FIELDS(ZVPickerGroupReply, (group_id)(not_allow))

  public:
    JsonValue keyMapperDictionary() const override;
    std::vector<std::string> notAllowIds() const;
};

class ZVPickerBanListReply : public RXJSONResponse {
    PF_CLASS(ZVPickerBanListReply, RXJSONResponse)
  public:
    JsonValue dataAr;  // user ids
    PF_FIELDS(ZVPickerBanListReply, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;
    std::vector<std::string> ids() const;
};

class ZVPickerGroupCreateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPickerGroupCreateReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupCreate",
               ZVPickerGroupReply)
};
class ZVPickerMembersAddReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPickerMembersAddReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupMembersAdd",
               ZVPickerGroupReply)
};
class ZVPickerMembersSubReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPickerMembersSubReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupMembersSub",
               ZVPickerGroupReply)
};
class ZVPickerBanListGetReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPickerBanListGetReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupBanListGet",
               ZVPickerBanListReply)
};
class ZVPickerBanListSetReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPickerBanListSetReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupBanListSet",
               RXJSONResponse)
};
class ZVPickerFriendDelReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPickerFriendDelReuqest, RXJSONPostReuqest, "/api/srvc/v1/friendDelByList",
               RXJSONResponse)
};
