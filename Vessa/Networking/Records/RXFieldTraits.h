#pragma once
// Optional text for records: a server field that may be absent. Reflection
// sees it as a String field whose unset value travels as "nothing"
// (monostate), so the JSON mapper can leave it out when writing and the
// store can keep it as NULL.
#include <optional>
#include <string>

#include "Core/Reflection.h"

template <>
struct FieldTraits<std::optional<std::string>> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::String;
    static FieldValue toValue(const std::optional<std::string>& v) {
        if (!v) return std::monostate{};
        return *v;
    }
    [[nodiscard]] static bool fromValue(const FieldValue& v, std::optional<std::string>& out) {
        if (std::holds_alternative<std::monostate>(v)) {
            out.reset();
            return true;
        }
        auto* s = std::get_if<std::string>(&v);
        if (!s) return false;
        out = *s;
        return true;
    }
};

// The record field type for optional text.
using RXText = std::optional<std::string>;
