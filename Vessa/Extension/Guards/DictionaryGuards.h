#pragma once
// Checked dictionary operations on JSON objects (the system's dictionaries)
// whose keys and values come from data. An absent key or object is refused
// without an entry; building a dictionary from pairs drops each pair with
// an absent side and writes one entry per dropped pair. A receiver that is
// not a JSON object gets the "[NSArray objectForKey:]" style entry for an
// operation it does not have, and nothing happens.
#include <string>
#include <vector>

#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded {

namespace detail {
[[nodiscard]] bool requireObject(const JsonValue& receiver, const char* operation);
}  // namespace detail

// The value under `key`; nullptr when the key is absent or not present.
template <class K>
const JsonValue* objectForKey(const JsonValue& dictionary, const K& key) {
    if (!detail::requireObject(dictionary, "objectForKey:")) return nullptr;
    if (detail::isAbsentArgument(key)) return nullptr;
    auto it = dictionary.find(detail::toText(key));
    return it == dictionary.end() ? nullptr : &*it;
}

// Stores `object` under `key`; an absent object or key stores nothing. (An
// absent object never removes: use removeObjectForKey.)
template <class A, class K>
bool setObject(JsonValue& dictionary, const A& object, const K& key) {
    if (!detail::requireObject(dictionary, "setObject:forKey:")) return false;
    if (detail::isAbsentArgument(object) || detail::isAbsentArgument(key)) return false;
    dictionary[detail::toText(key)] = detail::toJson(object);
    return true;
}

// Removes `key`; an absent key removes nothing. True when something was
// removed.
template <class K>
bool removeObjectForKey(JsonValue& dictionary, const K& key) {
    if (!detail::requireObject(dictionary, "removeObjectForKey:")) return false;
    if (detail::isAbsentArgument(key)) return false;
    return dictionary.erase(detail::toText(key)) > 0;
}

// A dictionary of the pairs objects[i] / keys[i], in order, for the first
// min(objects, keys) pairs. A pair with an absent key or object is dropped
// with "Invalid args dictionaryWithObject:[%@] forKey:[%@]".
template <class A, class K>
JsonValue dictionaryWithObjects(const std::vector<A>& objects, const std::vector<K>& keys) {
    JsonValue out = JsonValue::object();
    const size_t count = objects.size() < keys.size() ? objects.size() : keys.size();
    for (size_t i = 0; i < count; ++i) {
        if (detail::isAbsentArgument(objects[i]) || detail::isAbsentArgument(keys[i])) {
            VSA_GUARD_LOG("Invalid args dictionaryWithObject:[" + detail::describe(objects[i]) +
                          "] forKey:[" + detail::describe(keys[i]) + "]");
            continue;
        }
        out[detail::toText(keys[i])] = detail::toJson(objects[i]);
    }
    return out;
}

}  // namespace vsa::guarded
