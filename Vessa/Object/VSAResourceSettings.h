#pragma once
// Settings the app ships as property lists in its resources (hosts, salts,
// passphrases): kept out of the source text, overridable from the
// environment where a deployment needs its own value.
#include <optional>
#include <string>

#include "Core/Json.h"

namespace vsa {

// The top-level dictionary of the resource "<name>.plist", or nothing when
// the app has no such resource or it is not a dictionary.
std::optional<JsonValue> resourcePlist(const std::string& name);

// A text setting: the environment variable `environmentKey` when it is set
// and not empty, else the string under `key` in "<plistName>.plist", else "".
std::string resourceSetting(const char* environmentKey, const std::string& plistName,
                            const char* key);

}  // namespace vsa
