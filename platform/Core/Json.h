#pragma once
// JSON-like values (NSDictionary / NSArray / NSNumber / NSString / NSNull
// trees, userInfo, property lists) are ordered JSON values: key order is kept,
// because the system's replies and stored files are compared as text.
#include <nlohmann/json.hpp>

using JsonValue = nlohmann::ordered_json;
