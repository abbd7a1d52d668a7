/*
 * Holds the parts of a URL separately so that they can be changed in any order. Setters for
 * decoded text escape it for their part, while the percent-encoded setters check the text and
 * store it unchanged. string() joins the parts after testing the combinations that would read back
 * differently, and URL() sends that text through NSURL's strict parser. An unset part differs from
 * an empty one throughout: the empty one still writes its delimiter.
 */
#include "Foundation/NSURLComponents.h"

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSURLPercentEncoding.h"

using namespace platform::detail;

namespace {
// Escapes what `allowed` does not hold; bytes of malformed UTF-8 are escaped
// one by one so nothing raw gets into the URL.
std::string encode(std::string_view s, const NSCharacterSet& allowed) {
    if (auto e = stringByAddingPercentEncodingWithAllowedCharacters(s, allowed)) return *e;
    std::string out;
    for (char c : s) appendEscaped(out, static_cast<unsigned char>(c));
    return out;
}

std::optional<std::string> encodeOpt(const std::optional<std::string>& s,
                                     const NSCharacterSet& allowed) {
    if (!s) return std::nullopt;
    return encode(*s, allowed);
}

std::optional<std::string> decodeOpt(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return decodeOr(*s);
}

// Leaves out '&', '=', '#' and '%', so a name "a=b&c" is written "a%3Db%26c" and cannot be split
// in the wrong place.
const NSCharacterSet& queryNameSet() {
    static const NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*+,;:@/?");
    return set;
}
// Here '=' may stay, since queryItems splits each pair at its first '=' and the name before it
// holds none.
const NSCharacterSet& queryValueSet() {
    static const NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*+,;=:@/?");
    return set;
}
}  // namespace

std::optional<NSURLComponents> NSURLComponents::componentsWithString(std::string_view string) {
    auto url = NSURL::URLWithString(string);
    if (!url) return std::nullopt;
    return componentsWithURL(*url);
}

NSURLComponents NSURLComponents::componentsWithURL(const NSURL& url, bool) {
    NSURLComponents c;
    if (!url.scheme_.empty()) c.scheme_ = url.scheme_;
    if (url.hasAuthority_) {
        c.user_ = url.user_;
        c.password_ = url.password_;
        c.host_ = url.host_;
        c.port_ = url.port_;
    }
    c.path_ = url.path_;
    c.query_ = url.query_;
    c.fragment_ = url.fragment_;
    return c;
}

std::optional<std::string> NSURLComponents::string() const {
    // Any one of these parts needs the "//" in front; a host that is set but empty counts as well.
    const bool authority = host_ || user_ || password_ || port_;
    // Without a slash between them, host "h" and path "a" would run together as host "ha".
    if (authority && !path_.empty() && path_[0] != '/') return std::nullopt;
    // Written without a host, the path "//x" would read back as host "x".
    if (!authority && path_.starts_with("//")) return std::nullopt;
    std::string s;
    if (scheme_) s += *scheme_ + ":";
    if (authority) {
        s += "//";
        // A password alone still gets its group, with an empty user: ":pw@".
        if (user_ || password_) {
            s += user_.value_or("");
            if (password_) s += ":" + *password_;
            s += "@";
        }
        s += host_.value_or("");
        if (port_) s += ":" + std::to_string(*port_);
    }
    s += path_;
    if (query_) s += "?" + *query_;
    if (fragment_) s += "#" + *fragment_;
    return s;
}

std::optional<NSURL> NSURLComponents::URL() const {
    auto s = string();
    if (!s) return std::nullopt;
    // An empty result is still a URL the parts describe (no parts at all),
    // but NSURL refuses empty text; so does this.
    return NSURL::URLWithString(*s);
}

bool NSURLComponents::setScheme(std::optional<std::string> scheme) {
    // The scheme is stored in the case given; URL() lower-cases it through NSURL's parser. An
    // empty optional passes the check and removes the scheme.
    if (scheme && !validScheme(*scheme)) return false;
    scheme_ = std::move(scheme);
    return true;
}

std::optional<std::string> NSURLComponents::user() const {
    return decodeOpt(user_);
}
void NSURLComponents::setUser(const std::optional<std::string>& user) {
    user_ = encodeOpt(user, NSCharacterSet::URLUserAllowedCharacterSet());
}

