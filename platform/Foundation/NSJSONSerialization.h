#pragma once
// JSON text <-> JSON-like values. Never throws: failures are an NSError
// (NSCocoaErrorDomain) and an empty result.
#include <any>
#include <concepts>
#include <optional>

#include "Core/Json.h"
#include "Foundation/NSData.h"

struct NSError;

using NSJSONReadingOptions = unsigned;
inline constexpr NSJSONReadingOptions NSJSONReadingMutableContainers = 1;
inline constexpr NSJSONReadingOptions NSJSONReadingMutableLeaves = 2;
inline constexpr NSJSONReadingOptions NSJSONReadingAllowFragments = 4;

using NSJSONWritingOptions = unsigned;
inline constexpr NSJSONWritingOptions NSJSONWritingPrettyPrinted = 1;
inline constexpr NSJSONWritingOptions NSJSONWritingSortedKeys = 2;
inline constexpr NSJSONWritingOptions NSJSONWritingFragmentsAllowed = 4;

struct NSJSONSerialization {
    // Parses UTF-8 JSON text, keeping the key order. Invalid text, invalid
    // UTF-8, nesting deeper than 512 levels or, without AllowFragments, a
    // top level that is not an array or object fail with code 3840. The
    // mutability options mean nothing for value types and are accepted.
    [[nodiscard]] static std::optional<JsonValue> JSONObjectWithData(
        const NSData& data, NSJSONReadingOptions options = 0, NSError* error = nullptr);

    // Writes compact UTF-8 JSON (PrettyPrinted: two-space indentation).
    // Refuses with code 3851 and no data: a NaN or infinite number, a
    // string that is not valid UTF-8, or, without FragmentsAllowed, a top
    // level that is not an array or object.
    [[nodiscard]] static std::optional<NSData> dataWithJSONObject(const JsonValue& object,
                                                                  NSJSONWritingOptions options = 0,
                                                                  NSError* error = nullptr);
    // The same for a dynamically typed value: a JsonValue, std::string,
    // const char*, bool, integer or floating-point number, or nullptr.
    // Anything else (a date, an object) is refused with code 3851. Taken
    // only for a std::any argument, so plain values still convert to
    // JsonValue without ambiguity.
    template <class Any>
    requires std::same_as<Any, std::any>
    [[nodiscard]] static std::optional<NSData> dataWithJSONObject(const Any& object,
                                                                  NSJSONWritingOptions options = 0,
                                                                  NSError* error = nullptr) {
        return dataWithDynamicObject(object, options, error);
    }
    [[nodiscard]] static std::optional<NSData> dataWithDynamicObject(
        const std::any& object, NSJSONWritingOptions options = 0, NSError* error = nullptr);

    // True when dataWithJSONObject would accept `object` without options.
    static bool isValidJSONObject(const JsonValue& object);
};
