#pragma once
// The chat screen's own requests: may the user send into a chat room, and
// recalling a message (the sender's own recall, and an administrator's).
// Each class names its path and reply; the static helpers build the bodies
// the screen sends with post(), so every sender builds them the same way.
#include <string>

#include "Core/Json.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

// The send gate's question. Body {"d": {"chatroom": room}}; "s" "1" allows,
// "-1" refuses with a code word in "m".
class KBAllowSend : public RXJSONPostReuqest {
    RX_REQUEST(KBAllowSend, RXJSONPostReuqest, "/api/srvc/v1/allowSend", RXJSONResponse)
  public:
    // {"chatroom": room}; post() wraps it in "d".
    static JsonValue parametersFor(const std::string& chatRoom);
};

// The sender's own recall, sent as an operation envelope.
class KBMsgRecall : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgRecall, RXJSONPostReuqest, "/api/srvc/v1/msgRecall", RXJSONResponse)
  public:
    // {"p": "msgRecall", "d": {"chatroom", "msg_id"}, "r": requestId()}.
    static JsonValue envelopeFor(const std::string& chatRoom, const std::string& msgId);
};

// An administrator's recall of another member's message. The path has no
// leading "/": the request base joins host and path with exactly one.
class KBMsgRecallByAdmin : public RXJSONPostReuqest {
    RX_REQUEST(KBMsgRecallByAdmin, RXJSONPostReuqest, "api/srvc/v1/msgRecallByAdmin",
               RXJSONResponse)
  public:
    // {"p": "msgRecallByAdmin", "d": {"chatroom", "msg_id", "sender"},
    // "r": requestId()}.
    static JsonValue envelopeFor(const std::string& chatRoom, const std::string& msgId,
                                 const std::string& sender);
};

// "ios" followed by the current time in milliseconds since 1970, written
// without decimals.
std::string KBChatRequestId();
