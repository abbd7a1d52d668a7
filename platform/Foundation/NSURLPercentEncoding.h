#pragma once
// Percent coding of UTF-8 strings.
#include <optional>
#include <string>
#include <string_view>

class NSCharacterSet;

// Every code point outside `allowed` becomes "%XX" per UTF-8 byte
// (upper-case hex). Empty when `s` is not valid UTF-8.
std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(
    std::string_view s, const NSCharacterSet& allowed);

// Decodes every "%XX". Empty when an escape is malformed or the decoded
// bytes are not valid UTF-8.
[[nodiscard]] std::optional<std::string> stringByRemovingPercentEncoding(std::string_view s);

namespace platform::detail {
// Reads one UTF-8 code point of `s` at `i` and moves `i` past it. False for
// malformed, overlong or surrogate sequences (and `i` is left alone).
bool nextCodePoint(std::string_view s, size_t& i, char32_t& cp);
bool isValidUTF8(std::string_view s);
int hexValue(char c);
// Appends "%XX" (upper-case hex) for `byte`.
void appendEscaped(std::string& out, unsigned char byte);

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
