#pragma once
// Narrowing an untyped value before use: the typed form of asking a class
// whether a value is one of its instances.
//
//   if (auto record = vsa_cast<LoginResponse>(result->value())) ...   // Ref<LoginResponse>
//   if (auto* text = vsa_cast<std::string>(result->value())) ...      // const std::string*
//   vsa_has<NSData>(value)
//
// For a class T derived from NSObject: the object itself when the value is
// a present object of T or of a subclass of T (a Ref<NSObject> or a Ref<T>
// in the std::any), else nullptr. For any other type: a pointer to the value
// when the std::any holds exactly a T, else nullptr.
#include <any>
#include <type_traits>

#include "Core/NSObject.h"

template <class T>
auto vsa_cast(const std::any& value) {
    if constexpr (std::is_base_of_v<NSObject, T>) {
        Ref<NSObject> object;
        if (auto* o = std::any_cast<Ref<NSObject>>(&value))
            object = *o;
        else if (auto* t = std::any_cast<Ref<T>>(&value))
            object = *t;
        if (!object || !object->isKindOfClass(T::classInfo())) return Ref<T>();
        return std::dynamic_pointer_cast<T>(object);
    } else {
        return std::any_cast<T>(&value);
    }
}

// The same question for a reference object.
template <class T, class U>
Ref<T> vsa_cast(const Ref<U>& object) {
    if (!object || !object->isKindOfClass(T::classInfo())) return nullptr;
    return std::dynamic_pointer_cast<T>(object);
}

template <class T>
bool vsa_has(const std::any& value) {
    return vsa_cast<T>(value) != nullptr;
}

template <class T, class U>
bool vsa_has(const Ref<U>& object) {
    return vsa_cast<T>(object) != nullptr;
}
