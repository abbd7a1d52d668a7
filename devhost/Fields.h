// Reading fields of outside JSON without trusting their types, and the id
// formats the host keeps to.
#pragma once

#include "devhost/Bodies.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devhost {

// A string field, or a number's decimal text; anything else is the fallback.
inline std::string textField(const Json& obj, const char* key, const std::string& fallback = "") {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return fallback;
}

// An integer field (a number, or decimal text), else the fallback.
inline int64_t intField(const Json& obj, const char* key, int64_t fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_number_integer()) return it->get<int64_t>();
    return fallback;
}

inline bool allDigitsOf(std::string_view s, size_t n) {
    return s.size() == n &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline bool isUserId(std::string_view s) {
    return allDigitsOf(s, 8);
}
inline bool isGroupId(std::string_view s) {
    return allDigitsOf(s, 10);
}

// Decimal text without sign, spaces or overflow.
[[nodiscard]] inline std::optional<int64_t> parseId(std::string_view s) {
    int64_t v = 0;
    if (s.empty() || s.size() > 18 || s[0] == '-' || s[0] == '+') return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// How many UTF-16 code units the UTF-8 text takes.
inline size_t utf16Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        n += c >= 0xF0 ? 2 : 1;            // four-byte sequences need a surrogate pair
    }
    return n;
}

}  // namespace devhost
