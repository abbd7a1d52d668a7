#pragma once
// The base library's string operations: joining a host with a request
// path, percent and Base64 coding, trimming and small joins. Every
// operation returns a new value and leaves its arguments unchanged; an
// empty optional is "nothing". Lengths and characters count UTF-16 units.
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"

// The host (scheme "://" name) joined with a request path with exactly one
// "/" between them when both bring none or one. A host without "://" is a
// programming error: reported through NSAssert ("host不合法") and still
// joined. A missing or empty path leaves the host unchanged.
std::string vsa_joindAction(std::string_view host, std::optional<std::string_view> path);

// Percent-escapes (UTF-8, upper-case hex) everything that is not legal in a
// URL and also each of "!*'();:@&=+$,/?%#[]".
std::string vsa_URLEncoded(std::string_view s);
// The same, also escaping "_" and ".".
std::string vsa_cfURLEncoded(std::string_view s);
// Escapes only what is not legal in a URL anywhere (space, quotes, angle
// brackets, braces, "|", "\", "^", "`", controls and non-ASCII); the URL's
// own syntax characters and "%" stay as they are.
std::string vsa_urlEncoded(std::string_view s);

// "+" read as a space, then percent escapes decoded as UTF-8. Nothing when
// an escape is malformed or the bytes are not UTF-8.
std::optional<std::string> vsa_URLDecoded(std::string_view s);
// Percent escapes decoded; nothing when an escape is malformed or the
// decoded bytes are not UTF-8.
std::optional<std::string> vsa_urlDecoded(std::string_view s);
std::optional<std::string> vsa_cfURLDecoded(std::string_view s);

// Leading and trailing spaces, tabs and line breaks removed.
std::string vsa_trimed(std::string_view s);
// Leading and trailing characters that occur in `characters` removed.
std::string vsa_trimed(std::string_view s, std::string_view characters);
std::string vsa_replaced(std::string_view s, std::string_view target, std::string_view replacement);

// Standard Base64 of the UTF-8 bytes, one line; nothing for "".
std::optional<std::string> vsa_base64Encoded(std::string_view s);
// Characters outside the Base64 alphabet are skipped. Nothing for "";
// nothing with the warning "base64 decode failed" when no bytes result;
// nothing (no log) when the bytes are not UTF-8.
std::optional<std::string> vsa_base64Decoded(std::string_view s);
NSData vsa_utf8Encoded(std::string_view s);

std::string vsa_joinString(std::string_view s, std::string_view other);
// `component` appended as a file-path component (one "/" between).
std::string vsa_joinPath(std::string_view s, std::string_view component);
// "." and the extension appended.
std::string vsa_joinExtension(std::string_view s, std::string_view extension);

namespace vsa::detail {
// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUTF8(std::string_view bytes);
// Percent-decodes into raw bytes; nothing for a malformed escape.
[[nodiscard]] std::optional<std::string> percentDecodeBytes(std::string_view s);
// Percent-escapes every byte for which keep(byte) is false.
template <class Keep>
std::string percentEncode(std::string_view s, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (keep(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}
// ASCII characters that may appear unescaped somewhere in a URL
// (unreserved, reserved and "%").
bool isLegalURLByte(unsigned char c);
}  // namespace vsa::detail
