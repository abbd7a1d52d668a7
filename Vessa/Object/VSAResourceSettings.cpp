/*
 * Resolves settings from the environment first and the main bundle's property lists second,
 * treating an absent file, key or string alike as no value.
 */
#include "Vessa/Object/VSAResourceSettings.h"

#include <cstdlib>

#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace vsa {

std::optional<JsonValue> resourcePlist(const std::string& name) {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return std::nullopt;
    const std::string path = bundle->pathForResource(name, "plist");
    if (path.empty()) return std::nullopt;
    auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!plist || !plist->is_object()) return std::nullopt;
    return *plist;
}

std::string resourceSetting(const char* environmentKey, const std::string& plistName,
                            const char* key) {
    // An empty variable counts as unset, so it cannot blank out the plist value. The text is
    // copied into the returned string.
    if (const char* env = std::getenv(environmentKey); env && *env) return env;
    auto plist = resourcePlist(plistName);
    if (!plist) return "";
    auto it = plist->find(key);
    if (it == plist->end() || !it->is_string()) return "";
    return it->get<std::string>();
}

}  // namespace vsa
