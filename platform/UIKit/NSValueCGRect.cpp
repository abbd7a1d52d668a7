/*
 * Turns a CGRect into a JSON object of four numbers and back; reading demands an object with all
 * four keys numeric, so a partly filled one gives nullopt instead of a rectangle.
 */
#include "UIKit/NSValueCGRect.h"

JsonValue NSValueWithCGRect(CGRect rect) {
    JsonValue v = JsonValue::object();
    v["x"] = rect.origin.x;
    v["y"] = rect.origin.y;
    v["w"] = rect.size.width;
    v["h"] = rect.size.height;
    return v;
}

std::optional<CGRect> NSValueCGRectValue(const JsonValue& value) {
    if (!value.is_object()) return std::nullopt;
    for (const char* key : {"x", "y", "w", "h"})
        if (!value.contains(key) || !value[key].is_number()) return std::nullopt;
    return CGRectMake(value["x"].get<CGFloat>(), value["y"].get<CGFloat>(),
                      value["w"].get<CGFloat>(), value["h"].get<CGFloat>());
}
