#include "app/Login/ZVLoginSettings.h"

#include <cstdlib>
#include <random>

#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {

std::string setting(const char* environmentKey, const char* resourceKey) {
    if (const char* env = std::getenv(environmentKey); env && *env) return env;
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return "";
    std::string path = bundle->pathForResource("login", "plist");
    if (path.empty()) return "";
    auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!plist || !plist->is_object()) return "";
    auto it = plist->find(resourceKey);
    if (it == plist->end() || !it->is_string()) return "";
    return it->get<std::string>();
}

}  // namespace

std::string ZVLoginSettings::partnerSaltWord() {
    return setting(kPartnerSaltEnv, "partnerSaltWord");
}

std::string ZVLoginSettings::identitySalt() {
    return setting(kIdentitySaltEnv, "identitySalt");
}

std::string ZVLoginSettings::partnerSalt(const std::string& word, int64_t number) {
    return word + "_" + std::to_string(number);
}

int64_t ZVLoginSettings::drawSaltNumber() {
    static thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(0, 99)(engine);
}
