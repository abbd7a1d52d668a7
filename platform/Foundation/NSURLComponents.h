#pragma once
// Builds and takes apart URLs one part at a time. The plain accessors give
// and take decoded text (setters escape what the part does not allow); the
// percentEncoded forms give and take the escaped text as written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSURL.h"
#include "Foundation/NSURLQueryItem.h"

class NSURLComponents {
  public:
    NSURLComponents() = default;
    // Empty when `string` is not a valid URL.
    static std::optional<NSURLComponents> componentsWithString(std::string_view string);
    // The parts of `url`; `resolvingAgainstBaseURL` has no effect because
    // an NSURL is always stored resolved.
    static NSURLComponents componentsWithURL(const NSURL& url,
                                             bool resolvingAgainstBaseURL = false);

    // The URL of the parts; empty when they do not form one (a path not
    // starting with '/' after a host, or starting with "//" without one).
    std::optional<NSURL> URL() const;
    std::optional<std::string> string() const;

    const std::optional<std::string>& scheme() const { return scheme_; }
    // False (and nothing changes) for text that is not a scheme.
    bool setScheme(std::optional<std::string> scheme);

    std::optional<std::string> user() const;
    void setUser(const std::optional<std::string>& user);
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string>& password);

    // Decoded, without IPv6 brackets.
    std::optional<std::string> host() const;
    void setHost(const std::optional<std::string>& host);
    const std::optional<std::string>& percentEncodedHost() const { return host_; }

    const std::optional<int>& port() const { return port_; }
    // False for a port outside 0...65535.
    bool setPort(std::optional<int> port);

    std::string path() const;
    void setPath(std::string_view path);
    const std::string& percentEncodedPath() const { return path_; }
    // False (and nothing changes) when `path` holds a character a path may
    // not hold unescaped or a malformed escape.
    bool setPercentEncodedPath(std::string_view path);

    std::optional<std::string> query() const;
    void setQuery(const std::optional<std::string>& query);
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    bool setPercentEncodedQuery(const std::optional<std::string>& query);

    std::optional<std::string> fragment() const;
    void setFragment(const std::optional<std::string>& fragment);
    const std::optional<std::string>& percentEncodedFragment() const { return fragment_; }

    // The query split at '&' and at the first '=' of each pair, decoded
    // ('+' stays '+'). Empty optional when there is no query.
    std::optional<std::vector<NSURLQueryItem>> queryItems() const;
    // Each name and value escaped for a query, with '&', '=' (names only)
    // and '#' escaped too so the pairs split back the same way. '+' is left
    // as is. An empty optional removes the query.
    void setQueryItems(const std::optional<std::vector<NSURLQueryItem>>& items);

  private:
    std::optional<std::string> scheme_;
    std::optional<std::string> user_;      // escaped
    std::optional<std::string> password_;  // escaped
    std::optional<std::string> host_;      // escaped, brackets kept
    std::optional<int> port_;
    std::string path_;  // escaped
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};
