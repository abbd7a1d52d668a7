/*
 * Maps field values to JSON and back for the shapes that callers share: sets, bytes, records and
 * record arrays. What differs between callers comes in through the writer and reader: how an
 * absent value is shown, how strictly scalars are read, and how a record is converted. Recursion
 * into nested records happens only through their record callbacks.
 */
#include "Core/FieldJson.h"

#include "Core/Base64.h"

namespace platform {

std::optional<JsonValue> fieldValueToJson(const FieldValue& value, const FieldJsonWriter& writer) {
    // Gives "no value" its two forms: JSON null when the writer asks for it, otherwise nullopt,
    // which tells the caller that there is nothing to write.
    const auto absent = [&]() -> std::optional<JsonValue> {
        if (writer.absentAsNull) return JsonValue(nullptr);
        return std::nullopt;
    };
    return std::visit(
        [&](const auto& v) -> std::optional<JsonValue> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return absent();
            } else if constexpr (std::is_same_v<V, std::optional<int64_t>> ||
                                 std::is_same_v<V, std::optional<double>>) {
                return v ? JsonValue(*v) : absent();
            } else if constexpr (std::is_same_v<V, JsonValue>) {
                return v.is_null() ? absent() : v;
            } else if constexpr (std::is_same_v<V, std::set<std::string>>) {
                // std::set iterates in sorted order, so equal sets give equal arrays: "b" and "a"
                // are written as ["a","b"]. An empty set is an empty array, not an absent value.
                JsonValue arr = JsonValue::array();
                for (const auto& s : v) arr.push_back(s);
                return arr;
            } else if constexpr (std::is_same_v<V, FieldBytes>) {
                return JsonValue(detail::base64Encode(v));
            } else if constexpr (std::is_same_v<V, FieldDate>) {
                return JsonValue(v.secondsSince1970);
            } else if constexpr (std::is_same_v<V, Ref<NSObject>>) {
                return v ? writer.record(*v) : absent();
            } else if constexpr (std::is_same_v<V, FieldRecords>) {
                JsonValue arr = JsonValue::array();
                for (const auto& r : v) {
                    // With absentAsNull a null entry keeps its place in the array. Without it the
                    // entry is dropped, so a list of record, null, record is written with two
                    // elements and later positions shift.
                    if (r)
                        arr.push_back(writer.record(*r));
                    else if (writer.absentAsNull)
                        arr.push_back(nullptr);
                }
                return arr;
            } else {
                return JsonValue(v);  // text, integer, double, float, bool
            }
        },
        value);
}

// An empty result means that the JSON does not fit the field. That differs from a FieldValue that
// holds monostate or a null record, which is a successful read of an unset value.
std::optional<FieldValue> fieldValueFromJson(const FieldInfo& field, const JsonValue& j,
                                             const FieldJsonReader& reader) {
    switch (field.kind) {
        case FieldKind::String:
        case FieldKind::Bool:
        case FieldKind::Int:
        case FieldKind::Double:
        case FieldKind::Float:
        case FieldKind::Date:
        case FieldKind::Number:
            return reader.scalar(field, j);
        case FieldKind::Json:
            // Accepts JSON of any type, null included, so this kind never fails.
            return FieldValue(j);
        case FieldKind::Set: {
            if (!j.is_array()) return std::nullopt;
            std::set<std::string> s;
            for (const auto& item : j) {
                // One item that is not a string refuses the whole set, while repeated strings
                // simply collapse into one.
                if (!item.is_string()) return std::nullopt;
                s.insert(item.get<std::string>());
            }
            return FieldValue(std::move(s));
        }
        case FieldKind::Data: {
            if (!j.is_string()) return std::nullopt;
            // Decodes in strict mode, so a line break inside the text fails the field.
            auto bytes = detail::base64Decode(j.get_ref<const std::string&>());
            if (!bytes) return std::nullopt;
            return FieldValue(std::move(*bytes));
        }
        case FieldKind::Record: {
            // Without nullRecordIsNone a null goes on to reader.record, which decides what it
            // means.
            if (j.is_null() && reader.nullRecordIsNone) return FieldValue(Ref<NSObject>());
            auto obj = reader.record(field, j);
            if (!obj) return std::nullopt;
            return FieldValue(std::move(obj));
        }
        case FieldKind::RecordArray: {
            if (!j.is_array()) return std::nullopt;
            FieldRecords list;
            for (const auto& item : j) {
                auto obj = reader.record(field, item);
                // A single unreadable item refuses the whole array, so the list never comes back
                // shorter than the JSON.
                if (!obj) return std::nullopt;
                list.push_back(std::move(obj));
            }
            return FieldValue(std::move(list));
        }
    }
    // Reached only for a kind that the switch does not name, since each case returns.
    return std::nullopt;
}

}  // namespace platform
