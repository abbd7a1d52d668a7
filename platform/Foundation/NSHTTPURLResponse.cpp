/*
 * Turns the status and headers of an HTTP reply into ready answers about its body. The parsing is
 * done once, in the constructor, which reads Content-Length and Content-Type from the stored
 * headers; the accessors then hand back the results. A malformed length is not an error but
 * becomes -1, and a reply without a Content-Type leaves type and charset empty. The status texts
 * come from a static lookup that needs no object.
 */
#include "Foundation/NSHTTPURLResponse.h"

#include <charconv>

#include "Foundation/NSStringUtil.h"

namespace {
// Optional white space of HTTP: spaces and tabs only.
std::string_view trim(std::string_view s) {
    return trimASCII(s, " \t");
}

// The whole trimmed text must be one non-negative decimal number. from_chars takes no plus sign
// and stops at the first character it cannot use, so the end check turns "12abc" into -1 rather
// than 12. Empty and overflowing text is reported through ec and also gives -1.
int64_t parseLength(std::string_view s) {
    s = trim(s);
    int64_t n = -1;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n < 0 || s.empty()) return -1;
    return n;
}
}  // namespace

NSHTTPURLResponse::NSHTTPURLResponse(NSURL url, int statusCode, std::string HTTPVersion,
                                     NSHTTPHeaderFields headerFields)
    : url_(std::move(url)),
      status_(statusCode),
      version_(std::move(HTTPVersion)),
      headers_(std::move(headerFields)) {
    // Looks in headers_, not headerFields, which has already been moved from.
    if (auto it = headers_.find("Content-Length"); it != headers_.end())
        expectedLength_ = parseLength(it->second);
    auto it = headers_.find("Content-Type");
    if (it == headers_.end()) return;
    std::string_view type = it->second;
    size_t semi = type.find(';');
    mimeType_ = lowercase(trim(type.substr(0, semi)));
    while (semi != std::string_view::npos) {
        std::string_view rest = type.substr(semi + 1);
        size_t next = rest.find(';');
        std::string_view param = trim(rest.substr(0, next));
        // Must advance before the `continue`s below, or a parameter that is skipped would be read
        // forever. `next` counts from the start of `rest`, so it is shifted back to an index into
        // `type`: for "a/b; x=1; charset=utf-8", semi is 3 and next is 4, giving 3 + 1 + 4 = 8,
        // the second semicolon.
        semi = next == std::string_view::npos ? next : semi + 1 + next;
        size_t eq = param.find('=');
        if (eq == std::string_view::npos) continue;
        if (lowercase(trim(param.substr(0, eq))) != "charset") continue;
        std::string_view value = trim(param.substr(eq + 1));
        // The size test keeps a lone quote, which is both front and back, from being taken for a
        // quoted pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        encoding_ = lowercase(value);
        // The first charset wins; later ones are not looked at.
        break;
    }
}

std::optional<std::string> NSHTTPURLResponse::valueForHTTPHeaderField(
    std::string_view field) const {
    auto it = headers_.find(field);
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

std::string NSHTTPURLResponse::localizedStringForStatusCode(int statusCode) {
    switch (statusCode) {
        case 100:
            return "continue";
        case 101:
            return "switching protocols";
        case 200:
            return "no error";
        case 201:
            return "created";
        case 202:
            return "accepted";
        case 203:
            return "non-authoritative information";
        case 204:
            return "no content";
        case 205:
            return "reset content";
        case 206:
            return "partial content";
        case 300:
            return "multiple choices";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 303:
            return "see other";
        case 304:
            return "not modified";
        case 307:
            return "temporary redirect";
        case 308:
            return "permanent redirect";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 402:
            return "payment required";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 406:
            return "unacceptable";
        case 407:
            return "proxy authentication required";
        case 408:
            return "request timed out";
        case 409:
            return "conflict";
        case 410:
            return "no longer exists";
        case 411:
            return "length required";
        case 412:
            return "precondition failed";
        case 413:
            return "request too large";
        case 414:
            return "requested URL too long";
        case 415:
            return "unsupported media type";
        case 416:
            return "requested range not satisfiable";
        case 417:
            return "expectation failed";
        case 429:
            return "too many requests";
        case 500:
            return "internal server error";
        case 501:
            return "unimplemented";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        case 504:
            return "gateway timed out";
        case 505:
            return "unsupported version";
        default:
            break;
    }
    // Codes without a text of their own get one for their class: 299 is "success", 418 "client
    // error". Whatever is left, including codes below 100 or above 599, ends as "server error".
    if (statusCode >= 100 && statusCode < 200) return "informational";
    if (statusCode >= 200 && statusCode < 300) return "success";
    if (statusCode >= 300 && statusCode < 400) return "redirected";
    if (statusCode >= 400 && statusCode < 500) return "client error";
    return "server error";
}
