/*
 * Copies the receiver, then assigns the other's entries over the copy, leaving both arguments
 * unchanged.
 */
#include "Vessa/Extension/VSADictionary.h"

JsonValue vsa_joined(const JsonValue& receiver, const JsonValue& other) {
    JsonValue joined = receiver.is_object() ? receiver : JsonValue::object();
    if (other.is_object()) {
        for (const auto& [key, value] : other.items()) joined[key] = value;
    }
    return joined;
}
