/*
 * Reads and writes JSON and turns every failure into an empty optional. Text and bytes meet in
 * parseBytes, while a JsonValue is only checked and passed through. Writing always produces bytes
 * first, inside write(), which does the catching and logging; the text forms convert those bytes
 * afterwards. No state is kept between calls.
 */
#include "Vessa/JSON/JSON.h"

#include <exception>
#include <functional>
#include <typeinfo>

#include "Foundation/NSError.h"
#include "Kits/Logging/LogFacade.h"

namespace {

// The text "null" gives a filled optional holding a JSON null, so callers must test the optional
// and not the value to detect failure.
std::optional<JsonValue> parseBytes(const NSData& data) {
    if (data.empty()) return std::nullopt;
    try {
        // A malformed text is an ordinary failure: nothing, and no log.
        return NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingAllowFragments);
    } catch (const std::exception& e) {
        LOG_ERROR("%s %s", e.what(), "(null)");
        return std::nullopt;
    }
}

// The serializer refuses what it cannot write (wrong top level, a value of
// no JSON type, a NaN): that refusal is logged at error level.
std::optional<NSData> write(const std::function<std::optional<NSData>(NSError*)>& serialize) {
    // Runs the serializer with a fresh error and keeps exceptions from reaching the caller. A
    // failure with another error code also gives nothing, but without a log line.
    try {
        NSError error;
        auto data = serialize(&error);
        if (!data && error.code == NSPropertyListWriteInvalidError)
            LOG_ERROR("%s %s", error.localizedDescription.c_str(), "(null)");
        return data;
    } catch (const std::exception& e) {
        LOG_ERROR("%s %s", e.what(), "(null)");
        return std::nullopt;
    }
}

std::optional<std::string> toText(const std::optional<NSData>& data) {
    if (!data) return std::nullopt;
    return data->toString();
}

// 0 means no option set, which is the compact form.
NSJSONWritingOptions prettyOptions(bool pretty) {
    return pretty ? NSJSONWritingPrettyPrinted : 0;
}

}  // namespace

std::optional<JsonValue> JSON::parse(std::string_view text) {
    return parseBytes(NSData::fromString(text));
}

std::optional<JsonValue> JSON::parse(const char* text) {
    // Building a string_view from a null pointer is undefined, so null has to be caught first.
    if (!text) return std::nullopt;
    return parse(std::string_view(text));
}

// A std::string converts to a string_view as well as to a JsonValue; this exact match keeps such a
// call from being ambiguous.
std::optional<JsonValue> JSON::parse(const std::string& text) {
    return parse(std::string_view(text));
}

std::optional<JsonValue> JSON::parse(const NSData& data) {
    return parseBytes(data);
}

// Text held in a JsonValue string is not parsed here: it counts as unsupported content like an
// array or a number. The replace handler keeps the log call from throwing on invalid UTF-8.
std::optional<JsonValue> JSON::parse(const JsonValue& content) {
    if (content.is_object()) return content;
    LOG_WARNING("unsupport content %s",
                content.dump(-1, ' ', false, JsonValue::error_handler_t::replace).c_str());
    return std::nullopt;
}

// any_cast matches the exact stored type without conversions, so a std::string_view or a plain
// char* inside the std::any ends at the warning. A stored null const char* is handled by the
// overload it goes to.
std::optional<JsonValue> JSON::parseDynamic(const std::any& content) {
    if (!content.has_value()) return std::nullopt;
    if (auto* s = std::any_cast<std::string>(&content)) return parse(std::string_view(*s));
    if (auto* c = std::any_cast<const char*>(&content)) return parse(*c);
    if (auto* d = std::any_cast<NSData>(&content)) return parse(*d);
    if (auto* j = std::any_cast<JsonValue>(&content)) return parse(*j);
    LOG_WARNING("unsupport content %s", content.type().name());
    return std::nullopt;
}

std::optional<std::string> JSON::stringify(const JsonValue& object) {
    return stringifyOptions(object, 0);
}

std::optional<std::string> JSON::stringifyPretty(const JsonValue& object, bool pretty) {
    return stringifyOptions(object, prettyOptions(pretty));
}

std::optional<std::string> JSON::stringifyOptions(const JsonValue& object,
                                                  NSJSONWritingOptions options) {
    return toText(dataifyOptions(object, options));
}

std::optional<NSData> JSON::dataifyPretty(const JsonValue& object, bool pretty) {
    return dataifyOptions(object, prettyOptions(pretty));
}

std::optional<NSData> JSON::dataifyOptions(const JsonValue& object, NSJSONWritingOptions options) {
    // write() calls the lambda before it returns, so capturing the arguments by reference is
    // enough.
    return write([&](NSError* error) {
        return NSJSONSerialization::dataWithJSONObject(object, options, error);
    });
}

std::optional<std::string> JSON::stringifyDynamic(const std::any& object,
                                                  NSJSONWritingOptions options) {
    return toText(dataifyDynamic(object, options));
}

std::optional<NSData> JSON::dataifyDynamic(const std::any& object, NSJSONWritingOptions options) {
    // An empty std::any returns before write(), so it leaves no log line.
    if (!object.has_value()) return std::nullopt;
    return write([&](NSError* error) {
        return NSJSONSerialization::dataWithDynamicObject(object, options, error);
    });
}
