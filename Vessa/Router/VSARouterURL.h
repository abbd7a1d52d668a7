#pragma once
// The parts of an address the router reads: scheme, host and path.
#include <optional>
#include <string>
#include <string_view>

struct VSARouterURL {
    std::string scheme;  // as written, without ":"
    std::string host;    // the authority without user information and port
    std::string path;    // from the first "/" after the authority, without query or fragment
    std::string query;
    std::string absoluteString;

    // Nothing when `text` has no valid scheme ("letter *(letter / digit /
    // "+" / "-" / ".") ":").
    [[nodiscard]] static std::optional<VSARouterURL> parse(std::string_view text);
};
