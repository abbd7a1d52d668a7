#pragma once
// The parts of a ws: or wss: URL a connection needs.
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

struct WebSocketURL {
    bool secure = false;
    std::string host;        // without IPv6 brackets
    std::string port;        // always set ("80"/"443" by default)
    std::string hostHeader;  // host[:port] as the Host header wants it
    std::string target;      // path and query, "/" at least
    // scheme://host:port/path, without the query: safe to log (the query
    // may carry a session token).
    std::string loggable() const;
};

// Empty unless the scheme is ws or wss (any case) and there is a host and,
// when given, a port from 1 to 65535.
[[nodiscard]] std::optional<WebSocketURL> parseWebSocketURL(std::string_view url);

}  // namespace platform::detail
