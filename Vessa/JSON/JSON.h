#pragma once
// JSON text, bytes and values without ever raising: every failure gives
// nothing back. Reading accepts a bare string, number or null at the top;
// writing wants an array or an object at the top.
#include <any>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Json.h"
#include "Foundation/NSData.h"
#include "Foundation/NSJSONSerialization.h"

class JSON {
  public:
    // Text: parsed from its UTF-8 bytes. Empty text gives nothing.
    [[nodiscard]] static std::optional<JsonValue> parse(std::string_view text);
    [[nodiscard]] static std::optional<JsonValue> parse(const char* text);
    [[nodiscard]] static std::optional<JsonValue> parse(const std::string& text);
    // Bytes: parsed as they are. No bytes give nothing.
    [[nodiscard]] static std::optional<JsonValue> parse(const NSData& data);
    // An object (dictionary) comes back unchanged, unparsed. Any other value
    // (an array included) is unsupported content: a warning, and nothing.
    [[nodiscard]] static std::optional<JsonValue> parse(const JsonValue& content);
    // Dynamically typed content: std::string, const char*, NSData or
    // JsonValue as above; empty gives nothing; anything else is unsupported.
    template <class Any>
    requires std::same_as<Any, std::any>
    [[nodiscard]] static std::optional<JsonValue> parse(const Any& content) {
        return parseDynamic(content);
    }
    [[nodiscard]] static std::optional<JsonValue> parseDynamic(const std::any& content);

    // Compact text, or nothing.
    [[nodiscard]] static std::optional<std::string> stringify(const JsonValue& object);
    // Indented text (two spaces) when `pretty`, else compact.
    [[nodiscard]] static std::optional<std::string> stringifyPretty(const JsonValue& object,
                                                                    bool pretty);
    [[nodiscard]] static std::optional<std::string> stringifyOptions(const JsonValue& object,
                                                                     NSJSONWritingOptions options);
    [[nodiscard]] static std::optional<NSData> dataifyPretty(const JsonValue& object, bool pretty);
    [[nodiscard]] static std::optional<NSData> dataifyOptions(const JsonValue& object,
                                                              NSJSONWritingOptions options);

    // The same for a dynamically typed object (a JsonValue, text, number,
    // bool or null; anything else, such as a date, is refused). An empty
    // std::any is nothing in, nothing out.
    template <class Any>
    requires std::same_as<Any, std::any>
    [[nodiscard]] static std::optional<std::string> stringify(const Any& object) {
        return stringifyDynamic(object, 0);
    }
    [[nodiscard]] static std::optional<std::string> stringifyDynamic(const std::any& object,
                                                                     NSJSONWritingOptions options);
    [[nodiscard]] static std::optional<NSData> dataifyDynamic(const std::any& object,
                                                              NSJSONWritingOptions options);
};
