/*
 * Builds requests and checks what enters their method and header fields. The mutable factories
 * build a plain request first and wrap it, so both kinds start from the same defaults. Header
 * values set here pass through setValue, which checks name and value before it touches the map;
 * the method shares the name check.
 */
#include "Foundation/NSURLRequest.h"

namespace {
// RFC 9110 token characters.
bool isTokenChar(unsigned char c) {
    // Explicit ranges keep the answer independent of the locale, unlike isalnum; bytes from 0x80
    // up fall through to false.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

bool validFieldName(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!isTokenChar(c)) return false;
    return true;
}

// An empty value passes: a field may be present with no content.
bool validFieldValue(std::string_view value) {
    for (char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}
}  // namespace

NSURLRequest NSURLRequest::requestWithURL(const NSURL& url) {
    NSURLRequest r;
    r.url_ = url;
    return r;
}

NSURLRequest NSURLRequest::requestWithURL(const NSURL& url, NSURLRequestCachePolicy cachePolicy,
                                          double timeoutInterval) {
    NSURLRequest r = requestWithURL(url);
    r.cachePolicy_ = cachePolicy;
    r.timeout_ = timeoutInterval;
    return r;
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(std::string_view field) const {
    auto it = headers_.find(field);
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

NSMutableURLRequest NSMutableURLRequest::requestWithURL(const NSURL& url) {
    return NSMutableURLRequest(NSURLRequest::requestWithURL(url));
}

NSMutableURLRequest NSMutableURLRequest::requestWithURL(const NSURL& url,
                                                        NSURLRequestCachePolicy cachePolicy,
                                                        double timeoutInterval) {
    return NSMutableURLRequest(NSURLRequest::requestWithURL(url, cachePolicy, timeoutInterval));
}

void NSMutableURLRequest::setHTTPMethod(std::string_view method) {
    // A refused method leaves the previous one, "GET" at first, in place.
    if (method.empty() || !validFieldName(method)) return;
    method_ = std::string(method);
}

bool NSMutableURLRequest::setValue(const std::optional<std::string>& value,
                                   std::string_view field) {
    if (!validFieldName(field)) return false;
    if (!value) {
        // Removing a field that is not set still counts as success.
        auto it = headers_.find(field);
        if (it != headers_.end()) headers_.erase(it);
        return true;
    }
    if (!validFieldValue(*value)) return false;
    // Assigning through the iterator keeps the stored key: after "Content-Type", setting
    // "content-type" changes the value but not the spelling.
    auto it = headers_.find(field);
    if (it != headers_.end())
        it->second = *value;
    else
        headers_.emplace(std::string(field), *value);
    return true;
}

void NSMutableURLRequest::setAllHTTPHeaderFields(const NSHTTPHeaderFields& fields) {
    headers_.clear();
    // Each value arrives as a present optional, so an empty string is stored, not taken as a
    // removal.
    for (const auto& [name, value] : fields) setValue(value, name);
}
