#pragma once
// The four requests of the messaging traffic: JSON posts whose body wraps
// the parameters as {"d": parameters}.
#include <optional>
#include <string>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class KBUnreadListGetReuqest : public RXJSONPostReuqest {
    RX_REQUEST(KBUnreadListGetReuqest, RXJSONPostReuqest, "/api/srvc/v2/unreadListGet",
               KBUnreadListGetModel)
  public:
    // {"time": cached reply's "t"} when a reply is cached, else no
    // parameters (the full list).
    static JsonValue parametersFor(const KBUnreadListGetModel* cached);
};

class KBMsgListGetReuqest : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgListGetReuqest, RXJSONPostReuqest, "/api/srvc/v2/msgListGet", KBMsgListGetModel)
  public:
    // {"chatroom": room, "msg_id": latest id + 1 in decimal}; a missing or
    // unreadable id counts as 0. The arithmetic is 64-bit so large ids do
    // not wrap.
    static JsonValue parametersFor(const std::string& chatroom,
                                   const std::optional<std::string>& latestMsgId);
};

class KBMsgSendReuqest : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgSendReuqest, RXJSONPostReuqest, "/api/srvc/v2/msgSend", RXJSONResponse)
};

class KBMsgReadReuqest : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgReadReuqest, RXJSONPostReuqest, "/api/srvc/v1/msgRead", RXJSONResponse)
};
