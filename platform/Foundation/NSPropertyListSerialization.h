#pragma once
// Property lists (XML and binary) <-> JSON-like values, through libplist.
//
// Reading maps dictionaries to objects (key order kept), arrays, strings,
// booleans, integers and reals to their JSON kinds; a date becomes its
// seconds since 1970 as a number, and data becomes its base64 text, since
// JSON has neither kind. Writing maps JSON back; JSON null has no property
// list form and is refused. Malformed input is an error, never a crash.
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Foundation/NSData.h"

struct NSError;

enum class NSPropertyListFormat : unsigned { XML = 100, Binary = 200 };
inline constexpr NSPropertyListFormat NSPropertyListXMLFormat_v1_0 = NSPropertyListFormat::XML;
inline constexpr NSPropertyListFormat NSPropertyListBinaryFormat_v1_0 =
    NSPropertyListFormat::Binary;

struct NSPropertyListSerialization {
    // Reads XML or binary (detected from the bytes); `format`, when given,
    // receives which. Malformed input fails with code 3840.
    [[nodiscard]] static std::optional<JsonValue> propertyListWithData(
        const NSData& data, NSPropertyListFormat* format = nullptr, NSError* error = nullptr);
    // Fails with code 3851 for a value with no property-list form (null).
    [[nodiscard]] static std::optional<NSData> dataWithPropertyList(const JsonValue& plist,
                                                                    NSPropertyListFormat format,
                                                                    NSError* error = nullptr);

    // File forms (dictionaryWithContentsOfFile, writeToFile:atomically:);
    // writes are atomic.
    [[nodiscard]] static std::optional<JsonValue> propertyListWithContentsOfFile(
        const std::string& path, NSError* error = nullptr);
    [[nodiscard]] static bool writePropertyList(const JsonValue& plist, const std::string& path,
                                                NSPropertyListFormat format,
                                                NSError* error = nullptr);
};
