/*
 * Turns a record's fields into the values of its table row and back. bgColumnsFor walks a class
 * and its bases to list the columns; bgEncodeColumn and bgDecodeColumn then move one value at a
 * time, through the field itself or through the callbacks of an extra column. JSON, sets and
 * nested records become JSON text in which each element is wrapped in a one-key object naming its
 * kind, with inner containers and records held as strings of JSON. The declared extras and kinds
 * sit in two registries under one mutex, and each declaration raises a generation number by which
 * holders of older column lists can tell that they are stale.
 */
#include "PhoneClient/Modules/Chat/M/Store/BGValueCodec.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "Core/BoundedJson.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"

namespace chat::store {
namespace {

// These markers are part of the text in stored rows. With a changed spelling, unwrapElement would
// no longer recognise elements already written and would hand them back still wrapped. BGSet and
// BGData are accepted on reading, though wrapElement does not produce them.
constexpr const char* kValueKey = "BGValue";
constexpr const char* kArrayKey = "BGArray";
constexpr const char* kSetKey = "BGSet";
constexpr const char* kDictionaryKey = "BGDictionary";
constexpr const char* kDataKey = "BGData";
constexpr std::string_view kModelPrefix = "BGModel*";

// Without a precision argument to_chars writes the shortest text that reads back as the same
// double, whatever the locale: 0.1 gives "0.1". That form fits well within 64 bytes, so the result
// code is not tested.
std::string decimalText(double d) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

// The whole text must be one decimal integer in range: "12" gives 12, while "", " 12", "+12",
// "12a" and a number beyond 64 bits give nullopt.
std::optional<int64_t> parseInt(const std::string& s) {
    int64_t v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// strtod skips leading white space, so " 1.5" is accepted, but anything after the number, as in
// "1.5x", makes `end` stop short and gives nullopt.
std::optional<double> parseDouble(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

// An inner container is wrapped in turn and then stored as a string, so each level of nesting is
// escaped once more: the element [1] becomes {"BGArray":"[{\"BGValue\":1}]"}. The replace handler
// substitutes invalid UTF-8, where the default one would throw out of dump.
JsonValue wrapElement(const JsonValue& v) {
    if (v.is_array())
        return JsonValue{
            {kArrayKey, bgWrapJson(v).dump(-1, ' ', false, JsonValue::error_handler_t::replace)}};
    if (v.is_object())
        return JsonValue{{kDictionaryKey,
                          bgWrapJson(v).dump(-1, ' ', false, JsonValue::error_handler_t::replace)}};
    return JsonValue{{kValueKey, v}};
}

// Bad text gives a discarded value, not a JSON null, so callers can tell it from a stored "null".
// A discarded value is neither array nor object, so an is_array or is_object test rejects it too.
JsonValue parseOrNull(const std::string& text) {
    return platform::parseJsonBounded(text).value.value_or(
        JsonValue(JsonValue::value_t::discarded));
}

// Takes off exactly one wrapper; whatever does not look like one comes back unchanged, so
// unwrapped elements are read as well. A caller's own {"BGValue":5} inside an array survives the
// round trip, because it was stored as a BGDictionary whose entry "BGValue" is itself wrapped.
JsonValue unwrapElement(const JsonValue& v) {
    if (!v.is_object() || v.size() != 1) return v;
    auto it = v.begin();
    const std::string& key = it.key();
    const JsonValue& inner = it.value();
    if (key == kValueKey || key == kDataKey) return inner;
    // The remaining markers carry JSON as text, so with any other content the object is ordinary
    // data that happens to have one key.
    if (!inner.is_string()) return v;
    if (key == kArrayKey || key == kSetKey || key == kDictionaryKey) {
        JsonValue nested = parseOrNull(inner.get<std::string>());
        // Damaged inner text costs only this element, which becomes null; its neighbours are still
        // read.
        return nested.is_discarded() ? JsonValue() : bgUnwrapJson(nested);
    }
    // A record's object holds encoded column values, so it is returned as parsed and unwrapRecord
    // decodes each value by its column.
    if (key.rfind(kModelPrefix, 0) == 0) {
        JsonValue nested = parseOrNull(inner.get<std::string>());
        return nested.is_discarded() ? JsonValue() : nested;
    }
    return v;
}

JsonValue sqlToJson(const BGSqlValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return nullptr;
}

BGSqlValue jsonToSql(const JsonValue& j) {
    // The integer test comes first because is_number is also true for integers; as a double, a
    // value above 2^53 could lose its last digits. Null, arrays and objects end as monostate,
    // which the decoders treat as NULL.
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number()) return j.get<double>();
    if (j.is_boolean()) return int64_t(j.get<bool>());
    if (j.is_string()) return j.get<std::string>();
    return std::monostate{};
}

std::atomic<uint64_t> gLayoutGeneration{1};

// Guards both registries below. As function statics they are built on first use, so a declaration
// made during the static initialisation of another file finds them ready.
std::mutex& extrasMutex() {
    static std::mutex m;
    return m;
}
// Entries are never erased, so pointers into the vectors stay valid until a
// class declares its columns again (done once, at start-up).
std::map<const ClassInfo*, std::vector<BGExtraColumn>>& extrasRegistry() {
    static std::map<const ClassInfo*, std::vector<BGExtraColumn>> r;
    return r;
}

// Kinds that take the place of a column's own kind, by declaring class; bgColumnsFor applies them
// to subclasses too.
std::map<const ClassInfo*, std::vector<std::pair<std::string, FieldKind>>>& kindsRegistry() {
    static std::map<const ClassInfo*, std::vector<std::pair<std::string, FieldKind>>> r;
    return r;
}

// A nested record: its columns as an object of encoded column values.
JsonValue recordFields(const NSObject& record, const NSDateFormatter& dates, bool& ok) {
    JsonValue out = JsonValue::object();
    for (const BGColumn& c : bgColumnsFor(record.objcClass())) {
        // Nested records come back here through bgEncodeColumn. bgColumnsFor has released the
        // mutex by then, so the inner call can take it again. A column without a value gets no
        // key, and on reading its field stays as the class made it.
        auto value = bgEncodeColumn(c, record, dates, ok);
        if (value) out[c.name] = sqlToJson(*value);
    }
    return out;
}

// The class name goes into the key so that a subclass instance is rebuilt as its own class: a
// record of class Foo becomes {"BGModel*Foo":"{...}"}.
JsonValue wrapRecord(const NSObject& record, const NSDateFormatter& dates, bool& ok) {
    std::string key = std::string(kModelPrefix) + std::string(record.objcClass().name());
    return JsonValue{{key, recordFields(record, dates, ok)
                               .dump(-1, ' ', false, JsonValue::error_handler_t::replace)}};
}

// The class to build for a wrapped record: the one its key names when that
// is registered, can be made and fits `base`; else `fallback`.
const ClassInfo* wrappedClass(const JsonValue& wrapped, const ClassInfo& base,
                              const ClassInfo* fallback) {
    if (!wrapped.is_object() || wrapped.size() != 1) return fallback;
    const std::string& key = wrapped.begin().key();
    if (key.rfind(kModelPrefix, 0) != 0) return fallback;
    const ClassInfo* named = NSClassFromString(std::string_view(key).substr(kModelPrefix.size()));
    // The name comes from stored text, so it is used only within `base`; otherwise the field could
    // be handed an object of an unrelated class.
    if (named && named->hasFactory() && named->isSubclassOf(base)) return named;
    return fallback;
}

// Gives nullptr when there is no class to build, the element does not hold an object, or the
// allocation fails. Values are matched to columns by name, so unknown keys are ignored and the
// order of keys does not matter.
Ref<NSObject> unwrapRecord(const ClassInfo* cls, const JsonValue& wrapped,
                           const NSDateFormatter& dates) {
    if (!cls) return nullptr;
    JsonValue fields = unwrapElement(wrapped);
    if (!fields.is_object()) return nullptr;
    Ref<NSObject> record = cls->alloc();
    if (!record) return nullptr;
    std::map<std::string, BGColumn, std::less<>> byName;
    // The map's pair builds its key before its value, so c.name is copied before `c` is moved
    // from.
    for (BGColumn& c : bgColumnsFor(*cls)) byName.emplace(c.name, std::move(c));
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        auto c = byName.find(it.key());
        // A value that does not fit leaves the field as the class made it.
        if (c != byName.end())
            (void)bgDecodeColumn(c->second, *record, jsonToSql(it.value()), dates);
    }
    return record;
}

}  // namespace

const char* bgColumnType(FieldKind kind) {
    switch (kind) {
        case FieldKind::Int:
        case FieldKind::Bool:
            return "integer";
        case FieldKind::Double:
        case FieldKind::Float:
            return "real";
        // Number is text as well: bgEncodeField writes its decimal digits, which keeps the integer
        // 5 distinct from 5.5 when it is read back.
        default:
            return "text";
    }
}

// The outer container keeps its shape and only its elements are wrapped: {"a":1,"b":[2]} becomes
// {"a":{"BGValue":1},"b":{"BGArray":"[{\"BGValue\":2}]"}}. A scalar at the top is returned as it
// is.
JsonValue bgWrapJson(const JsonValue& value) {
    if (value.is_array()) {
        JsonValue out = JsonValue::array();
        for (const auto& e : value) out.push_back(wrapElement(e));
        return out;
    }
    if (value.is_object()) {
        JsonValue out = JsonValue::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = wrapElement(it.value());
        return out;
    }
    return value;
}

// Expects the outer container that bgWrapJson returned, not a single wrapper: given
// {"BGArray":"..."} it would keep "BGArray" as an ordinary key.
JsonValue bgUnwrapJson(const JsonValue& wrapped) {
    if (wrapped.is_array()) {
        JsonValue out = JsonValue::array();
        for (const auto& e : wrapped) out.push_back(unwrapElement(e));
        return out;
    }
    if (wrapped.is_object()) {
        JsonValue out = JsonValue::object();
        for (auto it = wrapped.begin(); it != wrapped.end(); ++it) {
            out[it.key()] = unwrapElement(it.value());
        }
        return out;
    }
    return wrapped;
}

// nullopt means that the column is left unwritten. A value that must be refused also sets `ok` to
// false; nothing here sets it back to true, so the caller starts with true and can use one flag
// over many columns.
std::optional<BGSqlValue> bgEncodeField(const FieldInfo& field, const NSObject& record,
                                        const NSDateFormatter& dates, bool& ok) {
    FieldValue v = field.get(record);
    return std::visit(
        [&](const auto& x) -> std::optional<BGSqlValue> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, std::string>) {
                // "" is a value (stored as '', and it overwrites); only nil,
                // which arrives as monostate above, is left unwritten.
                return BGSqlValue(x);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return BGSqlValue(x);
            } else if constexpr (std::is_same_v<T, bool>) {
                return BGSqlValue(int64_t(x ? 1 : 0));
            } else if constexpr (std::is_same_v<T, double>) {
                return BGSqlValue(x);
            } else if constexpr (std::is_same_v<T, float>) {
                return BGSqlValue(double(x));
            } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
                if (!x) return std::nullopt;
                return BGSqlValue(std::to_string(*x));
            } else if constexpr (std::is_same_v<T, std::optional<double>>) {
                if (!x) return std::nullopt;
                return BGSqlValue(decimalText(*x));
            } else if constexpr (std::is_same_v<T, JsonValue>) {
                if (x.is_null()) return std::nullopt;
                return BGSqlValue(
                    bgWrapJson(x).dump(-1, ' ', false, JsonValue::error_handler_t::replace));
            } else if constexpr (std::is_same_v<T, std::set<std::string>>) {
                // Unlike an empty string, an empty set counts as no value; empty bytes and empty
                // record lists are treated the same way.
                if (x.empty()) return std::nullopt;
                JsonValue arr = JsonValue::array();
                // std::set iterates in sorted order, so equal sets give equal text.
                for (const auto& s : x) arr.push_back(JsonValue{{kValueKey, s}});
                return BGSqlValue(arr.dump(-1, ' ', false, JsonValue::error_handler_t::replace));
            } else if constexpr (std::is_same_v<T, FieldBytes>) {
                if (x.empty()) return std::nullopt;
                // The limit applies to the raw bytes, before base64 makes them about a third
                // longer. Clearing `ok` tells this refusal apart from a field that has no data.
                if (x.size() > kBGMaxDataBytes) {
                    ok = false;
                    return std::nullopt;
                }
                return BGSqlValue(
                    NSData(x).base64EncodedString(NSDataBase64Encoding64CharacterLineLength));
            } else if constexpr (std::is_same_v<T, FieldDate>) {
                // The formatted text is all that is kept of the date, so reading needs a formatter
                // with the same format and time zone, and whatever the format omits, such as
                // fractions of a second, is lost.
                return BGSqlValue(dates.stringFromDate(
                    NSDate::dateWithTimeIntervalSince1970(x.secondsSince1970)));
            } else if constexpr (std::is_same_v<T, Ref<NSObject>>) {
                if (!x) return std::nullopt;
                // A single record is stored as an array of one, the shape that the Record case of
                // bgDecodeField insists on.
                JsonValue arr = JsonValue::array();
                arr.push_back(wrapRecord(*x, dates, ok));
                return BGSqlValue(arr.dump(-1, ' ', false, JsonValue::error_handler_t::replace));
            } else if constexpr (std::is_same_v<T, FieldRecords>) {
                // The raw pointers are borrowed from `x`, which outlives the call.
                std::vector<const NSObject*> list;
                for (const auto& r : x) list.push_back(r.get());
                return bgEncodeRecords(list, dates, ok);
            } else {
                return std::nullopt;
            }
        },
        v);
}

