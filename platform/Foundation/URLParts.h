#pragma once
// The one URL splitter: RFC 3986 section 3 cuts a text into scheme,
// authority (user information, host, port), path, query and fragment. NSURL
// is built on it; the WebSocket, router and base-library URL helpers read
// their parts from it instead of cutting at "://" themselves.
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::detail {

// Views into the text given to splitURL, every part as written.
struct URLParts {
    std::string_view scheme;  // empty for a relative reference
    bool hasAuthority = false;
    size_t authorityOffset = 0;  // where the authority starts in the text
    std::optional<std::string_view> user;
    std::optional<std::string_view> password;
    std::string_view host;                 // IPv6 brackets kept
    std::optional<std::string_view> port;  // "" for "host:"
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
    size_t pathEnd = 0;  // where the query or fragment starts (or the end)
};

enum class URLCheck {
    // Every part holds only what its grammar allows (no spaces, controls,
    // raw non-ASCII), escapes are well-formed, the host is a valid name or
    // IP literal and the port 0...65535: what NSURL accepts.
    Strict,
    // Only the structure is checked (a scheme is valid or absent, a
    // bracketed host is closed and followed by nothing or a port, a
    // relative path has no ':' in its first segment); the caller checks
    // characters its own way.
    Structure,
};

// Empty for an empty text or one that fails `check`.
std::optional<URLParts> splitURL(std::string_view text, URLCheck check);

// Port digits to a number; empty for anything but 0...65535 in at most five
// digits.
std::optional<int> parsePort(std::string_view digits);

}  // namespace platform::detail
