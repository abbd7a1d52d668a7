#pragma once
// Checked array operations, for std::vector and JSON arrays whose indexes
// and ranges come from data (replies, user input, index paths). A bad
// index, range or absent object is answered harmlessly, with an error entry
// where one is due; every other call behaves like the plain operation.
//
// Reads answer nothing as a null pointer or an empty optional. Mutators
// answer whether they changed the receiver. A JSON receiver that is not an
// array gets the "[NSDictionary objectAtIndex:]" style entry for an
// operation the receiver does not have, and nothing happens.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded {

namespace detail {
void reportInvalidIndex(uint64_t index);
void reportInvalidSubscript(int64_t index);
}  // namespace detail

// ---- Reads -----------------------------------------------------------------

// The element at `index`, or nullptr with "NSArray invalid index:[%@]".
template <class T>
const T* objectAtIndex(const std::vector<T>& array, uint64_t index) {
    if (index >= array.size()) {
        detail::reportInvalidIndex(index);
        return nullptr;
    }
    return &array[index];
}
template <class T>
T* objectAtIndex(std::vector<T>& array, uint64_t index) {
    return const_cast<T*>(objectAtIndex(std::as_const(array), index));
}
const JsonValue* objectAtIndex(const JsonValue& array, uint64_t index);

// The subscript read: a negative index counts as too large and is written
// signed.
template <class T>
const T* objectAtIndexedSubscript(const std::vector<T>& array, int64_t index) {
    if (static_cast<uint64_t>(index) >= array.size()) {
        detail::reportInvalidSubscript(index);
        return nullptr;
    }
    return &array[static_cast<size_t>(index)];
}
const JsonValue* objectAtIndexedSubscript(const JsonValue& array, int64_t index);

// The elements in `range`. A range running past the end is cut back to the
// end when it starts inside the array and answers nothing when it starts at
// or past the end; a range ending exactly at the count (an empty one too)
// is read as given.
template <class T>
std::optional<std::vector<T>> subarrayWithRange(const std::vector<T>& array, NSRange range) {
    const uint64_t count = array.size();
    if (detail::endsBeyond(range, count)) {
        if (range.location >= count) return std::nullopt;
        range.length = count - range.location;
    }
    auto first = array.begin() + static_cast<ptrdiff_t>(range.location);
    return std::vector<T>(first, first + static_cast<ptrdiff_t>(range.length));
}
std::optional<JsonValue> subarrayWithRange(const JsonValue& array, NSRange range);

// ---- Making arrays ---------------------------------------------------------

// An array of the present entries, in order; absent entries are skipped
// without an entry.
template <class A>
std::vector<detail::UnwrappedT<A>> arrayWithObjects(const std::vector<A>& entries) {
    using T = detail::UnwrappedT<A>;
    std::vector<T> out;
    out.reserve(entries.size());
    for (const A& entry : entries) {
        if (!detail::isAbsentArgument(entry)) out.push_back(detail::toElement<T>(entry));
    }
    return out;
}
template <class A>
std::vector<detail::UnwrappedT<A>> arrayWithObjects(std::initializer_list<A> entries) {
    return arrayWithObjects(std::vector<A>(entries));
}

// A copy of `array` with `object` appended; an absent object gives a plain
// copy and "attempt to append nil object".
template <class T, class A>
std::vector<T> arrayByAddingObject(const std::vector<T>& array, const A& object) {
    std::vector<T> out = array;
    if (detail::isAbsentArgument(object)) {
        VSA_GUARD_LOG("attempt to append nil object");
        return out;
    }
    out.push_back(detail::toElement<T>(object));
    return out;
}
template <class A>
JsonValue arrayByAddingObject(const JsonValue& array, const A& object) {
    if (!array.is_array()) {
        detail::reportMissingOperation(array, "arrayByAddingObject:");
        return JsonValue();
    }
    JsonValue out = array;
    if (detail::isAbsentArgument(object)) {
        VSA_GUARD_LOG("attempt to append nil object");
        return out;
    }
    out.push_back(detail::toJson(object));
    return out;
}

// ---- Mutable arrays --------------------------------------------------------

