#pragma once
// Reading JSON text and CBOR from outside the process (replies, push frames,
// files on disk) with a bound on nesting. Deep input is refused as a whole:
// a reader that recursed into it, or code that later copies, compares or
// writes the value recursively, would run out of stack on a few hundred
// kilobytes of brackets.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Core/Json.h"

namespace platform {

// The deepest nesting of arrays and objects (dictionaries) any reader of
// outside or stored documents accepts: JSON, CBOR and property lists. Far
// above anything the app writes or the service sends (a handful of levels),
// far below what exhausts a thread's stack.
inline constexpr int kMaxNesting = 512;

struct BoundedJsonResult {
    std::optional<JsonValue> value;  // empty when the input is refused
    bool tooDeep = false;            // refused for nesting deeper than allowed
};

// JSON text (any top-level value). Invalid text and text nested deeper than
// maxDepth arrays/objects yield no value.
BoundedJsonResult parseJsonBounded(std::string_view text, int maxDepth = kMaxNesting);
// One complete CBOR item, nothing after it, no tags.
BoundedJsonResult parseCborBounded(const uint8_t* bytes, size_t length, int maxDepth = kMaxNesting);

}  // namespace platform
