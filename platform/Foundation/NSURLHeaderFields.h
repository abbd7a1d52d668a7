#pragma once
// HTTP header fields: a map whose keys compare without regard to ASCII case,
// so "content-type" finds "Content-Type". The first spelling set is kept.
#include <map>
#include <string>
#include <string_view>

namespace platform::detail {
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};
}  // namespace platform::detail

using NSHTTPHeaderFields =
    std::map<std::string, std::string, platform::detail::CaseInsensitiveLess>;
