/*
 * Lists and finds reflected fields along a class chain, and converts numeric field values between
 * representations. The nullable-number converters first settle nil and optional inputs, then hand
 * plain numbers to the two shared helpers. A refused value returns false and leaves the output as
 * it was.
 */
#include "Core/Reflection.h"

#include <algorithm>
#include <cmath>

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::String:
            return "string";
        case FieldKind::Int:
            return "int";
        case FieldKind::Double:
            return "double";
        case FieldKind::Float:
            return "float";
        case FieldKind::Bool:
            return "bool";
        case FieldKind::Number:
            return "number";
        case FieldKind::Json:
            return "json";
        case FieldKind::Set:
            return "set";
        case FieldKind::Data:
            return "data";
        case FieldKind::Date:
            return "date";
        case FieldKind::Record:
            return "record";
        case FieldKind::RecordArray:
            return "record-array";
    }
    return "?";
}

std::vector<const FieldInfo*> allFields(const ClassInfo& cls, FieldOrder order) {
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = &cls; c; c = c->superclass()) chain.push_back(c);
    // Only the class order flips; fields within a class keep declaration order. For B with (a)(b)
    // and its subclass D with (c), the result is a, b, c here and c, a, b otherwise.
    if (order == FieldOrder::BasesThenOwn) std::reverse(chain.begin(), chain.end());
    std::vector<const FieldInfo*> out;
    for (const ClassInfo* c : chain) {
        for (const FieldInfo& f : c->fields()) out.push_back(&f);
    }
    return out;
}

// Searches from the most derived class upwards, so a redeclared name resolves to the subclass's
// field, whereas allFields() returns both.
const FieldInfo* findField(const ClassInfo& cls, std::string_view name) {
    for (const ClassInfo* c = &cls; c; c = c->superclass()) {
        for (const FieldInfo& f : c->fields()) {
            if (f.name == name) return &f;
        }
    }
    return nullptr;
}

namespace platform::detail {

bool numberToInt64(const FieldValue& v, int64_t& out) {
    if (auto* i = std::get_if<int64_t>(&v)) {
        out = *i;
        return true;
    }
    // The range test below is lopsided because -2^63 fits int64_t exactly but 2^63 is one past its
    // maximum. Checking before the cast matters: converting an out-of-range double is undefined
    // behaviour. Bools and strings are refused too.
    double d = 0;
    if (auto* p = std::get_if<double>(&v)) {
        d = *p;
    } else if (auto* f = std::get_if<float>(&v)) {
        d = *f;
    } else {
        return false;
    }
    // Only a whole number in range is an integer; 2.5 is a wrong type here.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0) {
        return false;
    }
    out = int64_t(d);
    return true;
}

bool numberToDouble(const FieldValue& v, double& out) {
    if (auto* d = std::get_if<double>(&v)) {
        out = *d;
    } else if (auto* f = std::get_if<float>(&v)) {
        out = *f;
    } else if (auto* i = std::get_if<int64_t>(&v)) {
        // Integers beyond 2^53 in magnitude may round: 9007199254740993 becomes 9007199254740992.
        out = double(*i);
    } else {
        return false;
    }
    return true;
}

}  // namespace platform::detail

bool FieldTraits<std::optional<int64_t>>::fromValue(const FieldValue& v,
                                                    std::optional<int64_t>& out) {
    if (std::holds_alternative<std::monostate>(v)) {
        out.reset();
        return true;
    }
    if (auto* o = std::get_if<std::optional<int64_t>>(&v)) {
        out = *o;
        return true;
    }
    if (auto* o = std::get_if<std::optional<double>>(&v)) {
        if (!*o) {
            out.reset();
            return true;
        }
        // Unwrapped to a plain double, the value recurses once and meets the whole-number check:
        // 3.0 is stored as 3, while 2.5 is refused.
        return fromValue(FieldValue(**o), out);
    }
    int64_t i = 0;
    if (!platform::detail::numberToInt64(v, i)) return false;
    out = i;
    return true;
}

bool FieldTraits<std::optional<double>>::fromValue(const FieldValue& v,
                                                   std::optional<double>& out) {
    if (std::holds_alternative<std::monostate>(v)) {
        out.reset();
        return true;
    }
    if (auto* o = std::get_if<std::optional<double>>(&v)) {
        out = *o;
        return true;
    }
    // Unlike the opposite direction, this needs no check, since every int64_t has a double
    // approximation.
    if (auto* o = std::get_if<std::optional<int64_t>>(&v)) {
        if (*o) {
            out = double(**o);
        } else {
            out.reset();
        }
        return true;
    }
    double d = 0;
    if (!platform::detail::numberToDouble(v, d)) return false;
    out = d;
    return true;
}
