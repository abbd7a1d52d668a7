/*
 * Flattens a parameter tree into field and value pairs and joins them into an escaped form-encoded
 * string. flatten() walks the tree recursively and builds the bracketed names. Escaping comes only
 * afterwards, in queryStringFromParameters(), so callers of queryStringPairsFromParameters() get
 * plain text.
 */
#include "Kits/HTTPClient/QueryStringEncoding.h"

#include <algorithm>

#include "Foundation/NSNumberFormatting.h"
#include "Foundation/NSURLPercentEncoding.h"

namespace kits {
namespace {

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '?' || c == '/';
}

std::string leafText(const JsonValue& v) {
    // Strings are returned as they are, since dump() would add quotes.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) return NSNumberFormatting::plain(v.get<double>());
    return v.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

// For {"b":{"c":[1,null]},"a":true} the fields are a=1, then b[c][]=1, then b[c][] without a
// value. An empty dictionary or array adds no field, so its key vanishes from the result.
void flatten(const std::string& key, const JsonValue& value, std::vector<QueryStringPair>& out) {
    if (value.is_object()) {
        std::vector<const std::string*> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(),
                  [](const std::string* a, const std::string* b) { return *a < *b; });
        for (const std::string* k : keys) {
            // An empty key marks the top level, where names stand without brackets.
            flatten(key.empty() ? *k : key + "[" + *k + "]", value.at(*k), out);
        }
    } else if (value.is_array()) {
        for (const auto& element : value) flatten(key + "[]", element, out);
    } else if (value.is_null()) {
        out.push_back({key, std::nullopt});
    } else {
        out.push_back({key, leafText(value)});
    }
}

}  // namespace

std::string percentEscapeQueryComponent(std::string_view text) {
    return platform::detail::percentEncodeBytes(text, keptAsIs);
}

std::vector<QueryStringPair> queryStringPairsFromParameters(const JsonValue& parameters) {
    std::vector<QueryStringPair> out;
    if (parameters.is_object()) flatten({}, parameters, out);
    return out;
}

std::string queryStringFromParameters(const JsonValue& parameters) {
    std::string out;
    for (const auto& pair : queryStringPairsFromParameters(parameters)) {
        if (!out.empty()) out.push_back('&');
        out += percentEscapeQueryComponent(pair.field);
        if (pair.value) {
            out.push_back('=');
            out += percentEscapeQueryComponent(*pair.value);
        }
    }
    return out;
}

}  // namespace kits
