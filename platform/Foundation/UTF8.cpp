#include "Foundation/UTF8.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace platform::detail {

bool nextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
    if (i >= s.size()) return false;
    // ICU indexes with int32_t: read from a window that fits.
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + i);
    const int32_t n = static_cast<int32_t>(std::min<size_t>(s.size() - i, 4));
    int32_t k = 0;
    UChar32 c;
    U8_NEXT(p, k, n, c);
    if (c < 0) return false;
    cp = static_cast<char32_t>(c);
    i += static_cast<size_t>(k);
    return true;
}

bool isValidUTF8(std::string_view s) {
    size_t i = 0;
    char32_t cp;
    while (i < s.size()) {
        // ASCII runs are the common case: skip them without decoding.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (!nextCodePoint(s, i, cp)) return false;
    }
    return true;
}

void appendUTF8(std::string& out, char32_t cp) {
    uint8_t buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(cp));
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace platform::detail
