/*
 * Checks URL text, keeps its parts in escaped form and derives new URLs from them. parse splits
 * the text in strict mode and fills the fields; the accessors for user, password, host and path
 * decode them on the way out. Operations that yield a changed URL edit the parts of a copy and
 * then call recompose, since the absolute string and equality rest on string_ and not on the
 * parts. The helpers in platform::detail are shared with NSURLComponents.
 */
#include "Foundation/NSURL.h"

#include <arpa/inet.h>
#include <unistd.h>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/NSURLPercentEncoding.h"
#include "Foundation/URLParts.h"

using platform::detail::hexValue;

namespace platform::detail {

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// True when every character of `s` is unreserved, a sub-delimiter, one of
// `extra`, or part of a well-formed "%XX" escape.
bool validPart(std::string_view s, std::string_view extra) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // The length test comes first, so an escape cut short at the end, such as "%4", fails
            // before the digits after it are read.
            if (s.size() - i < 3 || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view s) {
    if (s.empty()) return false;
    // The first character must be a letter, so "1a" fails although the loop below would accept it.
    const char f = s[0];
    if (!((f >= 'a' && f <= 'z') || (f >= 'A' && f <= 'Z'))) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.'))
            return false;
    return true;
}

// A host that starts with '[' must be an IPv6 address or an IPvFuture literal; anything else is
// checked as a registered name, where an empty host passes and a ':' does not.
bool validHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        // At least three characters means something stands between the brackets, so inner[0] below
        // exists.
        if (host.size() < 3 || host.back() != ']') return false;
        std::string inner(host.substr(1, host.size() - 2));
        if (inner[0] == 'v' || inner[0] == 'V') {  // IPvFuture: "v" 1*HEX "." 1*( ... )
            const size_t dot = inner.find('.');
            // A dot index below 2 leaves no hex digit after the 'v', and a dot in last place
            // leaves no address: "v.x" and "v1." both fail.
            if (dot == std::string::npos || dot < 2 || dot + 1 == inner.size()) return false;
            for (size_t i = 1; i < dot; ++i)
                if (hexValue(inner[i]) < 0) return false;
            std::string_view rest = std::string_view(inner).substr(dot + 1);
            // validPart would let "%XX" escapes through, so '%' is ruled out first.
            return rest.find('%') == std::string_view::npos && validPart(rest, ":");
        }
        unsigned char buf[16];
        return inet_pton(AF_INET6, inner.c_str(), buf) == 1;
    }
    return validPart(host, "");
}

// Text that cannot be decoded comes back still escaped rather than as an error.
std::string decodeOr(std::string_view escaped) {
    auto decoded = stringByRemovingPercentEncoding(escaped);
    return decoded ? *decoded : std::string(escaped);
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view in) {
    // Each turn either drops a dot segment from the front of `in` or moves one segment to `out`.
    // "/a/b/../c" moves "/a" and "/b", then "/../" takes "/b" off again, and "/c" follows, giving
    // "/a/c".
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            // Two of the three characters go; the remaining '/' begins the next segment.
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // Drops the last segment of the output together with its slash. With nothing left to
            // drop the output stays empty, so "/../a" gives "/a".
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // A leading '/' belongs to the segment being moved, so the search starts after it.
            // That way at least one character moves each turn, even for "//a", and the loop ends.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            const size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

}  // namespace platform::detail

using namespace platform::detail;

std::optional<NSURL> NSURL::parse(std::string_view s) {
    const auto parts = splitURL(s, URLCheck::Strict);
    if (!parts) return std::nullopt;
    NSURL url;
    url.string_ = std::string(s);
    url.scheme_ = lowercase(parts->scheme);
    url.hasAuthority_ = parts->hasAuthority;
    if (parts->user) url.user_ = std::string(*parts->user);
    if (parts->password) url.password_ = std::string(*parts->password);
    url.host_ = std::string(parts->host);
    if (parts->port && !parts->port->empty()) url.port_ = parsePort(*parts->port);
    url.path_ = std::string(parts->path);
    if (parts->query) url.query_ = std::string(*parts->query);
    if (parts->fragment) url.fragment_ = std::string(*parts->fragment);
    return url;
}

void NSURL::recompose() {
    // Without a host, a path that starts "//" would read back as one.
    if (!hasAuthority_ && path_.starts_with("//")) path_.insert(0, "/.");
    std::string s;
    if (!scheme_.empty()) s += scheme_ + ":";
    if (hasAuthority_) {
        s += "//";
        if (user_) {
            s += *user_;
            // A password is written just when a user is present, because it follows the user
            // inside the same "user:password@" group.
            if (password_) s += ":" + *password_;
            s += "@";
        }
        s += host_;
        if (port_) s += ":" + std::to_string(*port_);
    }
    s += path_;
    if (query_) s += "?" + *query_;
    if (fragment_) s += "#" + *fragment_;
    string_ = std::move(s);
}

std::optional<NSURL> NSURL::URLWithString(std::string_view string) {
    return parse(string);
}

