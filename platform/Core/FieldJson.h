#pragma once
// The one conversion between reflected field values and JSON, shared by the
// archive (files the app wrote itself) and the record mapper (server
// replies). What differs between them is passed in: how an absent value is
// written, how scalars are read (strictly, or leniently from text), and how
// a nested record is written and read.
#include <functional>
#include <optional>

#include "Core/Json.h"
#include "Core/Reflection.h"

namespace platform {

struct FieldJsonWriter {
    // True: an absent value (unset optional, null JSON, null record) is
    // written as null, and a null record inside a list too. False: it is
    // left out (the result is empty; a null record of a list is skipped).
    bool absentAsNull = true;
    // The JSON of a nested record.
    std::function<JsonValue(const NSObject&)> record;
};

// Empty only for an absent value when `absentAsNull` is false.
std::optional<JsonValue> fieldValueToJson(const FieldValue& value, const FieldJsonWriter& writer);

struct FieldJsonReader {
    // String, Bool, Int, Double, Float, Date and Number fields: the caller's
    // own rules. Empty when the JSON does not fit the field.
    std::function<std::optional<FieldValue>(const FieldInfo&, const JsonValue&)> scalar;
    // A nested record of `field.recordClass` (which may be null); nullptr
    // when the JSON does not make one.
    std::function<Ref<NSObject>(const FieldInfo&, const JsonValue&)> record;
    // True: null for a record field reads as no record.
    bool nullRecordIsNone = false;
};

// Empty when the JSON does not fit the field. Json fields take any value,
// sets an array of strings, data strict base64 text.
std::optional<FieldValue> fieldValueFromJson(const FieldInfo& field, const JsonValue& json,
                                             const FieldJsonReader& reader);

}  // namespace platform
