/*
 * Turns record objects into JSON and back by walking their reflected fields, and clones objects by
 * the same walk without JSON. archiveAt and unarchiveAt handle one object and its class name; the
 * shared FieldJson functions handle each field's value and call back into them for nested records,
 * one depth level further down. A nested part that cannot be read fails its parent too, so one bad
 * record makes unarchive return nullptr for the whole tree.
 */
#include "Core/Archive.h"

#include <limits>
#include <optional>

#include "Core/FieldJson.h"
#include "Core/Reflection.h"

namespace {

constexpr const char* kClassKey = "$class";
// Deeper nesting than any real record graph; stops cycles when archiving
// and stack exhaustion when reading a hostile file.
constexpr int kMaxDepth = 64;

JsonValue archiveAt(const NSObject& object, int depth);
Ref<NSObject> unarchiveAt(const JsonValue& json, int depth, const ClassInfo* expected);

// Dereferencing the result needs absentAsNull: with it an unset value comes back as JSON null, so
// the optional is filled in every case.
JsonValue archiveValue(const FieldValue& value, int depth) {
    const platform::FieldJsonWriter writer{
        .absentAsNull = true,
        .record = [depth](const NSObject& r) { return archiveAt(r, depth + 1); },
    };
    return *platform::fieldValueToJson(value, writer);
}

JsonValue archiveAt(const NSObject& object, int depth) {
    // The top object is at depth 0, so objects at depths 0 to 64 are written and one at depth 65
    // becomes null. Two records that point at each other therefore end in a null instead of
    // recursing forever.
    if (depth > kMaxDepth) return nullptr;
    JsonValue out = JsonValue::object();
    out[kClassKey] = std::string(object.objcClass().name());
    for (const FieldInfo* f : allFields(object.objcClass(), FieldOrder::BasesThenOwn)) {
        out[f->name] = archiveValue(f->get(object), depth);
    }
    return out;
}

// Scalars of an archive are read strictly: the app wrote them itself.
std::optional<FieldValue> readScalar(const FieldInfo& field, const JsonValue& j) {
    switch (field.kind) {
        case FieldKind::String:
            if (!j.is_string()) return std::nullopt;
            return FieldValue(j.get<std::string>());
        case FieldKind::Bool:
            if (!j.is_boolean()) return std::nullopt;
            return FieldValue(j.get<bool>());
        case FieldKind::Int:
            // The unsigned test has to come first, because is_number_integer() is also true for
            // unsigned numbers. Without the range check 9223372036854775808 (2^63) would turn
            // negative in int64_t; here it is refused.
            if (j.is_number_unsigned()) {
                auto u = j.get<uint64_t>();
                if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
                return FieldValue(int64_t(u));
            }
            if (!j.is_number_integer()) return std::nullopt;
            return FieldValue(j.get<int64_t>());
        case FieldKind::Double:
        case FieldKind::Float:
        case FieldKind::Date:
            // Integers pass as well, so 3 reads back as 3.0.
            if (!j.is_number()) return std::nullopt;
            if (field.kind == FieldKind::Date) return FieldValue(FieldDate{j.get<double>()});
            return FieldValue(j.get<double>());
        case FieldKind::Number:
            if (j.is_null()) return FieldValue(std::monostate{});
            // Keeps the integer or floating form of the number: 7 comes back as int64_t and 7.5 as
            // double. An unsigned value above the int64_t maximum is not refused as it is for Int,
            // but falls through to double and may lose its low digits.
            if (j.is_number_integer() && !j.is_number_unsigned()) {
                return FieldValue(j.get<int64_t>());
            }
            if (!j.is_number()) return std::nullopt;
            if (j.is_number_unsigned()) {
                auto u = j.get<uint64_t>();
                if (u <= uint64_t(std::numeric_limits<int64_t>::max())) {
                    return FieldValue(int64_t(u));
                }
            }
            return FieldValue(j.get<double>());
        default:
            return std::nullopt;
    }
}

// JSON → FieldValue for one field; nullopt when the JSON has the wrong type.
std::optional<FieldValue> readValue(const FieldInfo& field, const JsonValue& j, int depth) {
    const platform::FieldJsonReader reader{
        .scalar = readScalar,
        .record =
            [depth](const FieldInfo& f, const JsonValue& item) {
                // The field's declared class goes along as the expected class, and depth + 1 makes
                // the limit count nested records on the way in as on the way out.
                return unarchiveAt(item, depth + 1, f.recordClass);
            },
        .nullRecordIsNone = true,
    };
    return platform::fieldValueFromJson(field, j, reader);
}

Ref<NSObject> unarchiveAt(const JsonValue& json, int depth, const ClassInfo* expected) {
    if (depth > kMaxDepth || !json.is_object()) return nullptr;
    auto cls = json.find(kClassKey);
    if (cls == json.end() || !cls->is_string()) return nullptr;
    const ClassInfo* info = NSClassFromString(cls->get_ref<const std::string&>());
    // A null `expected`, as unarchive passes for the top object, lets any class through. For a
    // nested record this test keeps an archive from putting an object of an unrelated class into a
    // typed field.
    if (!info || (expected && !info->isSubclassOf(*expected))) return nullptr;
    Ref<NSObject> object = info->alloc();
    if (!object) return nullptr;
    for (const FieldInfo* f : allFields(*info, FieldOrder::BasesThenOwn)) {
        auto it = json.find(f->name);
        if (it == json.end()) continue;
        auto value = readValue(*f, *it, depth);
        // Has to come before the failure test below: null in a String field yields no value from
        // readScalar, and would otherwise refuse the whole object.
        if (!value && it->is_null()) {
            // An unset optional field is archived as null: it reads back
            // unset, and a field that cannot be unset keeps its default.
            f->set(*object, FieldValue(std::monostate{}));
            continue;
        }
        if (!value || !f->set(*object, *value)) return nullptr;
    }
    return object;
}

}  // namespace

JsonValue archive(const NSObject& object) {
    return archiveAt(object, 0);
}

Ref<NSObject> unarchive(const JsonValue& json) {
    return unarchiveAt(json, 0, nullptr);
}

// Values go straight from get to set, so no depth limit is needed: a record that refers back to
// `object` is copied as a reference and never walked into.
Ref<NSObject> copyByFields(const NSObject& object) {
    Ref<NSObject> copy = object.objcClass().alloc();
    if (!copy) return nullptr;
    for (const FieldInfo* f : allFields(object.objcClass(), FieldOrder::OwnThenBases)) {
        f->set(*copy, f->get(object));
    }
    return copy;
}
