#include "Vessa/Networking/Transport/RXTransportSettings.h"

#include <cstdlib>

#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {

std::string setting(const char* environmentKey, const char* resourceKey) {
    if (const char* env = std::getenv(environmentKey); env && *env) return env;
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return "";
    std::string path = bundle->pathForResource("transport", "plist");
    if (path.empty()) return "";
    auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!plist || !plist->is_object()) return "";
    auto it = plist->find(resourceKey);
    if (it == plist->end() || !it->is_string()) return "";
    return it->get<std::string>();
}

}  // namespace

std::string RXTransportSettings::clientIdentityPassphrase() {
    return setting(kPassphraseEnv, "clientIdentityPassphrase");
}

std::string RXTransportSettings::randomHeaderValue() {
    return setting(kRandomEnv, "randomHeader");
}
