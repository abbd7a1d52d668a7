#pragma once
// How the object-to-table store writes a record's fields into SQLite columns
// and reads them back. The layout is part of the app's stored data:
// numbers as decimal text, dates as local "yyyy-MM-dd HH:mm:ss.SSS", bytes as
// base64 in lines of 64 characters, arrays, sets and dictionaries as JSON
// text whose elements are wrapped in one-key objects naming their kind.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Reflection.h"

class NSDateFormatter;

namespace chat::store {

// A value bound to or read from a statement. monostate is SQL NULL.
using BGSqlValue = std::variant<std::monostate, int64_t, double, std::string>;

// Byte data larger than this is not stored.
inline constexpr size_t kBGMaxDataBytes = 100u * 1024u * 1024u;

// "integer", "real" or "text" for a field of `kind`.
const char* bgColumnType(FieldKind kind);

// The column value of one field. nullopt when the field is nil (an empty
// optional, a null record, a null JSON value) and must not be written: a new
// row keeps NULL, an update keeps the stored value. An empty text is a
// value and is written as ''.
// `ok` turns false when the value cannot be stored (bytes over the limit).
// `dates` formats date fields; it is used on the caller's thread only.
[[nodiscard]] std::optional<BGSqlValue> bgEncodeField(const FieldInfo& field,
                                                      const NSObject& record,
                                                      const NSDateFormatter& dates, bool& ok);

// Reads a column value back into the field. False when the value does not
// fit the field (the field is then left as it was).
[[nodiscard]] bool bgDecodeField(const FieldInfo& field, NSObject& record, const BGSqlValue& value,
                                 const NSDateFormatter& dates);

// ---- columns a class adds beside its reflected fields ----
// Some record bases keep state that their JSON mapping must not see (the
// entries of an editable list, the text description of a record); the store
// still writes it. A class declares such columns once; they follow that
// class's own fields in the column order.
using BGEncodeFn = std::function<std::optional<BGSqlValue>(const NSObject& record,
                                                           const NSDateFormatter& dates, bool& ok)>;
using BGDecodeFn =
    std::function<bool(NSObject& record, const BGSqlValue& value, const NSDateFormatter& dates)>;

struct BGExtraColumn {
    std::string name;  // without "BG_"
    FieldKind kind = FieldKind::String;
    BGEncodeFn encode;  // nullopt: not written
    BGDecodeFn decode;  // empty for a column that is written but never read back
};

// Declares the extra columns of `cls` (replacing an earlier declaration).
void bgDeclareExtraColumns(const ClassInfo& cls, std::vector<BGExtraColumn> columns);

// Column kinds that differ from the field's own kind (field name -> kind),
// for a class and its subclasses: a nullable number stored in a "real"
// column, say. The value is still written as the field's encoding; the
// column's type decides how SQLite keeps it.
void bgDeclareColumnKinds(const ClassInfo& cls,
                          std::vector<std::pair<std::string, FieldKind>> kinds);

// A number that changes whenever a declaration that shapes a table changes
// (extra columns, column kinds, keys), so the store knows when to work out
// its cached column lists again.
uint64_t bgLayoutGeneration();
void bgLayoutChanged();

// One column of a record's table: a reflected field or a declared extra.
struct BGColumn {
    std::string name;  // without "BG_"
    FieldKind kind = FieldKind::String;
    const FieldInfo* field = nullptr;      // a reflected field
    const BGExtraColumn* extra = nullptr;  // else a declared column
};

// The columns of `cls` after the store's own three, in table order: each
// class from `cls` up to the root, its own fields then its extra columns; a
// name already listed is skipped.
std::vector<BGColumn> bgColumnsFor(const ClassInfo& cls);

[[nodiscard]] std::optional<BGSqlValue> bgEncodeColumn(const BGColumn& column,
                                                       const NSObject& record,
                                                       const NSDateFormatter& dates, bool& ok);
[[nodiscard]] bool bgDecodeColumn(const BGColumn& column, NSObject& record, const BGSqlValue& value,
                                  const NSDateFormatter& dates);

// A list of records as stored: a JSON array of {"BGModel*<class>": fields}.
// nullopt for an empty list.
[[nodiscard]] std::optional<BGSqlValue> bgEncodeRecords(const std::vector<const NSObject*>& records,
                                                        const NSDateFormatter& dates, bool& ok);
// The records of a stored list. Each is built as the class its wrapper
// names when that class is registered and is `base` or below it, otherwise
// as `fallback` (nullptr: the entry is skipped).
std::vector<Ref<NSObject>> bgDecodeRecords(const std::string& text, const ClassInfo& base,
                                           const ClassInfo* fallback, const NSDateFormatter& dates);

// The wrapped JSON forms, exposed for tests of the stored layout.
JsonValue bgWrapJson(const JsonValue& value);
JsonValue bgUnwrapJson(const JsonValue& wrapped);

}  // namespace chat::store
