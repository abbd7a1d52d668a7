#pragma once
// The group calls of the service. Bodies travel in the envelope's "d"
// (post(params, completion)); the callers build them:
//   groupCreate            {"group_info": "", "group_members": [ids], "group_name"}
//   groupBanListSet        {"group_id", "ban_list": ["0", id, …]} (the whole new list)
//   groupBanListGet        {"group_id"}
//   applyToGroup           {"group_id"}
//   groupGet               {"group_id"}
//   groupAdminSetup        {"group_id", "group_members": [ids]} (the whole new admin set)
//   groupAbdicate          {"group_id", "user_id"}
//   findGroupByNumber      {"group_no"}
//   groupPrivateUpdate     {"group_id", "is_allow_share"} or the six flags
//   groupANNCUpdate        {"group_id", "content"}
//   groupUpdate            {"group_id", "group_info", "group_name"} (always both texts)
//   groupMemberAliasUpdate {"group_id", "member_alias"}
//   accountGroupUpdate     {"group_id", "is_mute", "is_top"} (always both flags)
//   groupLeave             {"group_id"} (the owner dismisses the group)
//   groupPrivateGet        {"group_id"}
//   groupMemberUserGet     {"group_id", "target_id"}
//   groupMembersAdd        {"group_id", "group_members": [ids]}
//   groupMembersSub        {"group_id", "group_members": [ids]}
//   groupApplyUserGet      {"apply_id", "group_id", "target_id"}
//   applyingStateUpdate    {"group_id", "user_id": applicant, "is_accept": "1"/"0"}
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "modules/friends/Model/ZVFriendRecords.h"
#include "modules/groups/Model/ZVGroupItemDataReuqest.h"
#include "modules/groups/Model/ZVGroupRecords.h"

class ZVCreateGroupReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVCreateGroupReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupCreate",
               ZVCreateGroupModel)
};

class ZVGroupBanListReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupBanListReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupBanListSet",
               RXJSONResponse)
};

class ZVGetGroupBanListReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGetGroupBanListReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupBanListGet",
               ZVGetGroupBanListModel)
};

class ZVAddToGroupReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVAddToGroupReuqest, RXJSONPostReuqest, "/api/srvc/v1/applyToGroup", RXJSONResponse)
};

class ZVGroupDetailDataReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupDetailDataReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupGet",
               ZVGroupDetailDataModel)
};

class ZVGroupUpManageReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupUpManageReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupAdminSetup",
               RXJSONResponse)
};

class ZVGroupTransfeReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupTransfeReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupAbdicate",
               RXJSONResponse)
};

class ZVGroupDetailNoReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupDetailNoReuqest, RXJSONPostReuqest, "/api/srvc/v1/findGroupByNumber",
               ZVGroupDetailDataModel)
};

class ZVGroupUpSharReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupUpSharReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupPrivateUpdate",
               RXJSONResponse)
};

class ZVGroupANNCUpdateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupANNCUpdateReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupANNCUpdate",
               RXJSONResponse)
};

class ZVGroupInforUpdateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupInforUpdateReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupUpdate",
               RXJSONResponse)
};

class ZVGroupNikNameUpdateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupNikNameUpdateReuqest, RXJSONPostReuqest,
               "/api/srvc/v1/groupMemberAliasUpdate", RXJSONResponse)
};

class ZVAccountGroupUpdateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVAccountGroupUpdateReuqest, RXJSONPostReuqest, "/api/srvc/v1/accountGroupUpdate",
               RXJSONResponse)
};

class ZVGroupLeaveReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupLeaveReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupLeave", RXJSONResponse)
};

class ZVGetGroupPrivateSettingReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGetGroupPrivateSettingReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupPrivateGet",
               ZVGetGroupPrivateModel)
};

class ZVGroupListDataTypeReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupListDataTypeReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupMemberUserGet",
               ZVNewFriendDetaiModel)
};

class ZVGroupAddFriendReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupAddFriendReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupMembersAdd",
               ZVGroupDetailAddDataModel)
};

class ZVGroupDetailFriendReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupDetailFriendReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupMembersSub",
               ZVGroupDetailAddDataModel)
};

class ZVUserInforDetailReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUserInforDetailReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupApplyUserGet",
               ZVNewFriendDetaiModel)
};

class ZVUpUserInforGroupDetailReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUpUserInforGroupDetailReuqest, RXJSONPostReuqest,
               "/api/srvc/v1/applyingStateUpdate", ZVNewFriendDetaiModel)
};
