#pragma once
// Archiving and copying through field reflection.
//
// An archive is {"$class": "<name>", "<field>": value, ...} with the fields
// bases first. Values: string, integer, number, bool; a nil number is null;
// Json fields as they are; a set as an array of strings; data as base64
// text; a date as seconds since 1970; a record as its own archive (or null);
// a record array as an array of archives.
//
// unarchive() reads files that may be corrupt: an unknown class, a class
// without a factory, a shape that is not an archive, a value of the wrong
// type or an over-deep nesting gives nullptr, never a throw. Keys missing
// from the archive leave the field at its default; unknown keys are ignored.
#include "Core/Base64.h"
#include "Core/Json.h"
#include "Core/NSObject.h"

JsonValue archive(const NSObject& object);
Ref<NSObject> unarchive(const JsonValue& json);

// A new object of `object`'s class with every reflected field copied (a
// shallow copy: records are shared, not copied). nullptr when the class has
// no factory. Record classes may answer copy() with it.
Ref<NSObject> copyByFields(const NSObject& object);
