#pragma once
// The keychain: generic-password items kept in a private file inside the
// sandbox (see KeychainFile.h). Attribute dictionaries are JSON objects keyed
// by the platform's attribute strings below. Data values (kSecValueData)
// travel as base64 text inside the JSON; results come back as NSData.
//
// An item is identified by (class, service, account): adding a second one is
// errSecDuplicateItem. A query matches the items whose stored attributes
// equal every attribute it names; the return and match-limit keys steer the
// result, and the access group is accepted and ignored. Only the
// generic-password class is kept; another or a missing class is errSecParam.
// All calls are safe from any thread of the process.
#include <optional>

#include "Core/Json.h"
#include "Foundation/NSData.h"
#include "Security/SecBase.h"

inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genp";
inline constexpr const char* kSecAttrAccount = "acct";
inline constexpr const char* kSecAttrService = "svce";
inline constexpr const char* kSecAttrGeneric = "gena";
inline constexpr const char* kSecAttrAccessGroup = "agrp";
inline constexpr const char* kSecValueData = "v_Data";
inline constexpr const char* kSecReturnData = "r_Data";
inline constexpr const char* kSecReturnAttributes = "r_Attributes";
inline constexpr const char* kSecMatchLimit = "m_Limit";
inline constexpr const char* kSecMatchLimitOne = "m_LimitOne";

// What a call returns when the query sets kSecReturnData and/or
// kSecReturnAttributes to true.
struct SecItemResult {
    // The item's data (empty when it has none), set when kSecReturnData was asked.
    std::optional<NSData> data;
    // The item's attributes without its data, an object when
    // kSecReturnAttributes was asked, else null.
    JsonValue attributes;
};

// Stores a new item. errSecSuccess, errSecDuplicateItem, errSecParam (bad
// class, non-string service or account, data that is not base64), or errSecIO
// when the keychain file cannot be written. `result` may be null.
[[nodiscard]] OSStatus SecItemAdd(const JsonValue& attributes, SecItemResult* result);
// The first matching item. errSecSuccess or errSecItemNotFound; errSecParam
// for a bad class or a match limit other than kSecMatchLimitOne. `result`
// may be null.
[[nodiscard]] OSStatus SecItemCopyMatching(const JsonValue& query, SecItemResult* result);
// Sets `attributesToUpdate` on every matching item. errSecItemNotFound when
// none matches; errSecDuplicateItem when the change would make two items
// share (class, service, account); errSecParam when it tries to change the
// class or carries return/limit keys; errSecIO when the write fails.
[[nodiscard]] OSStatus SecItemUpdate(const JsonValue& query, const JsonValue& attributesToUpdate);
// Removes every matching item. errSecItemNotFound when none matches.
[[nodiscard]] OSStatus SecItemDelete(const JsonValue& query);
