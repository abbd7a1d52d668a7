#pragma once
// The contact-list calls of the service. Bodies travel in the envelope's "d"
// (post(params, completion)); the callers build them.
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

// {"time": t} or {} -> the changed friends.
class ZVFriendListReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVFriendListReuqest, RXJSONPostReuqest, "/api/srvc/v1/friendListGet",
               ZVFriendListArarryModel)
};

// {"target_id": user id} -> that person's detail.
class ZVGetFriendInfroReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGetFriendInfroReuqest, RXJSONPostReuqest, "/api/srvc/v1/friendUserGet",
               ZVFriendInfroModel)
};

// {"time": t or ""} -> the changed groups.
class ZVGroupListReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupListReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupListGet",
               ZVGroupListArarryModel)
};

// {"chatrooms": [room id, …]} clears the server-side history of those rooms.
class ZVGroupListDeleteReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupListDeleteReuqest, RXJSONPostReuqest, "/api/srvc/v1/msgListDel",
               RXJSONResponse)
};
