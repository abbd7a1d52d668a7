#pragma once
// What the checked operations share: how an absent (nil) argument looks in
// C++, how an argument prints in an error entry, and the range test.
//
// An argument is absent when it is a null pointer or shared pointer, or an
// empty optional; a plain value is always present. Present arguments turn
// into the stored element type: a Ref stays a Ref, a `const T*` is copied
// from, a C string becomes text.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "Core/GuardReport.h"
#include "Core/Json.h"
#include "Foundation/NSStringUtil.h"
#include "Kits/Logging/LogFacade.h"

// One error-level entry with a ready-made text; the facade records the
// guard's own file, function and line.
#define VSA_GUARD_LOG(text) LOG_ERROR("%s", std::string(text).c_str())

namespace vsa::guarded {

namespace detail {

using platform::detail::isAbsentArgument;
using platform::detail::IsOptional;
using platform::detail::IsSharedPtr;

template <class A>
inline constexpr bool kIsCString =
    std::is_same_v<std::decay_t<A>, const char*> || std::is_same_v<std::decay_t<A>, char*>;

// The type a present argument of type A stands for.
template <class A, class = void>
struct Unwrapped {
    using type = A;
};
template <class U>
struct Unwrapped<std::optional<U>> {
    using type = typename Unwrapped<U>::type;
};
template <class U>
struct Unwrapped<const U*, std::enable_if_t<!std::is_same_v<U, char>>> {
    using type = U;
};
template <class U>
struct Unwrapped<U*, std::enable_if_t<!std::is_const_v<U> && !std::is_same_v<U, char>>> {
    using type = U;
};
template <>
struct Unwrapped<const char*> {
    using type = std::string;
};
template <>
struct Unwrapped<char*> {
    using type = std::string;
};
template <class A>
using UnwrappedT = typename Unwrapped<std::decay_t<A>>::type;

// A present argument as an element of type T.
template <class T, class A>
T toElement(const A& argument) {
    if constexpr (std::is_null_pointer_v<A>) {
        return T{};  // never reached: an absent argument is refused first
    } else if constexpr (IsOptional<A>::value) {
        return toElement<T>(*argument);
    } else if constexpr (std::is_convertible_v<const A&, T>) {
        return T(argument);
    } else {
        return T(*argument);
    }
}

// A present argument as JSON.
template <class A>
JsonValue toJson(const A& argument) {
    if constexpr (std::is_null_pointer_v<A>) {
        return JsonValue();  // never reached: an absent argument is refused first
    } else if constexpr (IsOptional<A>::value) {
        return toJson(*argument);
    } else if constexpr (std::is_pointer_v<A> && !kIsCString<A>) {
        return JsonValue(*argument);
    } else {
        return JsonValue(argument);
    }
}

// A present key or string argument as text.
template <class K>
std::string toText(const K& key) {
    if constexpr (std::is_null_pointer_v<K>) {
        return std::string();  // never reached: an absent key is refused first
    } else if constexpr (IsOptional<K>::value) {
        return toText(*key);
    } else if constexpr (kIsCString<K>) {
        return std::string(key);
    } else if constexpr (std::is_pointer_v<K>) {
        return std::string(*key);
    } else {
        return std::string(key);
    }
}

// The "%@" text of a JSON value: strings as their text, numbers and
// booleans as the platform's numbers print, NSNull as "<null>", containers
// as JSON text.
std::string describeJson(const JsonValue& value);

// The "%@" text of any argument: "(null)" when absent.
template <class A>
std::string describe(const A& argument) {
    if constexpr (IsOptional<A>::value) {
        return argument ? describe(*argument) : std::string("(null)");
    } else if constexpr (std::is_same_v<A, JsonValue>) {
        return describeJson(argument);
    } else if constexpr (std::is_pointer_v<A> && !kIsCString<A>) {
        return argument ? describe(*argument) : std::string("(null)");
    } else {
        return platform::detail::describeArgument(argument);
    }
}

// The platform's text of a range: "{location, length}".
std::string describeRange(NSRange range);

// True when `range` ends beyond `count` (location + length > count),
// computed without overflow: a huge length must not wrap around into a
// range that looks valid.
inline bool endsBeyond(NSRange range, uint64_t count) {
    return range.location > count || range.length > count - range.location;
}

// The class name the platform would give a JSON value of this kind.
const char* jsonClassName(const JsonValue& value);
// The entry for an operation the receiver does not have: "[%@ %@]".
void reportMissingOperation(const JsonValue& receiver, const char* operation);

}  // namespace detail

}  // namespace vsa::guarded
