/*
 * Builds the JSON bodies that carry one piece of content to one chat or to many. KBSendContent or
 * KBShareContent gives the content or refuses it, KBSendStamp gives the number that makes the uuid
 * unique, and the two body builders add addressing and uuid to a copy of the content. The last
 * stamp is the only shared state, and it is atomic.
 */
#include "PhoneClient/Modules/Chat/M/Send/KBMassSendEnvelope.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "Foundation/NSDate.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"

namespace {
std::atomic<int64_t> massSendLastStamp{0};
constexpr size_t kMassShareTextMax = 64u << 10;
}  // namespace

int64_t KBSendStamp::nextAfter(int64_t nowMs) {
    int64_t last = massSendLastStamp.load();
    int64_t next = 0;
    do {
        // With 1000 handed out last, a clock reading of 1000 or 990 gives 1001, and 1500 gives
        // 1500. If another thread takes a stamp in between, the exchange fails, reloads `last`,
        // and the choice is made again.
        next = nowMs > last ? nowMs : last + 1;
    } while (!massSendLastStamp.compare_exchange_weak(last, next));
    return next;
}

int64_t KBSendStamp::next() {
    const double ms = std::round(NSDate::date().timeIntervalSince1970() * 1000.0);
    return nextAfter(static_cast<int64_t>(ms));
}

std::string KBSendStamp::text(int64_t stamp) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(stamp));
    return buf;
}

std::optional<JsonValue> KBSendContent(KBChatBaseMessage& message) {
    std::optional<JsonValue> content;
    if (message.type == KBChatMessageTypeNameCard) {
        content = message.nameCardDic;
    } else {
        content = message.jsonStr();
    }
    if (!content || !content->is_object() || content->empty()) return std::nullopt;
    return content;
}

std::optional<JsonValue> KBShareContent(const JsonValue& share) {
    if (!share.is_object()) return std::nullopt;
    // The replace handler swaps invalid UTF-8 for a replacement character, where the default
    // handler would throw. The size limit applies to this serialized text, in bytes.
    std::string text = share.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    if (text.size() > kMassShareTextMax) return std::nullopt;
    return JsonValue{{"msg", std::move(text)}, {"msg_type", "share"}};
}

KBSendBody KBSingleSendBody(const JsonValue& content, const std::string& room, int64_t stamp) {
    KBSendBody out;
    out.uuid = "ios" + room + KBSendStamp::text(stamp);
    JsonValue d = content.is_object() ? content : JsonValue::object();
    // Written after the content is copied, so a "chatroom" or "uuid" the content already has is
    // overwritten.
    d["chatroom"] = room;
    d["uuid"] = out.uuid;
    out.body = JsonValue{{"d", std::move(d)}};
    return out;
}

KBSendBody KBMassSendEnvelope(const JsonValue& content, const KBMassSendTarget& target,
                              int64_t stamp) {
    KBSendBody out;
    JsonValue d = content.is_object() ? content : JsonValue::object();
    JsonValue ids = JsonValue::array();
    for (const std::string& id : target.ids) ids.push_back(id);
    const char* op = "";
    switch (target.kind) {
        case KBMassSendKind::ByList:
            op = "msgSendByList";
            out.uuid = "ios" + KBSendStamp::text(stamp);
            d["chatrooms"] = std::move(ids);
            d["uuid"] = out.uuid;
            break;
        // Addressed by category alone: `target.ids` is not used here.
        case KBMassSendKind::All:
            op = "msgSendAll";
            out.uuid = "skipios" + KBSendStamp::text(stamp);
            d["uuid"] = out.uuid;
            d["type"] = target.recipientKind == 1 ? "friend" : "group";
            break;
        case KBMassSendKind::ByTagIDs:
            op = "msgSendByTagIDs";
            out.uuid = "skipios" + KBSendStamp::text(stamp);
            d["tag_ids"] = std::move(ids);
            d["uuid"] = out.uuid;
            break;
    }
    out.body = JsonValue{{"d", std::move(d)}, {"p", op}, {"r", out.uuid}};
    return out;
}
