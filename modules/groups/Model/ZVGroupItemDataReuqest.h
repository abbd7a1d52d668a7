#pragma once
// The member list of a group: POST "/api/srvc/v1/groupMembersGet" with
// {"group_id"} (and "time" for the changes since then, which the chat screen
// does not send). The reply carries the members under "d.group_members".
#include <vector>

#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class ZVGroupItemDataModel : public RXJSONResponse {
    PF_CLASS(ZVGroupItemDataModel, RXJSONResponse)
  public:
    std::vector<Ref<ZVGroupItemsDatModel>> group_members;
    PF_FIELDS(ZVGroupItemDataModel, (group_members))
  public:
    JsonValue keyMapperDictionary() const override;
};

class ZVGroupItemDataReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupItemDataReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupMembersGet",
               ZVGroupItemDataModel)
};
