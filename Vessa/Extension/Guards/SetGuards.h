#pragma once
// Checked mutable-set operations: an absent object is neither added nor
// removed, with an error entry. (These texts have no colon before the
// bracket, unlike the arrays'.)
#include <optional>
#include <set>
#include <unordered_set>

#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded {

namespace detail {
template <class S, class A>
bool setAdd(S& set, const A& object) {
    if (isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args addObject[" + describe(object) + "]");
        return false;
    }
    set.insert(toElement<typename S::value_type>(object));
    return true;
}
template <class S, class A>
bool setRemove(S& set, const A& object) {
    if (isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args removeObject[" + describe(object) + "]");
        return false;
    }
    return set.erase(toElement<typename S::value_type>(object)) > 0;
}
}  // namespace detail

// Adds `object`; true when the call was valid (an element already there
// stays, as on the platform).
template <class T, class C, class Al, class A>
bool addObject(std::set<T, C, Al>& set, const A& object) {
    return detail::setAdd(set, object);
}
template <class T, class H, class E, class Al, class A>
bool addObject(std::unordered_set<T, H, E, Al>& set, const A& object) {
    return detail::setAdd(set, object);
}

// Removes `object`; true when it was there.
template <class T, class C, class Al, class A>
bool removeObject(std::set<T, C, Al>& set, const A& object) {
    return detail::setRemove(set, object);
}
template <class T, class H, class E, class Al, class A>
bool removeObject(std::unordered_set<T, H, E, Al>& set, const A& object) {
    return detail::setRemove(set, object);
}

// A one-element set; an absent object makes nothing and writes
// "Invalid args setWithObject:[%@]".
template <class A>
std::optional<std::set<detail::UnwrappedT<A>>> setWithObject(const A& object) {
    if (detail::isAbsentArgument(object)) {
        VSA_GUARD_LOG("Invalid args setWithObject:[" + detail::describe(object) + "]");
        return std::nullopt;
    }
    return std::set<detail::UnwrappedT<A>>{detail::toElement<detail::UnwrappedT<A>>(object)};
}

}  // namespace vsa::guarded
