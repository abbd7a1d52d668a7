#pragma once
// What the engine accepts from the service before a message reaches the
// store or a log line: message ids are the decimal digits the service
// issues, and a message's content has a ceiling far above any real one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class KBMsgListItemModel;

// The longest id the service issues (a 64-bit number has 20 digits).
inline constexpr size_t kKBMsgIdMaxDigits = 20;
// The most content text a stored message may carry. Real messages stay
// far below it (the service's own text limit is a few thousand characters;
// media travel as file keys), so only a broken or hostile sender hits it.
inline constexpr size_t kKBMsgContentMaxBytes = 64 * 1024;

// True for decimal digits only (at most 20 of them) whose number fits a
// signed 64-bit integer, as the service's ids do.
bool kb_isServiceMessageId(std::string_view id);
// The id as a number, when it is one the service issues and fits 64 bits.
std::optional<int64_t> kb_messageIdNumber(std::string_view id);
// Server stamps ("t") are decimal text of the same shape.
inline std::optional<int64_t> kb_decimalNumber(std::string_view text) {
    return kb_messageIdNumber(text);
}
// Text that is safe to put in a log line: printable ASCII kept, every
// other byte written as \xNN, cut after `limit` input bytes with "…".
std::string kb_logSafe(std::string_view text, size_t limit = 32);

// Why a message from the service must not be stored, or nullopt when it
// may: an id that is not the service's digits, or content over the cap.
std::optional<std::string> kb_refusalOf(const KBMsgListItemModel& record);
