/*
 * Stores a call's outcome and turns it into text. An error takes precedence in description;
 * otherwise VSADescribeValue tries the known types in turn, asks objects for their own description
 * and calls itself for list elements.
 */
#include "Vessa/Result/VSAResult.h"

#include <vector>

#include "Core/NSAssertionHandler.h"
#include "Foundation/NSData.h"

VSAResult& VSAResult::initWithValue(std::any value, std::optional<NSError> error) {
    NSAssert(value.has_value() || error.has_value(), "value and error 至少有一个非空");
    NSAssert(!(value.has_value() && error.has_value()), "value and error 至少有一个为空");
    value_ = std::move(value);
    error_ = std::move(error);
    return *this;
}

std::string VSAResult::description() const {
    if (error_) return VSADescribeError(*error_);
    return VSADescribeValue(value_);
}

std::string VSADescribeError(const NSError& error) {
    return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
           error.localizedDescription + "\"";
}

// Each any_cast on a pointer gives null on a mismatch and matches the exact stored type only. An
// object held as a Ref to a subclass would therefore fall through to the type name at the end,
// which is why objectValue stores Ref<NSObject>.
std::string VSADescribeValue(const std::any& value) {
    if (!value.has_value()) return "(null)";
    if (auto* s = std::any_cast<std::string>(&value)) return *s;
    // A JSON string is returned without quotes; for the rest, the replace handler substitutes
    // invalid UTF-8 where dump would otherwise throw.
    if (auto* j = std::any_cast<JsonValue>(&value))
        return j->is_string() ? j->get<std::string>()
                              : j->dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    if (auto* o = std::any_cast<Ref<NSObject>>(&value)) return *o ? (*o)->description() : "(null)";
    if (auto* e = std::any_cast<NSError>(&value)) return VSADescribeError(*e);
    if (auto* d = std::any_cast<NSData>(&value))
        return "{length = " + std::to_string(d->length()) + "}";
    if (auto* list = std::any_cast<std::vector<std::any>>(&value)) {
        std::string out = "(";
        for (size_t i = 0; i < list->size(); ++i) {
            if (i) out += ", ";
            out += VSADescribeValue((*list)[i]);
        }
        return out + ")";
    }
    return std::string("<") + value.type().name() + ">";
}
