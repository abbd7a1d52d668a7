#pragma once
// URLs from text, and query parameters to and from dictionaries. A URL here
// is its text (RFC 3986 characters only); the query operations parse it into
// components the way the platform's URL components do.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/Json.h"

// A URL that parsed: its full text, and whether it names a local file.
struct VSAURL {
    std::string absoluteString;
    bool isFileURL = false;
    // The path as written (still percent-encoded), "/…" for a file URL.
    std::string path;
};

// One query item as the URL parser gives it: name and value already
// percent-decoded once; a piece without "=" has no value.
struct VSAURLQueryItem {
    std::optional<std::string> name;
    std::optional<std::string> value;
    bool operator==(const VSAURLQueryItem&) const = default;
};

// Text that parses as a URL, else nothing: only URL characters, well-formed
// escapes, at most one "#", a valid scheme when one is written.
[[nodiscard]] std::optional<VSAURL> vsa_URLFromString(std::string_view text);

// A URL from loose text: trimmed; nothing when empty; text holding a space
// is escaped with vsa_urlEncoded first (other text is not escaped, so
// illegal characters give nothing); a leading "/" makes a file URL.
[[nodiscard]] std::optional<VSAURL> vsa_URLWithString(std::string_view text);
namespace vsa::detail {
std::optional<VSAURL> urlWithObject(const JsonValue& object);
}
// Any object: nothing unless it is a string. (Only a JsonValue itself
// picks this form; text goes to the form above.)
template <class T>
requires std::is_same_v<T, JsonValue> std::optional<VSAURL> vsa_URLWithString(const T& object) {
    return vsa::detail::urlWithObject(object);
}

// The receiver's query items as the URL parser gives them (empty when the
// receiver does not parse or has no query).
std::vector<VSAURLQueryItem> vsa_queryItems(std::string_view url);

// The receiver's query as {decoded name: decoded value}; items decode twice
// (once by the parser, once by vsa_mapQueryItemsToDictionary).
JsonValue vsa_parameters(std::string_view url);
// The first item named exactly `name`, as the parser decodes it.
std::optional<std::string> vsa_valueForQuery(std::string_view url, std::string_view name);
// The receiver with `params` (an object) merged into its query, a parameter
// winning over an item of the same name. Nothing when the receiver does
// not parse. Names and values are percent-encoded as they are written,
// "&", "=", "+" and "#" included, so no value can add a parameter.
std::optional<std::string> vsa_urlStringByAppendingParams(std::string_view url,
                                                          const JsonValue& params);

// Items to {name: value}, both decoded again with vsa_urlDecoded; an item
// missing its name or value is skipped with the warning "%@ = %@"; an item
// that does not decode is left out; a later name replaces an earlier one.
JsonValue vsa_mapQueryItemsToDictionary(const std::vector<VSAURLQueryItem>& items);
// One item per entry, named by the key and valued by the value's text form
// (strings as they are, numbers in decimal, other values as JSON text).
std::vector<VSAURLQueryItem> vsa_mapDictionaryToQueryItems(const JsonValue& dictionary);

namespace vsa::detail {
// A JSON value's text form: a string as it is, anything else as JSON text.
std::string textForm(const JsonValue& value);
}  // namespace vsa::detail
