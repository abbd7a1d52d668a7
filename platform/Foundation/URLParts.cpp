/*
 * Cuts a URL text into views and turns port digits into a number. The splitter works left to
 * right: `rest` begins as the whole text and loses its front as scheme, authority, path, query and
 * fragment are taken in turn, so the order of the steps matters. No characters are copied, so the
 * text must outlive the result.
 */
#include "Foundation/URLParts.h"

#include "Foundation/NSURLPercentEncoding.h"

namespace platform::detail {

std::optional<int> parsePort(std::string_view digits) {
    // The length cap keeps the sum at 99999 or less, so it can't overflow. Leading zeros count:
    // "00080" gives 80, "000080" is refused.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
    return value;
}

std::optional<URLParts> splitURL(std::string_view s, URLCheck check) {
    if (s.empty()) return std::nullopt;
    const bool strict = check == URLCheck::Strict;
    if (strict) {
        for (char c : s)
            if (isNeverInURL(static_cast<unsigned char>(c))) return std::nullopt;
    }
    URLParts parts;
    std::string_view rest = s;
    // Holds only for views into `s`. That is why a used-up `rest` becomes an empty view at its own
    // end, not a default one, whose null pointer would spoil the offsets.
    const auto offsetOf = [&](std::string_view part) {
        return static_cast<size_t>(part.data() - s.data());
    };

    const size_t colon = rest.find(':');
    const size_t delim = rest.find_first_of("/?#");
    // In "/a:b" the slash comes first, so the colon belongs to the path.
    if (colon != std::string_view::npos && (delim == std::string_view::npos || colon < delim) &&
        validScheme(rest.substr(0, colon))) {
        parts.scheme = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        parts.hasAuthority = true;
        parts.authorityOffset = offsetOf(rest);
        const size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? rest.substr(rest.size()) : rest.substr(end);

        // The last '@' ends the user information: "a@b@h" leaves "h" as host.
        const size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            std::string_view info = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            if (strict && !validPart(info, ":")) return std::nullopt;
            // The first ':' splits, so "u:p:q" gives password "p:q"; "u:" gives an empty password,
            // "u" none.
            const size_t c = info.find(':');
            parts.user = info.substr(0, c);
            if (c != std::string_view::npos) parts.password = info.substr(c + 1);
        }
        std::string_view host = authority;
        // A bracketed host has colons of its own, so the port is sought after the ']': "[::1]:80"
        // gives "[::1]" and "80".
        if (authority.starts_with("[")) {
            const size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                parts.port = after.substr(1);
            }
        } else if (const size_t c = authority.find(':'); c != std::string_view::npos) {
            host = authority.substr(0, c);
            parts.port = authority.substr(c + 1);
        }
        if (strict && !validHost(host)) return std::nullopt;
        parts.host = host;
        if (strict && parts.port && !parts.port->empty() && !parsePort(*parts.port))
            return std::nullopt;
    }

    const size_t pathEnd = rest.find_first_of("?#");
    std::string_view path = rest.substr(0, pathEnd);
    rest = pathEnd == std::string_view::npos ? rest.substr(rest.size()) : rest.substr(pathEnd);
    if (strict && !validPart(path, ":@/")) return std::nullopt;
    if (parts.scheme.empty() && !parts.hasAuthority) {
        // A relative path may not hold ':' in its first segment, or it would
        // read as a scheme.
        const std::string_view first = path.substr(0, path.find('/'));
        if (first.find(':') != std::string_view::npos) return std::nullopt;
    }
    parts.path = path;
    parts.pathEnd = offsetOf(rest);

    if (rest.starts_with("?")) {
        const size_t hash = rest.find('#');
        // For "?a=1#f" `hash` is 4, so three characters are taken: "a=1".
        std::string_view query = rest.substr(1, hash == std::string_view::npos ? hash : hash - 1);
        if (strict && !validPart(query, ":@/?")) return std::nullopt;
        parts.query = query;
        rest = hash == std::string_view::npos ? rest.substr(rest.size()) : rest.substr(hash);
    }
    if (rest.starts_with("#")) {
        std::string_view fragment = rest.substr(1);
        if (strict && !validPart(fragment, ":@/?")) return std::nullopt;
        parts.fragment = fragment;
    }
    return parts;
}

}  // namespace platform::detail