std::optional<std::string> NSURLComponents::password() const {
    return decodeOpt(password_);
}
void NSURLComponents::setPassword(const std::optional<std::string>& password) {
    password_ = encodeOpt(password, NSCharacterSet::URLPasswordAllowedCharacterSet());
}

std::optional<std::string> NSURLComponents::host() const {
    if (!host_) return std::nullopt;
    if (host_->size() >= 2 && host_->front() == '[') return host_->substr(1, host_->size() - 2);
    return decodeOr(*host_);
}

void NSURLComponents::setHost(const std::optional<std::string>& host) {
    if (!host) {
        host_.reset();
        return;
    }
    // An IPv6 address goes back between brackets.
    if (host->find(':') != std::string::npos && validHost("[" + *host + "]")) {
        host_ = "[" + *host + "]";
        return;
    }
    // ':' is missing from this set, so a host "a:8" that is no IPv6 address becomes "a%3A8" and
    // its tail cannot be taken for a port.
    static const NSCharacterSet regName = NSCharacterSet::characterSetWithCharactersInString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=");
    host_ = encode(*host, regName);
}

bool NSURLComponents::setPort(std::optional<int> port) {
    if (port && (*port < 0 || *port > 65535)) return false;
    port_ = port;
    return true;
}

std::string NSURLComponents::path() const {
    // Unlike NSURL::path, this keeps a trailing slash.
    return decodeOr(path_);
}

void NSURLComponents::setPath(std::string_view path) {
    path_ = encode(path, NSCharacterSet::URLPathAllowedCharacterSet());
}

bool NSURLComponents::setPercentEncodedPath(std::string_view path) {
    // '?' and '#' are refused unescaped because either would end the path when the URL is read
    // back.
    if (!validPart(path, ":@/")) return false;
    path_ = std::string(path);
    return true;
}

std::optional<std::string> NSURLComponents::query() const {
    return decodeOpt(query_);
}

void NSURLComponents::setQuery(const std::optional<std::string>& query) {
    query_ = encodeOpt(query, NSCharacterSet::URLQueryAllowedCharacterSet());
}

bool NSURLComponents::setPercentEncodedQuery(const std::optional<std::string>& query) {
    // '/' and '?' may stand in a query as they are, but '#' would start the fragment. An empty
    // optional skips the check and removes the query.
    if (query && !validPart(*query, ":@/?")) return false;
    query_ = query;
    return true;
}

std::optional<std::string> NSURLComponents::fragment() const {
    return decodeOpt(fragment_);
}

void NSURLComponents::setFragment(const std::optional<std::string>& fragment) {
    fragment_ = encodeOpt(fragment, NSCharacterSet::URLFragmentAllowedCharacterSet());
}

std::optional<std::vector<NSURLQueryItem>> NSURLComponents::queryItems() const {
    if (!query_) return std::nullopt;
    std::vector<NSURLQueryItem> items;
    // A query that is present but empty gives an empty list, not an empty optional and not one
    // nameless item.
    if (query_->empty()) return items;
    std::string_view rest = *query_;
    // The text is split before it is decoded, so an escaped "%26" or "%3D" stays inside its name
    // or value. "a=1&b&c=" gives a with "1", b without a value and c with an empty value.
    while (true) {
        const size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        NSURLQueryItem item;
        item.name = decodeOr(pair.substr(0, eq));
        if (eq != std::string_view::npos) item.value = decodeOr(pair.substr(eq + 1));
        items.push_back(std::move(item));
        // The test comes after the push, so the last pair is kept; a trailing '&' adds an item
        // with an empty name.
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

void NSURLComponents::setQueryItems(const std::optional<std::vector<NSURLQueryItem>>& items) {
    if (!items) {
        query_.reset();
        return;
    }
    // An empty list leaves an empty query, which string() writes as a bare '?'.
    std::string q;
    for (size_t i = 0; i < items->size(); ++i) {
        const auto& item = (*items)[i];
        if (i) q += '&';
        q += encode(item.name, queryNameSet());
        // The '=' is written just for items with a value, which keeps "b" and "b=" distinct when
        // read back.
        if (item.value) q += "=" + encode(*item.value, queryValueSet());
    }
    query_ = std::move(q);
}
