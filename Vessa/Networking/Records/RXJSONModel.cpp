/*
 * Maps records to and from JSON by walking their reflected fields. Reading goes from modelAt() to
 * fill(), which finds each field's value by its key path and hands it to convert(); a nested
 * record leads back to modelAt() one level deeper. Writing goes through dictionaryOf(), which
 * recurses in the same way and builds the nested dictionaries that dotted keys ask for. Both
 * directions take keys and ignored fields from the record's virtual methods and share one depth
 * limit. The first field that cannot be read ends the reading with an error.
 */
#include "Vessa/Networking/Records/RXJSONModel.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Core/FieldJson.h"
#include "Foundation/NSNumberFormatting.h"

namespace {

// Deeper than any reply; stops a hostile reply from exhausting the stack.
constexpr int kMaxDepth = 32;

// "d.name" gives "d" and "name". The result has at least one part, even for an empty key, and
// store() relies on that when it takes the last one.
std::vector<std::string> splitPath(const std::string& key) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t dot = key.find('.', start);
        parts.push_back(
            key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// The value at `key` (a dotted path), or nullptr when any step is missing.
const JsonValue* lookup(const JsonValue& dict, const std::string& key) {
    const JsonValue* node = &dict;
    for (const auto& part : splitPath(key)) {
        // A step into something that is not a dictionary counts as missing: with {"d": 5}, the
        // path "d.name" finds nothing.
        if (!node->is_object()) return nullptr;
        auto it = node->find(part);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

void store(JsonValue& dict, const std::string& key, JsonValue value) {
    JsonValue* node = &dict;
    auto parts = splitPath(key);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        JsonValue& next = (*node)[parts[i]];
        // A new or non-dictionary value on the path is replaced by an empty dictionary, so writing
        // "d.name" discards a plain value stored earlier under "d".
        if (!next.is_object()) next = JsonValue::object();
        node = &next;
    }
    (*node)[parts.back()] = std::move(value);
}

std::string numberText(const JsonValue& j) {
    // Unsigned is tested first because the integer test also accepts unsigned values, and one
    // above the int64 maximum would come out wrong through the signed branch.
    if (j.is_number_unsigned()) return std::to_string(j.get<uint64_t>());
    if (j.is_number_integer()) return std::to_string(j.get<int64_t>());
    return NSNumberFormatting::plain(j.get<double>());
}

// Whole text as an integer ("12", "-3"); no blanks, no trailing bytes.
std::optional<int64_t> parseInt(const std::string& s) {
    if (s.empty()) return std::nullopt;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise reject good text.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll skips leading blanks and stops at the first strange character, so both are checked
    // here: " 12" and "12x" are refused.
    if (errno != 0 || end != s.c_str() + s.size() || std::isspace((unsigned char)s[0])) {
        return std::nullopt;
    }
    return int64_t(v);
}

std::optional<double> parseDouble(const std::string& s) {
    if (s.empty() || std::isspace((unsigned char)s[0])) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "inf" and "nan"; the finite test keeps them out of the fields.
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int64_t> jsonToInt(const JsonValue& j) {
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        // A value above the int64 maximum is refused, since the cast would not keep it.
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return int64_t(u);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        // The bound lies just below 2^63, about 9.22e18. Casting a double outside the int64 range
        // is undefined, so such values are refused first.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        return int64_t(d);  // the platform mapper truncated toward zero
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        // The integer parse goes first to keep every digit of long numbers, which a double would
        // round above 2^53. "3.7" fails it and then becomes 3 through the double.
        if (auto i = parseInt(s)) return i;
        if (auto d = parseDouble(s); d && std::fabs(*d) < 9.2e18) return int64_t(*d);
    }
    return std::nullopt;
}

std::optional<double> jsonToDouble(const JsonValue& j) {
    if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) return parseDouble(j.get_ref<const std::string&>());
    return std::nullopt;
}

// Any nonzero number is true, even 0.5. Text must be one of the listed spellings, so "2" and
// "True" have no boolean value.
std::optional<bool> jsonToBool(const JsonValue& j) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number()) return j.get<double>() != 0;
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "1" || s == "true" || s == "YES" || s == "yes") return true;
        if (s == "0" || s == "false" || s == "NO" || s == "no") return false;
    }
    return std::nullopt;
}

