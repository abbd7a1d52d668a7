/*
 * Turns JSON values and ranges into the text that guard log entries are built from. Only
 * reportMissingOperation writes an entry itself, using the class name chosen by value kind.
 */
#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded::detail {

std::string describeJson(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::string:
            // Returned directly, since dump() would add quotes and escapes.
            return value.get<std::string>();
        case JsonValue::value_t::boolean:
            return value.get<bool>() ? "1" : "0";
        case JsonValue::value_t::null:
            return "<null>";
        case JsonValue::value_t::discarded:
            return "(null)";
        default:
            // The replace handler substitutes invalid UTF-8; the default strict one would throw
            // while an entry is being built.
            return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    }
}

std::string describeRange(NSRange range) {
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

const char* jsonClassName(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::object:
            return "NSDictionary";
        case JsonValue::value_t::array:
            return "NSArray";
        case JsonValue::value_t::string:
            return "NSString";
        case JsonValue::value_t::null:
            return "NSNull";
        // Booleans land here along with integers and floats.
        default:
            return "NSNumber";
    }
}

void reportMissingOperation(const JsonValue& receiver, const char* operation) {
    VSA_GUARD_LOG("[" + std::string(jsonClassName(receiver)) + " " + operation + "]");
}

}  // namespace vsa::guarded::detail
