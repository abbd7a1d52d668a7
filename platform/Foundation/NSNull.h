#pragma once
// The platform's null object, inside JSON-like values, is JSON null.
#include "Core/Json.h"

struct NSNull {
    static JsonValue null() { return JsonValue(nullptr); }
    static bool isNull(const JsonValue& v) { return v.is_null(); }
};
