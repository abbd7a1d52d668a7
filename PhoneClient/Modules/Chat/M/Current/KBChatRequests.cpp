/*
 * Builds the JSON bodies of the chat screen's requests. The send check returns bare parameters,
 * while both recalls return a complete envelope with operation name, data and a fresh request id.
 */
#include "PhoneClient/Modules/Chat/M/Current/KBChatRequests.h"

#include <cstdio>

#include "Foundation/NSDate.h"

std::string KBChatRequestId() {
    char buf[64];
    // "%.0f" rounds to a whole millisecond: 1700000000.1234 s becomes "ios1700000000123".
    std::snprintf(buf, sizeof buf, "%.0f", NSDate::date().timeIntervalSince1970() * 1000.0);
    return std::string("ios") + buf;
}

JsonValue KBAllowSend::parametersFor(const std::string& chatRoom) {
    return JsonValue{{"chatroom", chatRoom}};
}

JsonValue KBMsgRecall::envelopeFor(const std::string& chatRoom, const std::string& msgId) {
    return JsonValue{{"p", "msgRecall"},
                     {"d", {{"chatroom", chatRoom}, {"msg_id", msgId}}},
                     {"r", KBChatRequestId()}};
}

JsonValue KBMsgRecallByAdmin::envelopeFor(const std::string& chatRoom, const std::string& msgId,
                                          const std::string& sender) {
    return JsonValue{{"p", "msgRecallByAdmin"},
                     {"d", {{"chatroom", chatRoom}, {"msg_id", msgId}, {"sender", sender}}},
                     {"r", KBChatRequestId()}};
}