// Declared ahead because the calls form a loop: modelAt(), fill(), convert() and modelAt() again
// for a nested record.
Ref<RXJSONModel> modelAt(const ClassInfo& cls, const JsonValue& dict, NSError* error, int depth);

// Scalars of a reply are read leniently: numbers may come as text and
// text as numbers.
std::optional<FieldValue> convertScalar(const FieldInfo& field, const JsonValue& j) {
    switch (field.kind) {
        case FieldKind::String:
            if (j.is_string()) return FieldValue(j.get<std::string>());
            // Booleans become "1" or "0", which jsonToBool() can read back.
            if (j.is_boolean()) return FieldValue(std::string(j.get<bool>() ? "1" : "0"));
            if (j.is_number()) return FieldValue(numberText(j));
            return std::nullopt;
        case FieldKind::Int:
            if (auto i = jsonToInt(j)) return FieldValue(*i);
            return std::nullopt;
        case FieldKind::Double:
            if (auto d = jsonToDouble(j)) return FieldValue(*d);
            return std::nullopt;
        case FieldKind::Float:
            if (auto d = jsonToDouble(j)) return FieldValue(float(*d));
            return std::nullopt;
        case FieldKind::Date:
            if (auto d = jsonToDouble(j)) return FieldValue(FieldDate{*d});
            return std::nullopt;
        case FieldKind::Bool:
            if (auto b = jsonToBool(j)) return FieldValue(*b);
            return std::nullopt;
        // Whole numbers stay integers and the rest become doubles: "12" gives integer 12 and "1.5"
        // gives 1.5. A JSON integer too large for int64 is refused, not rounded to a double.
        case FieldKind::Number: {
            if (j.is_number_integer() || j.is_boolean()) {
                if (auto i = jsonToInt(j)) return FieldValue(*i);
                return std::nullopt;
            }
            if (j.is_string()) {
                if (auto i = parseInt(j.get_ref<const std::string&>())) return FieldValue(*i);
            }
            if (auto d = jsonToDouble(j)) return FieldValue(*d);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// JSON -> the field's value; nullopt when it cannot be converted.
std::optional<FieldValue> convert(const FieldInfo& field, const JsonValue& j, NSError* error,
                                  int depth) {
    const platform::FieldJsonReader reader{
        .scalar = convertScalar,
        .record = [error, depth](const FieldInfo& f, const JsonValue& item) -> Ref<NSObject> {
            // Only a dictionary can become a record; anything else gives nullptr without setting
            // an error. The depth grows here, once per nested record.
            if (!f.recordClass || !item.is_object()) return nullptr;
            return modelAt(*f.recordClass, item, error, depth + 1);
        },
    };
    return platform::fieldValueFromJson(field, j, reader);
}

NSError modelError(int64_t code, std::string description) {
    return NSError::make(RXJSONModelErrorDomain, code, std::move(description));
}

bool fill(RXJSONModel& model, const JsonValue& dict, NSError* error, int depth) {
    const ClassInfo& cls = model.objcClass();
    // The top record has depth 0, so depth 32 is still read and 33 fails, with the same error code
    // as an input that is not a dictionary.
    if (!dict.is_object() || depth > kMaxDepth) {
        setError(error, modelError(RXJSONModelErrorInvalidData,
                                   std::string(cls.name()) + ": the input is not a dictionary"));
        return false;
    }
    model.validateKeyMapper();
    for (const FieldInfo* f : allFields(cls, FieldOrder::BasesThenOwn)) {
        if (model.propertyIsIgnored(f->name)) continue;
        const std::string key = model.keyForProperty(f->name);
        const JsonValue* j = lookup(dict, key);
        // Null is treated like an absent key. An optional field is then skipped and keeps the
        // value it already holds, which matters when a record is filled a second time.
        if (!j || j->is_null()) {
            if (model.propertyIsOptional(f->name)) continue;
            setError(error, modelError(RXJSONModelErrorMissingKey,
                                       std::string(cls.name()) + ": the required key \"" + key +
                                           "\" of property " + f->name + " is missing"));
            return false;
        }
        // Errors of nested records are collected apart, so the caller's error is written only once
        // this field has finally failed.
        NSError inner;
        auto value = convert(*f, *j, &inner, depth);
        bool stored = value && f->set(model, *value);
        if (!stored && value && f->kind == FieldKind::Number) {
            // An integer number field given a fraction: truncate, as the
            // integer fields do.
            if (auto* d = std::get_if<double>(&*value); d && std::fabs(*d) < 9.2e18) {
                // If the field refused the double, its whole part is tried: 2.9 is stored as 2.
                // The range test above keeps the cast defined.
                stored = f->set(model, FieldValue(int64_t(*d)));
            }
        }
        if (!stored) {
            // A domain is present only if a nested record reported a failure. That error names the
            // inner class and key, so it is passed on in place of the general mismatch.
            if (!inner.domain.empty()) {
                setError(error, std::move(inner));
            } else {
                setError(error, modelError(RXJSONModelErrorTypeMismatch,
                                           std::string(cls.name()) + ": the value under \"" + key +
                                               "\" does not fit property " + f->name));
            }
            return false;
        }
    }
    return true;
}

Ref<RXJSONModel> modelAt(const ClassInfo& cls, const JsonValue& dict, NSError* error, int depth) {
    // The class is known only at run time, so the new object is tested before use; a class outside
    // RXJSONModel ends in the error below.
    auto model = std::dynamic_pointer_cast<RXJSONModel>(cls.alloc());
    if (!model) {
        setError(error, modelError(RXJSONModelErrorNotARecord,
                                   std::string(cls.name()) + " is not a record class"));
        return nullptr;
    }
    // A half-filled record is dropped here, whereas fillFromDictionary() leaves it with its
    // caller.
    if (!fill(*model, dict, error, depth)) return nullptr;
    return model;
}

JsonValue dictionaryOf(const NSObject& object, int depth) {
    // The object may be of another class. It is then written under its plain field names, with no
    // ignored fields.
    auto* model = dynamic_cast<const RXJSONModel*>(&object);
    JsonValue out = JsonValue::object();
    // Beyond the limit an empty dictionary is written and no error is raised. This also ends a
    // chain of records that leads back to itself.
    if (depth > kMaxDepth) return out;
    if (model) model->validateKeyMapper();
    // A field without a value is left out of the dictionary.
    const platform::FieldJsonWriter writer{
        .absentAsNull = false,
        .record = [depth](const NSObject& r) { return dictionaryOf(r, depth + 1); },
    };
    for (const FieldInfo* f : allFields(object.objcClass(), FieldOrder::BasesThenOwn)) {
        if (model && model->propertyIsIgnored(f->name)) continue;
        auto j = platform::fieldValueToJson(f->get(object), writer);
        if (!j) continue;
        store(out, model ? model->keyForProperty(f->name) : f->name, std::move(*j));
    }
    return out;
}

}  // namespace

std::string RXJSONModel::keyForProperty(const std::string& name) const {
    // The map is built anew on each call. With {"name": "d.name"} the property "name" gives
    // "d.name"; an absent or non-text entry falls back to the property's own name.
    JsonValue map = keyMapperDictionary();
    auto it = map.find(name);
    if (it != map.end() && it->is_string()) return it->get<std::string>();
    return name;
}

bool RXJSONModel::propertyIsOptional(const std::string&) const {
    // By default no field is required, so a subclass must override this before a missing key can
    // fail the reading.
    return true;
}

bool RXJSONModel::propertyIsIgnored(const std::string&) const {
    return false;
}

bool RXJSONModel::fillFromDictionary(const JsonValue& dict, NSError* error) {
    return fill(*this, dict, error, 0);
}

Ref<RXJSONModel> RXJSONModel::modelOfClass(const ClassInfo& cls, const JsonValue& dict,
                                           NSError* error) {
    return modelAt(cls, dict, error, 0);
}

JsonValue RXJSONModel::toDictionary() const {
    return dictionaryOf(*this, 0);
}

std::string RXJSONModel::toJSONString() const {
    // The -1 puts everything on one line. The replace handler substitutes invalid UTF-8, on which
    // dump would throw by default.
    return toDictionary().dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

JsonValue RXJSONModel::joinedKeyMap(JsonValue parent, const JsonValue& own) {
    // The parent is a copy, so the caller's map is not changed. Either argument counts as empty if
    // it is not a dictionary. {"a": "x"} joined with {"a": "y", "b": "z"} gives {"a": "y", "b":
    // "z"}.
    if (!parent.is_object()) parent = JsonValue::object();
    if (own.is_object()) {
        for (auto it = own.begin(); it != own.end(); ++it) parent[it.key()] = it.value();
    }
    return parent;
}
