#include "Kits/WebSocket/WebSocketURL.h"

#include "Foundation/NSStringUtil.h"
#include "Foundation/NSURLPercentEncoding.h"
#include "Foundation/URLParts.h"

namespace platform::detail {

std::string WebSocketURL::loggable() const {
    std::string path = target.substr(0, target.find('?'));
    return std::string(secure ? "wss://" : "ws://") + hostHeader + path;
}

std::optional<WebSocketURL> parseWebSocketURL(std::string_view text) {
    // The socket connects where the text says: it must be a URL in full.
    const auto parts = splitURL(text, URLCheck::Strict);
    if (!parts || !parts->hasAuthority) return std::nullopt;
    WebSocketURL out;
    const std::string scheme = lowercase(parts->scheme);
    if (scheme == "wss")
        out.secure = true;
    else if (scheme != "ws")
        return std::nullopt;
    // User information has no place in a socket URL's Host header.
    if (parts->user) return std::nullopt;
    // A port, when the text names one, is 1...65535 ("host:" names none).
    std::optional<int> port;
    if (parts->port) {
        port = parsePort(*parts->port);
        if (!port || *port == 0) return std::nullopt;
    }
    const std::string_view host = parts->host;
    if (host.empty()) return std::nullopt;

    out.host = host.front() == '[' ? std::string(host.substr(1, host.size() - 2)) : decodeOr(host);
    // An escaped control character or space is no host name either.
    for (const char c : out.host)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
    out.port = port ? std::to_string(*port) : (out.secure ? "443" : "80");
    out.hostHeader = std::string(host);
    if (port) out.hostHeader += ":" + out.port;
    out.target = parts->path.empty() ? "/" : std::string(parts->path);
    if (parts->query) out.target += "?" + std::string(*parts->query);
    return out;
}

}  // namespace platform::detail
