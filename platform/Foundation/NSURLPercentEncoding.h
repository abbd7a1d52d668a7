#pragma once
// Percent coding of UTF-8 strings.
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/UTF8.h"

class NSCharacterSet;

// Every code point outside `allowed` becomes "%XX" per UTF-8 byte
// (upper-case hex). Empty when `s` is not valid UTF-8.
std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(
    std::string_view s, const NSCharacterSet& allowed);

// Decodes every "%XX". Empty when an escape is malformed or the decoded
// bytes are not valid UTF-8.
[[nodiscard]] std::optional<std::string> stringByRemovingPercentEncoding(std::string_view s);

namespace platform::detail {
// Controls, space, non-ASCII and the characters RFC 3986 never allows
// unescaped anywhere in a URL ("<>\"\\^`{|}").
bool isNeverInURL(char32_t c);
int hexValue(char c);
// Appends "%XX" (upper-case hex) for `byte`.
void appendEscaped(std::string& out, unsigned char byte);

// The one percent coder; the platform calls above and the base library's
// and HTTP kit's escaping rules are made of these.
//
// Every byte for which keep(byte) is false becomes "%XX".
template <class Keep>
std::string percentEncodeBytes(std::string_view s, Keep keep) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        if (keep(static_cast<unsigned char>(c)))
            out.push_back(c);
        else
            appendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}
// Every code point for which keep(code point) is false becomes "%XX" per
// UTF-8 byte. A byte that is not part of valid UTF-8 makes the result empty,
// or with `escapeMalformed` is escaped on its own.
template <class Keep>
std::optional<std::string> percentEncodeCodePoints(std::string_view s, Keep keep,
                                                   bool escapeMalformed) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        char32_t cp;
        if (!nextCodePoint(s, i, cp)) {
            if (!escapeMalformed) return std::nullopt;
            appendEscaped(out, static_cast<unsigned char>(s[i++]));
            continue;
        }
        if (keep(cp)) {
            out.append(s.substr(start, i - start));
        } else {
            for (size_t k = start; k < i; ++k) appendEscaped(out, static_cast<unsigned char>(s[k]));
        }
    }
    return out;
}
// Every "%XX" decoded to its byte, with no UTF-8 check; empty for a
// malformed escape ("%" not followed by two hex digits, "%" at the end).
std::optional<std::string> percentDecodeBytes(std::string_view s);

// URL grammar checks shared by NSURL and NSURLComponents. validPart: every
// character is unreserved, a sub-delimiter, one of `extra`, or part of a
// well-formed "%XX" escape.
bool validPart(std::string_view s, std::string_view extra);
bool validScheme(std::string_view s);
// A registered name or an IP literal in brackets.
bool validHost(std::string_view host);
// Decoded text, or `escaped` itself when it does not decode to UTF-8.
std::string decodeOr(std::string_view escaped);
}  // namespace platform::detail