// The field's kind decides how to read, while the stored value may be of another type, so most
// cases convert where they can. False means that the value does not fit or that the field's setter
// refused it.
bool bgDecodeField(const FieldInfo& field, NSObject& record, const BGSqlValue& value,
                   const NSDateFormatter& dates) {
    if (std::holds_alternative<std::monostate>(value)) return true;  // NULL: field stays empty
    const std::string* text = std::get_if<std::string>(&value);
    switch (field.kind) {
        case FieldKind::String:
            if (text) return field.set(record, *text);
            if (auto* i = std::get_if<int64_t>(&value))
                return field.set(record, std::to_string(*i));
            if (auto* d = std::get_if<double>(&value)) return field.set(record, decimalText(*d));
            return false;
        case FieldKind::Int:
        case FieldKind::Bool: {
            std::optional<int64_t> i;
            if (auto* p = std::get_if<int64_t>(&value)) i = *p;
            // A real is cut towards zero, so 3.9 reads as 3, whereas the text "3.9" is refused by
            // parseInt.
            if (auto* d = std::get_if<double>(&value)) i = int64_t(*d);
            if (text) i = parseInt(*text);
            if (!i) return false;
            if (field.kind == FieldKind::Bool) return field.set(record, *i != 0);
            return field.set(record, *i);
        }
        case FieldKind::Double:
        case FieldKind::Float: {
            std::optional<double> d;
            if (auto* p = std::get_if<double>(&value)) d = *p;
            if (auto* i = std::get_if<int64_t>(&value)) d = double(*i);
            if (text) d = parseDouble(*text);
            if (!d) return false;
            return field.set(record, *d);
        }
        case FieldKind::Number: {
            if (!text) {
                if (auto* i = std::get_if<int64_t>(&value)) {
                    // An integer is offered as such first and as a double only when the setter
                    // turns it down, so a field that takes either keeps the exact integer.
                    return field.set(record, std::optional<int64_t>(*i)) ||
                           field.set(record, std::optional<double>(double(*i)));
                }
                auto* d = std::get_if<double>(&value);
                return d && field.set(record, std::optional<double>(*d));
            }
            // "7" is read as an integer; "7.5" fails parseInt and goes on to parseDouble.
            if (auto i = parseInt(*text)) {
                return field.set(record, std::optional<int64_t>(*i)) ||
                       field.set(record, std::optional<double>(double(*i)));
            }
            auto d = parseDouble(*text);
            return d && field.set(record, std::optional<double>(*d));
        }
        case FieldKind::Json: {
            if (!text) return false;
            JsonValue j = parseOrNull(*text);
            // Only text that does not parse is refused; a stored "null" is a valid value and is
            // passed to the setter.
            if (j.is_discarded()) return false;
            return field.set(record, bgUnwrapJson(j));
        }
        case FieldKind::Set: {
            if (!text) return false;
            JsonValue j = parseOrNull(*text);
            if (!j.is_array()) return false;
            std::set<std::string> out;
            for (const auto& e : j) {
                // Wrapped and plain strings both count; elements of another type are dropped
                // without failing the field.
                JsonValue u = unwrapElement(e);
                if (u.is_string()) out.insert(u.get<std::string>());
            }
            return field.set(record, out);
        }
        case FieldKind::Data: {
            if (!text) return false;
            // The encoder breaks its output into lines of 64 characters, so the decoder has to
            // skip the line breaks.
            auto data = NSData::initWithBase64EncodedString(
                *text, NSDataBase64DecodingIgnoreUnknownCharacters);
            if (!data) return false;
            return field.set(record, data->vector());
        }
        case FieldKind::Date: {
            if (!text) return false;
            auto date = dates.dateFromString(*text);
            if (!date) return false;
            return field.set(record, FieldDate{date->secondsSince1970});
        }
        case FieldKind::Record: {
            if (!text) return false;
            JsonValue j = parseOrNull(*text);
            if (!j.is_array() || j.size() != 1) return false;
            if (!field.recordClass) return false;
            // The declared class is both the bound and the fallback, so a row naming a class that
            // is no longer registered is still read as the declared one.
            const ClassInfo* cls = wrappedClass(j[0], *field.recordClass, field.recordClass);
            Ref<NSObject> r = unwrapRecord(cls, j[0], dates);
            return r && field.set(record, r);
        }
        case FieldKind::RecordArray: {
            if (!text || !field.recordClass) return false;
            // bgDecodeRecords returns an empty list for bad text as well as for an empty array, so
            // the text is parsed here first to report the former as a failure.
            JsonValue j = parseOrNull(*text);
            if (!j.is_array()) return false;
            return field.set(record,
                             bgDecodeRecords(*text, *field.recordClass, field.recordClass, dates));
        }
    }
    return false;
}

