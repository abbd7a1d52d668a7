#pragma once
// Form encoding of parameter trees (application/x-www-form-urlencoded), used
// for the URL query of GETs, the body of form POSTs and the form fields of a
// multipart upload.
//
// Flattening: dictionary keys are sorted ascending at every level; a nested
// dictionary gives "outer[inner]", an array gives "key[]" per element; a null
// value gives the key alone (no "="). Numbers print in their plain decimal
// form, booleans as "1" and "0".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Json.h"

namespace kits {

// Percent-escapes one query component: only the unreserved characters
// (letters, digits, "-._~") and "?" and "/" stay as they are; everything
// else, including every other delimiter and each byte of non-ASCII text,
// becomes %XX with upper-case hex.
std::string percentEscapeQueryComponent(std::string_view text);

// One flattened field; `value` is empty for a null leaf.
struct QueryStringPair {
    std::string field;
    std::optional<std::string> value;
};

// The flattened fields of `parameters` (not escaped), in encoding order.
// A value that is not a dictionary gives no fields.
std::vector<QueryStringPair> queryStringPairsFromParameters(const JsonValue& parameters);

// "a=1&b%5Bc%5D=2" for {"a":1,"b":{"c":2}}; empty for no fields.
std::string queryStringFromParameters(const JsonValue& parameters);

}  // namespace kits
