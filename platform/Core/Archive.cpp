#include "Core/Archive.h"

#include <optional>

#include "Core/Reflection.h"

namespace {

constexpr const char* kClassKey = "$class";
// Deeper nesting than any real record graph; stops cycles when archiving
// and stack exhaustion when reading a hostile file.
constexpr int kMaxDepth = 64;

JsonValue archiveAt(const NSObject& object, int depth);
Ref<NSObject> unarchiveAt(const JsonValue& json, int depth, const ClassInfo* expected);

JsonValue archiveValue(const FieldValue& value, int depth) {
    return std::visit(
        [&](const auto& v) -> JsonValue {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, std::optional<int64_t>> ||
                                 std::is_same_v<V, std::optional<double>>) {
                return v ? JsonValue(*v) : JsonValue(nullptr);
            } else if constexpr (std::is_same_v<V, std::set<std::string>>) {
                JsonValue arr = JsonValue::array();
                for (const auto& s : v) arr.push_back(s);
                return arr;
            } else if constexpr (std::is_same_v<V, FieldBytes>) {
                return platform::detail::base64Encode(v);
            } else if constexpr (std::is_same_v<V, FieldDate>) {
                return v.secondsSince1970;
            } else if constexpr (std::is_same_v<V, Ref<NSObject>>) {
                return v ? archiveAt(*v, depth + 1) : JsonValue(nullptr);
            } else if constexpr (std::is_same_v<V, FieldRecords>) {
                JsonValue arr = JsonValue::array();
                for (const auto& r : v) arr.push_back(r ? archiveAt(*r, depth + 1) : nullptr);
                return arr;
            } else {
                return JsonValue(v);  // string, int64, double, float, bool, JsonValue
            }
        },
        value);
}

JsonValue archiveAt(const NSObject& object, int depth) {
    if (depth > kMaxDepth) return nullptr;
    JsonValue out = JsonValue::object();
    out[kClassKey] = std::string(object.objcClass().name());
    for (const FieldInfo* f : allFields(object.objcClass(), FieldOrder::BasesThenOwn)) {
        out[f->name] = archiveValue(f->get(object), depth);
    }
    return out;
}

// JSON → FieldValue for one field; nullopt when the JSON has the wrong type.
std::optional<FieldValue> readValue(const FieldInfo& field, const JsonValue& j, int depth) {
    switch (field.kind) {
        case FieldKind::String:
            if (!j.is_string()) return std::nullopt;
            return FieldValue(j.get<std::string>());
        case FieldKind::Bool:
            if (!j.is_boolean()) return std::nullopt;
            return FieldValue(j.get<bool>());
        case FieldKind::Int:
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
            if (!j.is_number()) return std::nullopt;
            if (field.kind == FieldKind::Date) return FieldValue(FieldDate{j.get<double>()});
            return FieldValue(j.get<double>());
        case FieldKind::Number:
            if (j.is_null()) return FieldValue(std::monostate{});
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
        case FieldKind::Json:
            return FieldValue(j);
        case FieldKind::Set: {
            if (!j.is_array()) return std::nullopt;
            std::set<std::string> s;
            for (const auto& item : j) {
                if (!item.is_string()) return std::nullopt;
                s.insert(item.get<std::string>());
            }
            return FieldValue(std::move(s));
        }
        case FieldKind::Data: {
            if (!j.is_string()) return std::nullopt;
            auto bytes = platform::detail::base64Decode(j.get_ref<const std::string&>());
            if (!bytes) return std::nullopt;
            return FieldValue(std::move(*bytes));
        }
        case FieldKind::Record: {
            if (j.is_null()) return FieldValue(Ref<NSObject>());
            auto obj = unarchiveAt(j, depth + 1, field.recordClass);
            if (!obj) return std::nullopt;
            return FieldValue(std::move(obj));
        }
        case FieldKind::RecordArray: {
            if (!j.is_array()) return std::nullopt;
            FieldRecords list;
            for (const auto& item : j) {
                auto obj = unarchiveAt(item, depth + 1, field.recordClass);
                if (!obj) return std::nullopt;
                list.push_back(std::move(obj));
            }
            return FieldValue(std::move(list));
        }
    }
    return std::nullopt;
}

Ref<NSObject> unarchiveAt(const JsonValue& json, int depth, const ClassInfo* expected) {
    if (depth > kMaxDepth || !json.is_object()) return nullptr;
    auto cls = json.find(kClassKey);
    if (cls == json.end() || !cls->is_string()) return nullptr;
    const ClassInfo* info = NSClassFromString(cls->get_ref<const std::string&>());
    if (!info || (expected && !info->isSubclassOf(*expected))) return nullptr;
    Ref<NSObject> object = info->alloc();
    if (!object) return nullptr;
    for (const FieldInfo* f : allFields(*info, FieldOrder::BasesThenOwn)) {
        auto it = json.find(f->name);
        if (it == json.end()) continue;
        auto value = readValue(*f, *it, depth);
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

Ref<NSObject> copyByFields(const NSObject& object) {
    Ref<NSObject> copy = object.objcClass().alloc();
    if (!copy) return nullptr;
    for (const FieldInfo* f : allFields(object.objcClass(), FieldOrder::OwnThenBases)) {
        f->set(*copy, f->get(object));
    }
    return copy;
}
