#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"

#include <charconv>

JsonValue KBUnreadListGetReuqest::parametersFor(const KBUnreadListGetModel* cached) {
    JsonValue params = JsonValue::object();
    if (cached && cached->t) params["time"] = *cached->t;
    return params;
}

JsonValue KBMsgListGetReuqest::parametersFor(const std::string& chatroom,
                                             const std::optional<std::string>& latestMsgId) {
    int64_t id = 0;
    if (latestMsgId && !latestMsgId->empty()) {
        const char* first = latestMsgId->data();
        const char* last = first + latestMsgId->size();
        int64_t parsed = 0;
        auto [ptr, ec] = std::from_chars(first, last, parsed);
        if (ec == std::errc() && ptr != first) id = parsed;
    }
    if (id < INT64_MAX) ++id;
    return JsonValue{{"chatroom", chatroom}, {"msg_id", std::to_string(id)}};
}
