#pragma once
// Helpers on every object: configure an object in one expression, and
// attach or read values under a key.
#include <any>
#include <functional>

#include "Core/NSObject.h"

// Calls `fn` with `object` when both are given; returns `object` in every case.
template <class T>
Ref<T> tov_decorate(const Ref<T>& object, const std::function<void(const Ref<T>&)>& fn) {
    if (object && fn) fn(object);
    return object;
}

// The value attached to `object` under `key`, or an empty std::any. An
// object value reads back as Ref<NSObject>.
std::any kbt_objectWithAssociatedKey(const Ref<NSObject>& object, const void* key);

// Attaches `value` to `object` under `key`: kept alive by `object` when
// `retained`, else held weakly (an object value then reads as nothing once
// it has died, never as a dangling reference). An empty value removes the
// attachment. A null object does nothing.
void kbt_setObject(const Ref<NSObject>& object, std::any value, const void* key, bool retained);

template <class T, std::enable_if_t<std::is_base_of_v<NSObject, T>, int> = 0>
void kbt_setObject(const Ref<NSObject>& object, const Ref<T>& value, const void* key,
                   bool retained) {
    kbt_setObject(object, value ? std::any(Ref<NSObject>(value)) : std::any(), key, retained);
}
