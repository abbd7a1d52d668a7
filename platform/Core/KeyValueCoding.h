#pragma once
// Key-value coding: a record's reflected fields read and written by name.
// What the platform does at its edges goes through the root class's three
// handlers: a key the class does not have, read (valueForUndefinedKey) or
// written (setValueForUndefinedKey), and nothing written into a field that
// cannot hold nothing, a number or a flag (setNilValueForKey). By default
// each is a failed assertion and nothing changes; the base library's guards
// install answers of their own.
//
// Free functions, as the platform's are a category of the root class; inside
// a member of an NSObject subclass call them as ::valueForKey, since the
// class's own valueForKey (the observed value of a key) hides them there.
#include <functional>
#include <string>

#include "Core/Reflection.h"

struct KeyValueCodingHandlers {
    std::function<void(NSObject& object, const std::string& key)> setNilValueForKey;
    // What a read of an unknown key answers.
    std::function<FieldValue(const NSObject& object, const std::string& key)> valueForUndefinedKey;
    std::function<void(NSObject& object, const FieldValue& value, const std::string& key)>
        setValueForUndefinedKey;
};

// Installs the root class's handlers for the current runtime; an empty
// member keeps the platform's default for that one.
void setKeyValueCodingHandlers(KeyValueCodingHandlers handlers);

// The field `key` of `object`; for a key its class lacks, what
// valueForUndefinedKey answers.
FieldValue valueForKey(const NSObject& object, const std::string& key);

// Stores `value` into the field `key`; true when it was stored. monostate
// is nothing: it clears a field that can be empty (text, number object,
// collection, record) and goes to setNilValueForKey for the others. A
// value of the wrong type is refused and changes nothing.
bool setValueForKey(NSObject& object, const FieldValue& value, const std::string& key);
