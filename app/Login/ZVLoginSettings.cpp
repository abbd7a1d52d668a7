/*
 * Looks up the login words and joins a word with a drawn number into a salt: "abc" and 7 give
 * "abc_7".
 */
#include "app/Login/ZVLoginSettings.h"

#include <random>

#include "Vessa/Object/VSAResourceSettings.h"

namespace {

std::string setting(const char* environmentKey, const char* resourceKey) {
    return vsa::resourceSetting(environmentKey, "login", resourceKey);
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
    // One engine per thread, seeded on its first draw, so no lock is needed. Both 0 and 99 can
    // come out.
    static thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(0, 99)(engine);
}