// Code that keeps a column list should read this number before calling bgColumnsFor. A declaration
// landing in between then makes the list look stale, which costs a rebuild; read afterwards, the
// new number could be paired with the old list.
uint64_t bgLayoutGeneration() {
    return gLayoutGeneration.load(std::memory_order_acquire);
}

void bgLayoutChanged() {
    gLayoutGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void bgDeclareExtraColumns(const ClassInfo& cls, std::vector<BGExtraColumn> columns) {
    {
        std::lock_guard lock(extrasMutex());
        // Replacing the vector ends the life of the old one, so the `extra` pointers of column
        // lists built earlier for this class or its subclasses must not be used any more.
        extrasRegistry()[&cls] = std::move(columns);
    }
    // Raised only after the registry holds the new columns; the other way round, a reader could
    // pair the new number with the old columns.
    bgLayoutChanged();
}

void bgDeclareColumnKinds(const ClassInfo& cls,
                          std::vector<std::pair<std::string, FieldKind>> kinds) {
    {
        std::lock_guard lock(extrasMutex());
        kindsRegistry()[&cls] = std::move(kinds);
    }
    bgLayoutChanged();
}

// Walks from the class to its root, taking each class's fields and then its extras, and the first
// use of a name wins. With fields x, y and extra z on the class and y, w on its base, the result
// is x, y, z, w. This is the column order of the table, so changing the walk changes the stored
// layout.
std::vector<BGColumn> bgColumnsFor(const ClassInfo& cls) {
    std::vector<BGColumn> out;
    std::set<std::string, std::less<>> seen;
    std::lock_guard lock(extrasMutex());
    // The nearest declaration of a column's kind wins.
    std::map<std::string, FieldKind, std::less<>> kinds;
    for (const ClassInfo* c = &cls; c; c = c->superclass()) {
        auto it = kindsRegistry().find(c);
        if (it == kindsRegistry().end()) continue;
        // emplace leaves an existing entry alone, which is what lets the class nearest to `cls`
        // win; within one declaration the first entry for a name counts.
        for (const auto& [name, kind] : it->second) kinds.emplace(name, kind);
    }
    auto kindOf = [&](const std::string& name, FieldKind own) {
        auto it = kinds.find(name);
        return it == kinds.end() ? own : it->second;
    };
    for (const ClassInfo* c = &cls; c; c = c->superclass()) {
        for (const FieldInfo& f : c->fields()) {
            if (seen.insert(f.name).second) {
                out.push_back({f.name, kindOf(f.name, f.kind), &f, nullptr});
            }
        }
        auto extras = extrasRegistry().find(c);
        if (extras == extrasRegistry().end()) continue;
        for (const BGExtraColumn& e : extras->second) {
            // Fields and extras share `seen`, so an extra named like a field already listed is
            // left out.
            if (seen.insert(e.name).second) {
                // The column points into the registry and does not own the extra; it is valid
                // until that class declares its extras again.
                out.push_back({e.name, kindOf(e.name, e.kind), nullptr, &e});
            }
        }
    }
    return out;
}

// bgColumnsFor sets either `field` or `extra`, never both. A column's `kind`, which a declaration
// may replace, has no part here: fields are encoded by the type of their value and decoded by
// their own kind.
std::optional<BGSqlValue> bgEncodeColumn(const BGColumn& column, const NSObject& record,
                                         const NSDateFormatter& dates, bool& ok) {
    if (column.field) return bgEncodeField(*column.field, record, dates, ok);
    if (column.extra && column.extra->encode) return column.extra->encode(record, dates, ok);
    return std::nullopt;
}

bool bgDecodeColumn(const BGColumn& column, NSObject& record, const BGSqlValue& value,
                    const NSDateFormatter& dates) {
    if (column.field) return bgDecodeField(*column.field, record, value, dates);
    // bgDecodeField makes this check itself; made here for extras, it means that their decode
    // callbacks never receive NULL.
    if (std::holds_alternative<std::monostate>(value)) return true;
    if (column.extra && column.extra->decode) return column.extra->decode(record, value, dates);
    return true;  // written only
}

// Null entries are skipped, so a list of a, null, b is stored as two records, and a list of nulls
// alone counts as no value.
std::optional<BGSqlValue> bgEncodeRecords(const std::vector<const NSObject*>& records,
                                          const NSDateFormatter& dates, bool& ok) {
    JsonValue arr = JsonValue::array();
    for (const NSObject* r : records) {
        if (r) arr.push_back(wrapRecord(*r, dates, ok));
    }
    if (arr.empty()) return std::nullopt;
    return BGSqlValue(arr.dump(-1, ' ', false, JsonValue::error_handler_t::replace));
}

// Reads what it can: text that is not an array gives an empty list, and an element that cannot be
// built is left out, so the result may be shorter than the stored array. With a null `fallback`,
// elements naming no usable class are dropped.
std::vector<Ref<NSObject>> bgDecodeRecords(const std::string& text, const ClassInfo& base,
                                           const ClassInfo* fallback,
                                           const NSDateFormatter& dates) {
    std::vector<Ref<NSObject>> out;
    JsonValue j = parseOrNull(text);
    if (!j.is_array()) return out;
    for (const auto& e : j) {
        if (auto r = unwrapRecord(wrappedClass(e, base, fallback), e, dates)) out.push_back(r);
    }
    return out;
}

}  // namespace chat::store