namespace detail {
template <class A>
[[nodiscard]] bool addChecked(uint64_t /*count*/, const A& object) {
    if (isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args addObject:[" + describe(object) + "]");
        return false;
    }
    return true;
}

// Both entries, in this order, when both apply.
template <class A>
[[nodiscard]] bool insertChecked(uint64_t count, const A& object, uint64_t index) {
    bool ok = true;
    if (isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args insertObject:[" + describe(object) + "] atIndex:[" +
                      std::to_string(index) + "]");
        ok = false;
    }
    if (index > count) {
        VSA_GUARD_LOG("NSMutableArray vsa_insertObject[" + describe(object) + "] atIndex:[" +
                      std::to_string(index) + "] out of bound:[" + std::to_string(count) + "]");
        ok = false;
    }
    return ok;
}

bool removeAtChecked(uint64_t count, uint64_t index);

template <class A>
bool replaceChecked(uint64_t count, uint64_t index, const A& object) {
    bool ok = true;
    if (isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args replaceObjectAtIndex:[" + std::to_string(index) +
                      "] withObject:[" + describe(object) + "]");
        ok = false;
    }
    if (index >= count) {
        VSA_GUARD_LOG("NSMutableArray vsa_replaceObjectAtIndex:[" + std::to_string(index) +
                      "] withObject:[" + describe(object) + "] out of bound:[" +
                      std::to_string(count) + "]");
        ok = false;
    }
    return ok;
}

bool removeRangeChecked(uint64_t count, NSRange range);
bool requireArray(const JsonValue& receiver, const char* operation);
}  // namespace detail

// Appends `object`; an absent one adds nothing: "Invalid args addObject:[%@]".
template <class T, class A>
bool addObject(std::vector<T>& array, const A& object) {
    if (!detail::addChecked(array.size(), object)) return false;
    array.push_back(detail::toElement<T>(object));
    return true;
}
template <class A>
bool addObject(JsonValue& array, const A& object) {
    if (!detail::requireArray(array, "addObject:")) return false;
    if (!detail::addChecked(array.size(), object)) return false;
    array.push_back(detail::toJson(object));
    return true;
}

// Inserts at `index` (index == count appends). An absent object or an index
// past the count inserts nothing.
template <class T, class A>
bool insertObject(std::vector<T>& array, const A& object, uint64_t index) {
    if (!detail::insertChecked(array.size(), object, index)) return false;
    array.insert(array.begin() + static_cast<ptrdiff_t>(index), detail::toElement<T>(object));
    return true;
}
template <class A>
bool insertObject(JsonValue& array, const A& object, uint64_t index) {
    if (!detail::requireArray(array, "insertObject:atIndex:")) return false;
    if (!detail::insertChecked(array.size(), object, index)) return false;
    array.insert(array.begin() + static_cast<ptrdiff_t>(index), detail::toJson(object));
    return true;
}

// Removes the element at `index`; an index at or past the count removes
// nothing.
template <class T>
bool removeObjectAtIndex(std::vector<T>& array, uint64_t index) {
    if (!detail::removeAtChecked(array.size(), index)) return false;
    array.erase(array.begin() + static_cast<ptrdiff_t>(index));
    return true;
}
bool removeObjectAtIndex(JsonValue& array, uint64_t index);

// Replaces the element at `index`; an absent object or an index at or past
// the count replaces nothing.
template <class T, class A>
bool replaceObjectAtIndex(std::vector<T>& array, uint64_t index, const A& object) {
    if (!detail::replaceChecked(array.size(), index, object)) return false;
    array[static_cast<size_t>(index)] = detail::toElement<T>(object);
    return true;
}
template <class A>
bool replaceObjectAtIndex(JsonValue& array, uint64_t index, const A& object) {
    if (!detail::requireArray(array, "replaceObjectAtIndex:withObject:")) return false;
    if (!detail::replaceChecked(array.size(), index, object)) return false;
    array[static_cast<size_t>(index)] = detail::toJson(object);
    return true;
}

// Removes the elements in `range`; a range running past the end removes
// nothing at all, also not the elements inside the count.
template <class T>
bool removeObjectsInRange(std::vector<T>& array, NSRange range) {
    if (!detail::removeRangeChecked(array.size(), range)) return false;
    auto first = array.begin() + static_cast<ptrdiff_t>(range.location);
    array.erase(first, first + static_cast<ptrdiff_t>(range.length));
    return true;
}
bool removeObjectsInRange(JsonValue& array, NSRange range);

}  // namespace vsa::guarded
