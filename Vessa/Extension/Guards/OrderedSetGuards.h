#pragma once
// Checked ordered-set operations. An ordered set is kept as a std::vector
// whose elements are distinct (by ==), in insertion order; adding or
// inserting an element that is already there leaves the set as it is.
// Reads answer nothing as a null pointer; making a set from an absent
// object makes none at all; mutators answer whether they changed the set.
// Unlike the arrays' checks, a bad index or absent object writes one entry
// whichever of the two is wrong, and an index read writes none.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded::orderedset {

// A one-element ordered set; an absent object makes nothing (not an empty
// set) and writes "Invalid args initWithObject:[%@]".
template <class A>
std::optional<std::vector<guarded::detail::UnwrappedT<A>>> initWithObject(const A& object) {
    using T = guarded::detail::UnwrappedT<A>;
    if (guarded::detail::isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args initWithObject:[" + guarded::detail::describe(object) + "]");
        return std::nullopt;
    }
    return std::vector<T>{guarded::detail::toElement<T>(object)};
}

// The class-level form of initWithObject: the same answer, with the entry
// "Invalid args orderedSetWithObject:[%@]".
template <class A>
std::optional<std::vector<guarded::detail::UnwrappedT<A>>> orderedSetWithObject(const A& object) {
    using T = guarded::detail::UnwrappedT<A>;
    if (guarded::detail::isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args orderedSetWithObject:[" + guarded::detail::describe(object) +
                      "]");
        return std::nullopt;
    }
    return std::vector<T>{guarded::detail::toElement<T>(object)};
}

// The element at `index`, or nullptr (no entry) when it is at or past the
// count.
template <class T>
const T* objectAtIndex(const std::vector<T>& set, uint64_t index) {
    return index < set.size() ? &set[static_cast<size_t>(index)] : nullptr;
}

// Appends `object` unless it is there; an absent one adds nothing and
// writes "Invalid args addObject:[%@]".
template <class T, class A>
bool addObject(std::vector<T>& set, const A& object) {
    if (guarded::detail::isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args addObject:[" + guarded::detail::describe(object) + "]");
        return false;
    }
    T element = guarded::detail::toElement<T>(object);
    if (std::find(set.begin(), set.end(), element) != set.end()) return false;
    set.push_back(std::move(element));
    return true;
}

// Inserts at `index` (index == count appends) unless the object is there.
// An absent object or an index past the count inserts nothing and writes
// "Invalid args insertObject:[%@] atIndex:[%@]" once.
template <class T, class A>
bool insertObject(std::vector<T>& set, const A& object, uint64_t index) {
    if (guarded::detail::isAbsentArgument(object) || index > set.size()) {
        VSA_GUARD_LOG("Invalid args insertObject:[" + guarded::detail::describe(object) +
                      "] atIndex:[" + std::to_string(index) + "]");
        return false;
    }
    T element = guarded::detail::toElement<T>(object);
    if (std::find(set.begin(), set.end(), element) != set.end()) return false;
    set.insert(set.begin() + static_cast<ptrdiff_t>(index), std::move(element));
    return true;
}

// Removes the element at `index`; an index at or past the count removes
// nothing and writes "Invalid args removeObjectAtIndex:[%@]".
template <class T>
bool removeObjectAtIndex(std::vector<T>& set, uint64_t index) {
    if (index >= set.size()) {
        VSA_GUARD_LOG("Invalid args removeObjectAtIndex:[" + std::to_string(index) + "]");
        return false;
    }
    set.erase(set.begin() + static_cast<ptrdiff_t>(index));
    return true;
}

// Replaces the element at `index`. An absent object or an index at or past
// the count replaces nothing and writes "Invalid args
// replaceObjectAtIndex:[%@] withObject:[%@]" once; an object already held
// at another index leaves the set as it is, so elements stay distinct.
template <class T, class A>
bool replaceObjectAtIndex(std::vector<T>& set, uint64_t index, const A& object) {
    if (guarded::detail::isAbsentArgument(object) || index >= set.size()) {
        VSA_GUARD_LOG("Invalid args replaceObjectAtIndex:[" + std::to_string(index) +
                      "] withObject:[" + guarded::detail::describe(object) + "]");
        return false;
    }
    T element = guarded::detail::toElement<T>(object);
    auto at = set.begin() + static_cast<ptrdiff_t>(index);
    auto held = std::find(set.begin(), set.end(), element);
    if (held != set.end() && held != at) return false;
    *at = std::move(element);
    return true;
}

}  // namespace vsa::guarded::orderedset
