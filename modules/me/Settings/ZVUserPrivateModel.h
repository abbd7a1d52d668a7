#pragma once
// The user's privacy record and its two calls. Every flag is "1" for on;
// anything else, absent included, is off.
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class ZVUserPrivateModel : public RXJSONResponse {
    PF_CLASS(ZVUserPrivateModel, RXJSONResponse)
  public:
    RXText is_allow_find_by_id;       // others may find the user by number
    RXText is_allow_invite_to_group;  // friends may invite the user into groups
    RXText is_allow_red;              // the user accepts red packets
    RXText is_allow_transfer;         // the user accepts transfers
    RXText is_manual_validate;        // a friend request needs approval
    RXText user_id;                   // the owner; never sent back
    PF_FIELDS(
        ZVUserPrivateModel,
        (is_allow_find_by_id)(is_allow_invite_to_group)(is_allow_red)(is_allow_transfer)(is_manual_validate)(user_id))
};

// Empty parameters: the body is {"d": {}}.
class ZVUserPrivateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUserPrivateReuqest, RXJSONPostReuqest, "/api/srvc/v1/privateGet",
               ZVUserPrivateModel)
};

// The six flags (absent ones left out); "is_allow_find_by_group" carries
// the find-by-number flag too.
class ZVUpUserPrivateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUpUserPrivateReuqest, RXJSONPostReuqest, "/api/srvc/v1/privateUpdate",
               RXJSONResponse)
};
