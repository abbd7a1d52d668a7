#include "Vessa/Router/VSARouterURL.h"

#include <cctype>

namespace {
bool isSchemeChar(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return true;
    return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}
}  // namespace

std::optional<VSARouterURL> VSARouterURL::parse(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(text[i], i == 0)) return std::nullopt;

    VSARouterURL url;
    url.absoluteString = std::string(text);
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // Fragment and query end the part that holds authority and path.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        if (!authority.empty() && authority.front() == '[') {
            const size_t close = authority.find(']');
            authority = close == std::string_view::npos ? authority.substr(1)
                                                        : authority.substr(1, close - 1);
        } else if (size_t port = authority.find(':'); port != std::string_view::npos) {
            authority = authority.substr(0, port);
        }
        url.host = std::string(authority);
    }
    url.path = std::string(rest);
    return url;
}
