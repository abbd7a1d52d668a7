#pragma once
// The device identifier's keychain item over the platform keychain: a
// generic-password item whose generic attribute is the identifier. Kept in
// a header so that only a program that links the keychain (the app) pulls
// it in: `VSADevice::setKeychain(vsa_secItemDeviceKeychain());` at start-up.
#include <optional>
#include <string>

#include "Security/SecItem.h"
#include "Vessa/Extension/Device/VSADevice.h"

inline VSADeviceKeychain vsa_secItemDeviceKeychain() {
    VSADeviceKeychain keychain;
    keychain.read = [](const std::string& identifier) -> std::optional<std::string> {
        JsonValue query = {{kSecClass, kSecClassGenericPassword},
                           {kSecAttrGeneric, identifier},
                           {kSecMatchLimit, kSecMatchLimitOne},
                           {kSecReturnData, true}};
        SecItemResult result;
        if (SecItemCopyMatching(query, &result) != errSecSuccess || !result.data)
            return std::nullopt;
        return result.data->toString();
    };
    keychain.write = [](const std::string& identifier, const std::string& service,
                        const std::string& value) {
        JsonValue match = {{kSecClass, kSecClassGenericPassword}, {kSecAttrGeneric, identifier}};
        std::string data = NSData::fromString(value).base64EncodedString();
        JsonValue update = {{kSecAttrService, service}, {kSecValueData, data}};
        if (SecItemUpdate(match, update) == errSecItemNotFound) {
            JsonValue item = match;
            item[kSecAttrAccount] = "";
            item[kSecAttrService] = service;
            item[kSecValueData] = data;
            // The write has no way to report; a failed add leaves no item, so
            // the next read finds none and the identifier is made afresh.
            (void)SecItemAdd(item, nullptr);
        }
    };
    return keychain;
}
