/*
 * Keeps the keychain's items as a JSON list that each operation loads whole, searches or changes
 * in memory, and after a change writes back whole. The entry points check the dictionary's class
 * first, then hold keychainMutex() from the load to the save. Attributes to store pass through
 * applyAttributes, queries are compared by matches, and results are built by fillResult. Changes
 * are made to the loaded copy, so a call that fails before the save leaves the file as it was.
 */
#include "Security/SecItem.h"

#include <string>
#include <string_view>

#include "Security/KeychainFile.h"

namespace {
using namespace platform::detail;

// Keys with these prefixes steer a call and are neither stored nor compared: "r_Data" and
// "m_Limit" are caught, while "v_Data" is not and so reaches the stored item.
bool isControlKey(std::string_view key) {
    return key.starts_with("r_") || key.starts_with("m_");
}

bool isTrue(const JsonValue& query, const char* key) {
    auto it = query.find(key);
    return it != query.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-string value reads as an empty string, so sameIdentity treats an item without a
// service like one whose service is empty.
std::string stringAttr(const JsonValue& item, const char* key) {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool sameIdentity(const JsonValue& a, const JsonValue& b) {
    return stringAttr(a, kSecClass) == stringAttr(b, kSecClass) &&
           stringAttr(a, kSecAttrService) == stringAttr(b, kSecAttrService) &&
           stringAttr(a, kSecAttrAccount) == stringAttr(b, kSecAttrAccount);
}

// errSecSuccess when the dictionary is a query or item of the one class kept here.
OSStatus checkClass(const JsonValue& dict) {
    if (!dict.is_object()) return errSecParam;
    auto it = dict.find(kSecClass);
    if (it == dict.end() || !it->is_string() ||
        it->get<std::string>() != kSecClassGenericPassword) {
        return errSecParam;
    }
    return errSecSuccess;
}

// Copies the storable attributes of `attrs` into `item`, data re-encoded in
// canonical base64. errSecParam for bad values.
OSStatus applyAttributes(const JsonValue& attrs, JsonValue& item) {
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
        const std::string& key = it.key();
        // Since the access group is not stored, matches has to skip it in queries too; comparing
        // it would find nothing.
        if (key == kSecAttrAccessGroup) continue;
        if (key == kSecAttrService || key == kSecAttrAccount) {
            if (!it->is_string()) return errSecParam;
        }
        if (key == kSecValueData) {
            if (!it->is_string()) return errSecParam;
            auto data = NSData::initWithBase64EncodedString(it->get<std::string>());
            if (!data) return errSecParam;
            item[key] = data->base64EncodedString();
            continue;
        }
        // Other keys are copied as they are, and keys that attrs lacks stay in the item, which
        // lets SecItemUpdate use this for partial changes.
        item[key] = *it;
    }
    return errSecSuccess;
}

// An attribute the item lacks is a mismatch, and data in a query is passed over rather than
// compared. A query naming just the class therefore matches every item.
bool matches(const JsonValue& item, const JsonValue& query) {
    for (auto it = query.begin(); it != query.end(); ++it) {
        const std::string& key = it.key();
        if (isControlKey(key) || key == kSecAttrAccessGroup || key == kSecValueData) continue;
        auto found = item.find(key);
        if (found == item.end() || *found != *it) return false;
    }
    return true;
}

void fillResult(const JsonValue& item, const JsonValue& query, SecItemResult* result) {
    if (!result) return;
    *result = SecItemResult{};
    if (isTrue(query, kSecReturnData)) {
        result->data =
            NSData::initWithBase64EncodedString(stringAttr(item, kSecValueData)).value_or(NSData());
    }
    if (isTrue(query, kSecReturnAttributes)) {
        JsonValue attrs = item;
        attrs.erase(kSecValueData);
        result->attributes = std::move(attrs);
    }
}

}  // namespace

OSStatus SecItemAdd(const JsonValue& attributes, SecItemResult* result) {
    if (OSStatus s = checkClass(attributes); s != errSecSuccess) return s;
    JsonValue item = JsonValue::object();
    JsonValue storable = JsonValue::object();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!isControlKey(it.key())) storable[it.key()] = *it;
    }
    if (OSStatus s = applyAttributes(storable, item); s != errSecSuccess) return s;

    // Held through the save: two adds running at once could otherwise load the same list, and the
    // later save would drop the other's item.
    std::lock_guard lock(keychainMutex());
    JsonValue items = loadKeychainItems();
    for (const auto& existing : items) {
        if (sameIdentity(existing, item)) return errSecDuplicateItem;
    }
    items.push_back(item);
    if (!saveKeychainItems(items)) return errSecIO;
    fillResult(item, attributes, result);
    return errSecSuccess;
}

OSStatus SecItemCopyMatching(const JsonValue& query, SecItemResult* result) {
    if (OSStatus s = checkClass(query); s != errSecSuccess) return s;
    if (auto it = query.find(kSecMatchLimit); it != query.end() && *it != kSecMatchLimitOne) {
        return errSecParam;
    }
    std::lock_guard lock(keychainMutex());
    for (const auto& item : loadKeychainItems()) {
        if (matches(item, query)) {
            fillResult(item, query, result);
            return errSecSuccess;
        }
    }
    return errSecItemNotFound;
}

OSStatus SecItemUpdate(const JsonValue& query, const JsonValue& attributesToUpdate) {
    if (OSStatus s = checkClass(query); s != errSecSuccess) return s;
    if (!attributesToUpdate.is_object()) return errSecParam;
    for (auto it = attributesToUpdate.begin(); it != attributesToUpdate.end(); ++it) {
        if (it.key() == kSecClass || isControlKey(it.key())) return errSecParam;
    }

    std::lock_guard lock(keychainMutex());
    JsonValue items = loadKeychainItems();
    bool found = false;
    for (auto& item : items) {
        if (!matches(item, query)) continue;
        found = true;
        if (OSStatus s = applyAttributes(attributesToUpdate, item); s != errSecSuccess) return s;
    }
    if (!found) return errSecItemNotFound;
    // Checked once the whole update is applied, because changed items can collide with each other:
    // setting account "c" on accounts "a" and "b" of one service gives two equal identities, and
    // nothing is saved.
    for (size_t i = 0; i < items.size(); ++i) {
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (sameIdentity(items[i], items[j])) return errSecDuplicateItem;
        }
    }
    return saveKeychainItems(items) ? errSecSuccess : errSecIO;
}

OSStatus SecItemDelete(const JsonValue& query) {
    if (OSStatus s = checkClass(query); s != errSecSuccess) return s;
    std::lock_guard lock(keychainMutex());
    JsonValue items = loadKeychainItems();
    JsonValue kept = JsonValue::array();
    for (auto& item : items) {
        if (!matches(item, query)) kept.push_back(std::move(item));
    }
    // Moving elements out does not shrink items, so its size is still the loaded count: with three
    // items and one match, kept holds two and is saved.
    if (kept.size() == items.size()) return errSecItemNotFound;
    return saveKeychainItems(kept) ? errSecSuccess : errSecIO;
}
