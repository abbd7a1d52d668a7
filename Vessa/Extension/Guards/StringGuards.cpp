/*
 * Works on UTF-8 text through UTF-16 indexes and ranges, comparing them with utf16Length before
 * text is cut or changed. The detail functions are the non-template half of the header's
 * appendString and insertString: the templates convert the argument, these check, log and insert.
 */
#include "Vessa/Extension/Guards/StringGuards.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vsa::guarded {

std::optional<std::string> initWithCString(const char* cstring) {
    if (!cstring) {
        VSA_GUARD_LOG("Invalid args initWithCString nil cstring");
        return std::nullopt;
    }
    return std::string(cstring);
}

std::optional<std::string> substringFromIndex(std::string_view string, uint64_t index) {
    if (index > utf16Length(string)) return std::nullopt;
    return utf16SubstringFromIndex(string, index);
}

std::string substringToIndex(std::string_view string, uint64_t index) {
    if (index > utf16Length(string)) return std::string(string);
    return utf16SubstringToIndex(string, index);
}

std::optional<std::string> substringWithRange(std::string_view string, NSRange range) {
    const uint64_t length = utf16Length(string);
    if (detail::endsBeyond(range, length)) {
        // With length 5, {3, 4} is cut to {3, 2}, while {5, 1} has nothing to keep. Testing the
        // location first also keeps the subtraction below from wrapping around.
        if (range.location >= length) return std::nullopt;
        range.length = length - range.location;
    }
    return utf16Substring(string, range.location, range.length);
}

namespace detail {

bool appendChecked(bool absent, const std::string& description) {
    if (!absent) return true;
    VSA_GUARD_LOG("Invalid args appendString:[" + description + "]");
    return false;
}

bool insertChecked(std::string_view string, bool absent, const std::string& description,
                   uint64_t index) {
    if (!absent && index <= utf16Length(string)) return true;
    VSA_GUARD_LOG("Invalid args insertString:[" + description + "] atIndex:[" +
                  std::to_string(index) + "]");
    return false;
}

void insertAt(std::string& string, std::string_view other, uint64_t index) {
    // std::string counts bytes, so the index is converted first.
    string.insert(utf8OffsetFromUTF16(string, index), other);
}

}  // namespace detail

bool appendFormat(std::string& string, const char* format, ...) {
    if (!format) return false;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass has no buffer and only measures. It uses up its va_list, so it runs on a copy
    // and leaves args for the second pass.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        // The extra byte holds the terminator vsnprintf writes; assign then takes the text without
        // it.
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);
    if (size < 0) return false;
    return appendString(string, text);
}

bool deleteCharactersInRange(std::string& string, NSRange range) {
    const uint64_t length = utf16Length(string);
    if (detail::endsBeyond(range, length)) {
        VSA_GUARD_LOG("Invalid args deleteCharactersInRange:[" + detail::describeRange(range) +
                      "]");
        return false;
    }
    // Both offsets are taken before the erase shifts the text. In "aéb", range {1, 1} becomes
    // bytes 1 to 3, so two bytes go.
    const uint64_t from = utf8OffsetFromUTF16(string, range.location);
    const uint64_t to = utf8OffsetFromUTF16(string, range.location + range.length);
    string.erase(from, to - from);
    return true;
}

}  // namespace vsa::guarded
