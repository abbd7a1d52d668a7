#pragma once
// Rectangles inside JSON dictionaries (notification userInfo): the value a
// boxed CGRect becomes, written as {"x", "y", "w", "h"} so observers read it
// back with the same helper.
#include <optional>

#include "Core/Json.h"
#include "CoreGraphics/CGGeometry.h"

JsonValue NSValueWithCGRect(CGRect rect);
// The rectangle stored by NSValueWithCGRect; empty when `value` is not one.
std::optional<CGRect> NSValueCGRectValue(const JsonValue& value);
