#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"

#include <charconv>
#include <cstdio>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"

bool kb_isServiceMessageId(std::string_view id) {
    return kb_messageIdNumber(id).has_value();
}

std::optional<int64_t> kb_messageIdNumber(std::string_view id) {
    if (id.empty() || id.size() > kKBMsgIdMaxDigits) return std::nullopt;
    for (char c : id)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (ec != std::errc() || ptr != id.data() + id.size()) return std::nullopt;
    return value;
}

std::string kb_logSafe(std::string_view text, size_t limit) {
    std::string out;
    const size_t n = text.size() < limit ? text.size() : limit;
    out.reserve(n + 8);
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(char(c));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (text.size() > limit) out += "…";
    return out;
}

std::optional<std::string> kb_refusalOf(const KBMsgListItemModel& record) {
    if (!record.msg_id || !kb_isServiceMessageId(*record.msg_id))
        return "message id is not a service id: \"" + kb_logSafe(record.msg_id.value_or("")) + "\"";
    if (record.msg && record.msg->size() > kKBMsgContentMaxBytes)
        return "content of " + std::to_string(record.msg->size()) + " bytes exceeds " +
               std::to_string(kKBMsgContentMaxBytes);
    return std::nullopt;
}
