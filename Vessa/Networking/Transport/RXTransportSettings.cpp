/*
 * Both getters look their value up afresh on every call, with no cache, by handing an environment
 * name and a key of the "transport" plist to vsa::resourceSetting.
 */
#include "Vessa/Networking/Transport/RXTransportSettings.h"

#include "Vessa/Object/VSAResourceSettings.h"

namespace {

std::string setting(const char* environmentKey, const char* resourceKey) {
    return vsa::resourceSetting(environmentKey, "transport", resourceKey);
}

}  // namespace

std::string RXTransportSettings::clientIdentityPassphrase() {
    return setting(kPassphraseEnv, "clientIdentityPassphrase");
}

std::string RXTransportSettings::randomHeaderValue() {
    return setting(kRandomEnv, "randomHeader");
}
