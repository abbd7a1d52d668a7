#pragma once
// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// The one reader and writer of UTF-8 sequences the client uses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// Reads one code point of `s` at `i` and moves `i` past it. False for a
// malformed, overlong or surrogate sequence, or at the end (and `i` is left
// alone).
bool nextCodePoint(std::string_view s, size_t& i, char32_t& cp);
bool isValidUTF8(std::string_view s);
inline bool isValidUTF8(const uint8_t* bytes, size_t length) {
    return isValidUTF8(std::string_view(reinterpret_cast<const char*>(bytes), length));
}
// Appends the UTF-8 form of `cp` (a code point up to U+10FFFF).
void appendUTF8(std::string& out, char32_t cp);

}  // namespace platform::detail
