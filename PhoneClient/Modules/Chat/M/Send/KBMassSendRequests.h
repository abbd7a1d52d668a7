#pragma once
// The calls that deliver one chat message to many chats at once. Their
// bodies are operation envelopes {"p", "d", "r"} built by KBMassSendEnvelope;
// the request base sends a body that already holds "d" unchanged.
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class KBMsgSendByList : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgSendByList, RXJSONPostReuqest, "/api/srvc/v2/msgSendByList", RXJSONResponse)
};

class KBMsgSendAll : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgSendAll, RXJSONPostReuqest, "/api/srvc/v2/msgSendAll", RXJSONResponse)
};

class KBMsgSendByTagIDs : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgSendByTagIDs, RXJSONPostReuqest, "/api/srvc/v2/msgSendByTagIDs", RXJSONResponse)
};

// Named for completeness; the client builds no body for it.
class KBMsgSendByG : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgSendByG, RXJSONPostReuqest, "/api/srvc/v2/msgSendByG", RXJSONResponse)
};
