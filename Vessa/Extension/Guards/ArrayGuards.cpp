/*
 * Bounds and type checks for array access, in two groups: the detail functions log and answer true
 * or false, and the JSON operations call them before touching the array. Each JSON operation first
 * tests that the receiver is an array, then the index or range, and only then reads or erases, so
 * a refused call leaves the receiver unchanged. Subarray reads shorten an overlong range, while
 * range removal refuses it.
 */
#include "Vessa/Extension/Guards/ArrayGuards.h"

namespace vsa::guarded {

namespace detail {

void reportInvalidIndex(uint64_t index) {
    VSA_GUARD_LOG("NSArray invalid index:[" + std::to_string(index) + "]");
}

void reportInvalidSubscript(int64_t index) {
    VSA_GUARD_LOG("NSArray invalid index:[" + std::to_string(index) + "]");
}

bool removeAtChecked(uint64_t count, uint64_t index) {
    if (index < count) return true;
    VSA_GUARD_LOG("NSMutableArray vsa_removeObjectAtIndex:[" + std::to_string(index) +
                  "] out of bound:[" + std::to_string(count) + "]");
    return false;
}

bool removeRangeChecked(uint64_t count, NSRange range) {
    if (!endsBeyond(range, count)) return true;
    VSA_GUARD_LOG("Invalid args removeObjectsInRange:[" + describeRange(range) + "]");
    return false;
}

// Has to run before any size test, because size() also answers for JSON objects, where it counts
// members.
bool requireArray(const JsonValue& receiver, const char* operation) {
    if (receiver.is_array()) return true;
    reportMissingOperation(receiver, operation);
    return false;
}

}  // namespace detail

const JsonValue* objectAtIndex(const JsonValue& array, uint64_t index) {
    if (!detail::requireArray(array, "objectAtIndex:")) return nullptr;
    if (index >= array.size()) {
        detail::reportInvalidIndex(index);
        return nullptr;
    }
    // Points into the array itself, so it holds only until the array is changed or destroyed.
    return &array[static_cast<size_t>(index)];
}

const JsonValue* objectAtIndexedSubscript(const JsonValue& array, int64_t index) {
    if (!detail::requireArray(array, "objectAtIndexedSubscript:")) return nullptr;
    // The cast turns a negative index into a huge one, so -1 becomes 2^64 - 1 and this single test
    // refuses both ends.
    if (static_cast<uint64_t>(index) >= array.size()) {
        detail::reportInvalidSubscript(index);
        return nullptr;
    }
    return &array[static_cast<size_t>(index)];
}

std::optional<JsonValue> subarrayWithRange(const JsonValue& array, NSRange range) {
    if (!detail::requireArray(array, "subarrayWithRange:")) return std::nullopt;
    const uint64_t count = array.size();
    // With 5 elements, {3, 10} becomes {3, 2}, {5, 1} answers nothing, and {5, 0} skips this block
    // and gives an empty array.
    if (detail::endsBeyond(range, count)) {
        if (range.location >= count) return std::nullopt;
        range.length = count - range.location;
    }
    JsonValue out = JsonValue::array();
    // The sum cannot wrap here, since the range now ends at or before count.
    for (uint64_t i = range.location; i < range.location + range.length; ++i) {
        out.push_back(array[static_cast<size_t>(i)]);
    }
    return out;
}

bool removeObjectAtIndex(JsonValue& array, uint64_t index) {
    if (!detail::requireArray(array, "removeObjectAtIndex:")) return false;
    if (!detail::removeAtChecked(array.size(), index)) return false;
    array.erase(static_cast<size_t>(index));
    return true;
}

bool removeObjectsInRange(JsonValue& array, NSRange range) {
    if (!detail::requireArray(array, "removeObjectsInRange:")) return false;
    if (!detail::removeRangeChecked(array.size(), range)) return false;
    auto first = array.begin() + static_cast<ptrdiff_t>(range.location);
    array.erase(first, first + static_cast<ptrdiff_t>(range.length));
    return true;
}

}  // namespace vsa::guarded
