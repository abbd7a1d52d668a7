#pragma once
// How the object-to-table store writes a record's fields into SQLite columns
// and reads them back. The layout is part of the app's stored data:
// numbers as decimal text, dates as local "yyyy-MM-dd HH:mm:ss.SSS", bytes as
// base64 in lines of 64 characters, arrays, sets and dictionaries as JSON
// text whose elements are wrapped in one-key objects naming their kind.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Core/Reflection.h"

class NSDateFormatter;

namespace chat::store {

// A value bound to or read from a statement. monostate is SQL NULL.
using BGSqlValue = std::variant<std::monostate, int64_t, double, std::string>;

// Byte data larger than this is not stored.
inline constexpr size_t kBGMaxDataBytes = 100u * 1024u * 1024u;

// "integer", "real" or "text" for a field of `kind`.
const char* bgColumnType(FieldKind kind);

// The column value of one field. nullopt when the field is empty and must
// not be written (a new row keeps NULL, an update keeps the stored value).
// `ok` turns false when the value cannot be stored (bytes over the limit).
// `dates` formats date fields; it is used on the caller's thread only.
std::optional<BGSqlValue> bgEncodeField(const FieldInfo& field, const NSObject& record,
                                        const NSDateFormatter& dates, bool& ok);

// Reads a column value back into the field. False when the value does not
// fit the field (the field is then left as it was).
bool bgDecodeField(const FieldInfo& field, NSObject& record, const BGSqlValue& value,
                   const NSDateFormatter& dates);

// The wrapped JSON forms, exposed for tests of the stored layout.
JsonValue bgWrapJson(const JsonValue& value);
JsonValue bgUnwrapJson(const JsonValue& wrapped);

}  // namespace chat::store
