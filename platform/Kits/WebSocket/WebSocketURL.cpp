#include "Kits/WebSocket/WebSocketURL.h"

#include <algorithm>
#include <cctype>

#include "Foundation/NSStringUtil.h"

namespace platform::detail {
namespace {

bool validPort(std::string_view p) {
    if (p.empty() || p.size() > 5) return false;
    if (!std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const int n = std::stoi(std::string(p));
    return n >= 1 && n <= 65535;
}

}  // namespace

std::string WebSocketURL::loggable() const {
    std::string path = target.substr(0, target.find('?'));
    return std::string(secure ? "wss://" : "ws://") + hostHeader + path;
}

std::optional<WebSocketURL> parseWebSocketURL(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string scheme = lowercase(url.substr(0, colon));
    WebSocketURL out;
    if (scheme == "wss")
        out.secure = true;
    else if (scheme != "ws")
        return std::nullopt;

    std::string_view rest = url.substr(colon + 3);
    const auto pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
    std::string_view tail = pathStart == std::string_view::npos ? "" : rest.substr(pathStart);
    tail = tail.substr(0, tail.find('#'));
    // User information has no place in a socket URL's Host header.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (!validPort(port)) return std::nullopt;
        }
    } else {
        const auto c = authority.rfind(':');
        host = authority.substr(0, c);
        if (c != std::string_view::npos) {
            port = authority.substr(c + 1);
            if (!validPort(port)) return std::nullopt;
        }
    }
    if (host.empty()) return std::nullopt;
    if (std::any_of(host.begin(), host.end(),
                    [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return std::nullopt;

    out.host = std::string(host);
    out.port = port.empty() ? (out.secure ? "443" : "80") : std::string(port);
    const bool bracketed = out.host.find(':') != std::string::npos;
    out.hostHeader = bracketed ? "[" + out.host + "]" : out.host;
    if (!port.empty()) out.hostHeader += ":" + out.port;
    out.target =
        tail.empty() ? "/" : (tail.front() == '?' ? "/" + std::string(tail) : std::string(tail));
    if (std::any_of(out.target.begin(), out.target.end(),
                    [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return std::nullopt;
    return out;
}

}  // namespace platform::detail