std::optional<NSURL> NSURL::URLWithString(std::string_view string, const NSURL& base) {
    // The empty reference names the base itself, without its fragment.
    auto ref = string.empty() ? parse("#") : parse(string);
    if (!ref) return std::nullopt;
    // A reference with its own scheme takes nothing from the base; just its dot segments are
    // removed.
    if (!ref->scheme_.empty()) {
        ref->path_ = removeDotSegments(ref->path_);
        ref->recompose();
        return ref;
    }
    // Starting from the reference keeps its query and fragment; the branches below fill in what it
    // lacks. A fragment of the base is therefore never inherited.
    NSURL t = *ref;
    t.scheme_ = base.scheme_;
    if (ref->hasAuthority_) {
        t.path_ = removeDotSegments(ref->path_);
    } else {
        t.hasAuthority_ = base.hasAuthority_;
        t.user_ = base.user_;
        t.password_ = base.password_;
        t.host_ = base.host_;
        t.port_ = base.port_;
        if (ref->path_.empty()) {
            t.path_ = base.path_;
            if (!ref->query_) t.query_ = base.query_;
        } else if (ref->path_[0] == '/') {
            t.path_ = removeDotSegments(ref->path_);
        } else {
            std::string merged;
            if (base.hasAuthority_ && base.path_.empty()) {
                merged = "/" + ref->path_;
            } else {
                // The reference replaces what follows the last slash of the base path: "c" against
                // "/a/b" gives "/a/c", and against "/a/b/" gives "/a/b/c".
                const size_t slash = base.path_.rfind('/');
                merged =
                    (slash == std::string::npos ? std::string() : base.path_.substr(0, slash + 1)) +
                    ref->path_;
            }
            t.path_ = removeDotSegments(merged);
        }
    }
    // The "#" parsed in place of the empty string left an empty fragment, which would show as a
    // trailing '#'.
    if (string.empty()) t.fragment_.reset();
    t.recompose();
    return t;
}

NSURL NSURL::fileURLWithPath(std::string_view path) {
    std::string absolute(path);
    if (absolute.empty() || absolute[0] != '/') {
        char buf[4096];
        // If the current directory cannot be read, the path is taken from the root.
        std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
        if (cwd.empty() || cwd.back() != '/') cwd += '/';
        absolute = cwd + absolute;
    }
    NSURL url;
    url.scheme_ = "file";
    url.hasAuthority_ = true;
    // Invalid UTF-8 bytes are escaped one by one so no raw byte gets through.
    auto encoded = stringByAddingPercentEncodingWithAllowedCharacters(
        absolute, NSCharacterSet::URLPathAllowedCharacterSet());
    if (encoded) {
        url.path_ = std::move(*encoded);
    } else {
        for (char c : absolute) {
            if (isUnreserved(c) || c == '/')
                url.path_ += c;
            else
                appendEscaped(url.path_, static_cast<unsigned char>(c));
        }
    }
    url.recompose();
    return url;
}

std::string NSURL::host() const {
    // The brackets are cut off and the literal is returned without decoding.
    if (host_.size() >= 2 && host_.front() == '[') return host_.substr(1, host_.size() - 2);
    return decodeOr(host_);
}

std::optional<std::string> NSURL::user() const {
    if (!user_) return std::nullopt;
    return decodeOr(*user_);
}

std::optional<std::string> NSURL::password() const {
    if (!password_) return std::nullopt;
    return decodeOr(*password_);
}

std::string NSURL::path() const {
    std::string p = decodeOr(path_);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string NSURL::lastPathComponent() const {
    const std::string p = path();
    // path() has already dropped a trailing slash, so "/a/b/" gives "b"; the root is returned
    // whole because nothing follows its slash.
    if (p.empty() || p == "/") return p;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string NSURL::pathExtension() const {
    const std::string last = lastPathComponent();
    const size_t dot = last.rfind('.');
    // A leading dot marks no extension: ".profile" gives "", while "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

NSURL NSURL::URLByAppendingPathComponent(std::string_view component) const {
    NSURL url = *this;
    auto encoded = stringByAddingPercentEncodingWithAllowedCharacters(
        component, NSCharacterSet::URLPathAllowedCharacterSet());
    std::string piece;
    if (encoded) {
        piece = std::move(*encoded);
    } else {
        // Here every byte is escaped, slashes included, so a component that cannot be encoded as a
        // whole adds a single segment.
        for (char c : component) appendEscaped(piece, static_cast<unsigned char>(c));
    }
    // Both branches leave one '/' at the joint: "/a" or "/a/" with "b" or "/b" gives "/a/b".
    if (url.path_.empty() || url.path_.back() != '/') {
        if (!piece.empty() && piece.front() == '/') piece.erase(0, 1);
        // An empty path without a host gets no slash, as that would turn a relative reference into
        // an absolute path. With a host the slash is needed to part the two.
        if (!(url.path_.empty() && !url.hasAuthority_)) url.path_ += '/';
    } else if (!piece.empty() && piece.front() == '/') {
        piece.erase(0, 1);
    }
    url.path_ += piece;
    if (url.scheme_.empty() && !url.hasAuthority_) {
        // In a URL without scheme or host a ':' in the first segment would
        // read as a scheme: escape it there.
        const size_t end = url.path_.find('/');
        // When the path starts with '/', the first segment is empty and nothing is escaped;
        // without any '/' it is the whole path.
        std::string first = url.path_.substr(0, end);
        std::string escaped;
        for (char c : first) escaped += c == ':' ? std::string("%3A") : std::string(1, c);
        url.path_.replace(0, first.size(), escaped);
    }
    url.recompose();
    return url;
}

NSURL NSURL::URLByDeletingLastPathComponent() const {
    NSURL url = *this;
    std::string p = path_;
    // The trailing slash goes first so that a folder yields its parent: "/a/b/" becomes "/a/b" and
    // then "/a/". The root stays "/".
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    // A lone relative segment such as "b" has "./" as its folder.
    if (slash == std::string::npos)
        p = url.hasAuthority_ || p.empty() ? "/" : "./";
    else
        p.erase(slash + 1);
    url.path_ = p;
    url.recompose();
    return url;
}

NSURL NSURL::standardizedURL() const {
    NSURL url = *this;
    url.path_ = removeDotSegments(path_);
    url.recompose();
    return url;
}
