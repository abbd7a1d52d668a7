/*
 * Percent coding in both directions for UTF-8 strings, with the byte helpers beneath it. Decoding
 * runs in two steps: escapes become raw bytes first, and only the finished byte string is checked
 * as UTF-8, since one character may span several escapes.
 */
#include "Foundation/NSURLPercentEncoding.h"

#include "Foundation/NSCharacterSet.h"

namespace platform::detail {

bool isNeverInURL(char32_t c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

std::optional<std::string> percentDecodeBytes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Counts the '%' and its two digits, so "%4" at the end fails and the reads below stay in
        // bounds.
        if (s.size() - i < 3) return std::nullopt;
        const int hi = hexValue(s[i + 1]);
        const int lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%C3" gives 12 and 3, so (12 << 4) | 3 = 0xC3.
        out += static_cast<char>((hi << 4) | lo);
        i += 2;
    }
    return out;
}

}  // namespace platform::detail

using namespace platform::detail;

std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(
    std::string_view s, const NSCharacterSet& allowed) {
    // The false makes malformed UTF-8 fail the whole call instead of being escaped byte by byte.
    return percentEncodeCodePoints(
        s, [&](char32_t cp) { return allowed.characterIsMember(cp); }, false);
}

std::optional<std::string> stringByRemovingPercentEncoding(std::string_view s) {
    auto out = percentDecodeBytes(s);
    if (!out || !isValidUTF8(*out)) return std::nullopt;
    return out;
}
