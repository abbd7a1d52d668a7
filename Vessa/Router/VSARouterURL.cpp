#include "Vessa/Router/VSARouterURL.h"

#include "Foundation/URLParts.h"

std::optional<VSARouterURL> VSARouterURL::parse(std::string_view text) {
    // Addresses are matched by their parts, not checked character by
    // character: any text with a scheme is an address.
    const auto parts = platform::detail::splitURL(text, platform::detail::URLCheck::Structure);
    if (!parts || parts->scheme.empty()) return std::nullopt;

    VSARouterURL url;
    url.absoluteString = std::string(text);
    url.scheme = std::string(parts->scheme);
    std::string_view host = parts->host;
    if (host.starts_with("[")) host = host.substr(1, host.size() - 2);
    url.host = std::string(host);
    url.path = std::string(parts->path);
    url.query = std::string(parts->query.value_or(""));
    return url;
}
