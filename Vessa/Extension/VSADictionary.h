#pragma once
// Merging dictionaries (JSON objects): headers with headers, parameters
// with parameters, a record's key map with its parent's.
#include "Core/Json.h"

// A new object: the receiver's entries, then every entry of `other` (its
// value wins on a shared key). A receiver that is not an object counts as
// empty; an `other` that is null or not an object adds nothing.
JsonValue vsa_joined(const JsonValue& receiver, const JsonValue& other);
