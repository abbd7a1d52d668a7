#pragma once
// A parsed URL with value semantics. Parsing follows RFC 3986 strictly: a
// string with spaces, raw non-ASCII bytes, stray delimiters, malformed escapes
// or a bad port is not a URL, so the factories answer an empty optional.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class NSURL {
  public:
    // Empty for an invalid or empty string. Relative references ("a/b",
    // "/p", "?q", "//host/p") are valid URLs without a scheme.
    [[nodiscard]] static std::optional<NSURL> URLWithString(std::string_view string);
    // `string` resolved against `base` (RFC 3986 section 5); empty when
    // `string` is invalid.
    [[nodiscard]] static std::optional<NSURL> URLWithString(std::string_view string,
                                                            const NSURL& base);
    // A "file://" URL for a POSIX path; a relative path is taken against the
    // current directory. Characters outside the path set are escaped.
    static NSURL fileURLWithPath(std::string_view path);

    // The whole URL as text (after any resolution against a base).
    const std::string& absoluteString() const { return string_; }
    // Lower-cased scheme, empty when the URL is relative.
    const std::string& scheme() const { return scheme_; }
    // Decoded host without IPv6 brackets; empty when there is none.
    std::string host() const;
    std::optional<int> port() const { return port_; }
    // Decoded user and password of the authority, when present.
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // Decoded path; a trailing slash is dropped except for "/" itself.
    std::string path() const;
    // The path exactly as written (still escaped, trailing slash kept).
    const std::string& percentEncodedPath() const { return path_; }
    // Query and fragment as written (still escaped); empty optional when the
    // URL has no '?' / '#'.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool isFileURL() const { return scheme_ == "file"; }
    // Of the decoded path: "" for none, "/" for the root.
    std::string lastPathComponent() const;
    // Text after the last '.' of the last path component; "" when none.
    std::string pathExtension() const;

    // `component` escaped for a path and joined with one '/'; query and
    // fragment are kept.
    NSURL URLByAppendingPathComponent(std::string_view component) const;
    // The URL of the containing folder, with a trailing '/'.
    NSURL URLByDeletingLastPathComponent() const;
    // The URL with "." and ".." segments removed from its path.
    NSURL standardizedURL() const;

    bool operator==(const NSURL& o) const { return string_ == o.string_; }

  private:
    friend class NSURLComponents;
    NSURL() = default;
    // Rebuilds string_ from the parts.
    void recompose();
    [[nodiscard]] static std::optional<NSURL> parse(std::string_view string);

    std::string string_;
    std::string scheme_;  // lower-cased
    bool hasAuthority_ = false;
    std::optional<std::string> user_;      // escaped
    std::optional<std::string> password_;  // escaped
    std::string host_;                     // escaped, brackets kept
    std::optional<int> port_;
    std::string path_;  // escaped
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};
