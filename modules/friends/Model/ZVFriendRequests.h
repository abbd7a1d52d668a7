#pragma once
// The friend calls of the service. Bodies travel in the envelope's "d"
// (post(params, completion)); the callers build them:
//   invitedListGet    {"time": cached "t" or ""}
//   invitedUserGet    {"target_id"}
//   friendInvite      {"invite_code": "", "zv_id", "msgs": [text] or [],
//                      "source_gid": "", "source_type": "0", "source_uid": "", "user_id"}
//   invitedUpdate     {"is_accept": "1"/"0", "ship_id": "", "user_id": the requester}
//   invitedMsgListGet {"invited_id": requester id + receiver id}
//   invitedReply      {"invited_id", "msg"}
//   invitedReplyt     {"invited_id": own id + other id, "msg"}
//   userDetailGetByM  {"zv_id"}
//   friendUpdate      {"is_mute", "is_top", "user_id", "user_alias"} (always all four)
//   friendDelByList   {"user_ids": [id, …]} (always an array)
//   friendDel         {"user_id"}
//   friendBlacklistUpdate {"target_id", "is_blacklist": "1"/"0"}
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "modules/friends/Model/ZVFriendRecords.h"

class ZVNewFriendListReuqset : public RXJSONPostReuqest {
    RX_REQUEST(ZVNewFriendListReuqset, RXJSONPostReuqest, "/api/srvc/v1/invitedListGet",
               ZVNewFriendListModel)
};

// The one path written without its leading "/": the host join gives it one.
class ZVNewFriendDetailRequest : public RXJSONPostReuqest {
    RX_REQUEST(ZVNewFriendDetailRequest, RXJSONPostReuqest, "api/srvc/v1/invitedUserGet",
               ZVNewFriendDetaiModel)
};

class ZVrReuqestNewFriendReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVrReuqestNewFriendReuqest, RXJSONPostReuqest, "/api/srvc/v1/friendInvite",
               RXJSONResponse)
};

class ZVUpdateFriendTypeReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUpdateFriendTypeReuqest, RXJSONPostReuqest, "/api/srvc/v1/invitedUpdate",
               RXJSONResponse)
};

class ZVMsgListDataReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVMsgListDataReuqest, RXJSONPostReuqest, "/api/srvc/v1/invitedMsgListGet",
               ZVMsgListDataModels)
};

class ZVReplyMsgReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVReplyMsgReuqest, RXJSONPostReuqest, "/api/srvc/v1/invitedReply", RXJSONResponse)
};

class ZVMsgListSenderDataReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVMsgListSenderDataReuqest, RXJSONPostReuqest, "/api/srvc/v1/invitedReplyt",
               RXJSONResponse)
};

class ZVAddFrinedDataReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVAddFrinedDataReuqest, RXJSONPostReuqest, "/api/srvc/v1/userDetailGetByM",
               ZVAddFrinedDatModel)
};

class ZVUpDateFriendInforRequest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUpDateFriendInforRequest, RXJSONPostReuqest, "/api/srvc/v1/friendUpdate",
               ZVDetailFriendMorModel)
};

class ZVDetailFriendMorRequest : public RXJSONPostReuqest {
    RX_REQUEST(ZVDetailFriendMorRequest, RXJSONPostReuqest, "/api/srvc/v1/friendDelByList",
               ZVDetailFriendMorModel)
};

class ZVDeleteFriendReuqst : public RXJSONPostReuqest {
    RX_REQUEST(ZVDeleteFriendReuqst, RXJSONPostReuqest, "/api/srvc/v1/friendDel",
               ZVDeleteFriendModel)
};

class ZVBlackListFriendReuqst : public RXJSONPostReuqest {
    RX_REQUEST(ZVBlackListFriendReuqst, RXJSONPostReuqest, "/api/srvc/v1/friendBlacklistUpdate",
               RXJSONResponse)
};
