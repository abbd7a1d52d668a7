/*
 * Routes each cache operation by its key: the token key goes to a keychain item, other keys go to
 * the key-value store. The choice is made in one set of helpers (containsIn, objectIn, setIn,
 * removeIn, removeAllIn), which both the plain and the closure forms call, so a change to token
 * handling belongs there. The helpers take the store and not the JTCache, and the store's name
 * picks the keychain item.
 */
#include "Vessa/Cache/JTCache.h"

#include <mutex>
#include <vector>

#include "Core/Runtime.h"
#include "Kits/KeyValueStore/KeyValueStore.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Logging/LogRedactor.h"
#include "Security/SecItem.h"
#include "Vessa/Cache/JTCacheKeys.h"

namespace {

// The match is exact, so a key that differs only in case is an ordinary key and its value goes to
// the cache files.
bool isTokenKey(const std::string& key) {
    return key == JTCacheKeys::kToken;
}

// Each named cache keeps its own "token" item, so clearing one cache never
// signs the user out of another; the shared cache's item is plain "token".
JsonValue tokenQuery(const std::string& cacheName) {
    // Reading, updating, adding and deleting all start from this query, so they meet the same
    // item. A cache named "a" uses the account "token.a"; a changed cache name would no longer
    // find the token stored under the old one.
    std::string account = JTCache::kTokenAccount;
    if (cacheName != JTCache::kSharedName) account += "." + cacheName;
    return JsonValue{{kSecClass, kSecClassGenericPassword},
                     {kSecAttrService, JTCache::kTokenService},
                     {kSecAttrAccount, account}};
}

// A missing item and a failed keychain call both give nullopt, so callers see either one as no
// token.
std::optional<std::string> readToken(const std::string& cacheName) {
    auto query = tokenQuery(cacheName);
    query[kSecReturnData] = true;
    query[kSecMatchLimit] = kSecMatchLimitOne;
    SecItemResult result;
    if (SecItemCopyMatching(query, &result) != errSecSuccess || !result.data) return std::nullopt;
    std::string token = result.data->toString();
    // A token stored by an earlier run is unknown to this run's redactor until it is read, so it
    // is registered before it is handed out.
    kits::LogRedactor::shared().addSecret(token);
    return token;
}

void writeToken(const std::string& cacheName, const std::string& token) {
    // Registered first: from here on no line can carry it.
    kits::LogRedactor::shared().addSecret(token);
    const NSData data = NSData::fromString(token);
    const JsonValue update{{kSecValueData, data.base64EncodedString()}};
    // Updating first lets a new token replace the old one, where adding over an existing item
    // would fail as a duplicate. The add runs only when there was nothing to update; another
    // failure skips it and is logged below.
    OSStatus status = SecItemUpdate(tokenQuery(cacheName), update);
    if (status == errSecItemNotFound) {
        auto attributes = tokenQuery(cacheName);
        attributes[kSecValueData] = data.base64EncodedString();
        status = SecItemAdd(attributes, nullptr);
    }
    // The setters return nothing, so this log line is the only sign that the token was not saved.
    if (status != errSecSuccess) LOG_ERROR("session token not stored (keychain status %d)", status);
}

void deleteToken(const std::string& cacheName) {
    const OSStatus status = SecItemDelete(tokenQuery(cacheName));
    // No token stored is the usual case; anything else leaves a token behind.
    if (status != errSecSuccess && status != errSecItemNotFound)
        LOG_ERROR("session token not removed (keychain status %d)", status);
}

// The mutex guards the making and reading of cache. Both live in a slot of the current Runtime and
// not in a static variable.
struct SharedKeyValueCache {
    std::mutex mutex;
    Ref<JTCache> cache;
};

SharedKeyValueCache& sharedKeyValueCache() {
    return platform::Runtime::current().slot<SharedKeyValueCache>();
}

}  // namespace

Ref<JTCache> JTCache::initWithName(const std::string& name) {
    auto cache = alloc<JTCache>();
    if (!name.empty()) cache->myCache_ = std::make_shared<kits::KeyValueStore>(name);
    return cache;
}

// The lock is held while the cache is made, so two threads making the first call at once get the
// same object.
Ref<JTCache> JTCache::sharedCache() {
    auto& s = sharedKeyValueCache();
    std::lock_guard lock(s.mutex);
    if (!s.cache) s.cache = initWithName(kSharedName);
    return s.cache;
}

// The operations on a store, shared by the plain forms and the closure
// forms (which run them on the store's queue holding only the store).
namespace {

bool containsIn(kits::KeyValueStore& store, const std::string& key) {
    // Looks by reading the whole token, so even this question registers it with the redactor.
    if (isTokenKey(key)) return readToken(store.name()).has_value();
    return store.containsObjectForKey(key);
}

kits::KVObject objectIn(kits::KeyValueStore& store, const std::string& key) {
    if (!isTokenKey(key)) return store.objectForKey(key);
    auto token = readToken(store.name());
    return token ? kits::KVObject(*token) : kits::KVObject();
}

// For the token, an empty value deletes the keychain item and text replaces it. A value of another
// kind is refused with a log line, and the item already stored stays as it was.
void setIn(kits::KeyValueStore& store, const kits::KVObject& value, const std::string& key) {
    if (!isTokenKey(key)) return store.setObject(value, key);
    store.removeObjectForKey(key);  // never a copy in the cache files
    if (value.empty()) return deleteToken(store.name());
    if (auto text = value.string()) return writeToken(store.name(), *text);
    LOG_ERROR("the session token must be text; not stored");
}

void removeIn(kits::KeyValueStore& store, const std::string& key) {
    if (isTokenKey(key)) return deleteToken(store.name());
    store.removeObjectForKey(key);
}

void removeAllIn(kits::KeyValueStore& store) {
    // The token lies outside the store, so clearing the store alone would leave it behind. Only
    // the item of this cache's name goes.
    deleteToken(store.name());
    store.removeAllObjects();
}

}  // namespace

uint64_t JTCache::generation(const std::string& key) const {
    return myCache_ ? myCache_->generation(key) : 0;
}

bool JTCache::containsObjectForKey(const std::string& key) const {
    return myCache_ && containsIn(*myCache_, key);
}

kits::KVObject JTCache::objectForKey(const std::string& key) const {
    return myCache_ ? objectIn(*myCache_, key) : kits::KVObject();
}

void JTCache::setObject(const kits::KVObject& value, const std::string& key) {
    if (myCache_) setIn(*myCache_, value, key);
}

void JTCache::removeObjectForKey(const std::string& key) {
    if (myCache_) removeIn(*myCache_, key);
}

void JTCache::removeAllObjects() {
    if (myCache_) removeAllIn(*myCache_);
}

// The closure forms run the plain forms on the store's serial queue, so the
// token takes the same path as every other key.
void JTCache::containsObjectForKey(const std::string& key,
                                   std::function<void(const std::string&, bool)> block) {
    // Without a store the block is not called either, here and in the other closure forms, so a
    // caller must not wait for it.
    if (!myCache_) return;
    // Holds the store and not this cache, so queued work ends on the store it began with, even if
    // the cache is released or setMyCache swaps the store meanwhile.
    myCache_->perform([store = myCache_, key, block = std::move(block)] {
        const bool found = containsIn(*store, key);
        if (block) block(key, found);
    });
}

void JTCache::objectForKey(const std::string& key,
                           std::function<void(const std::string&, kits::KVObject)> block) {
    if (!myCache_) return;
    myCache_->perform([store = myCache_, key, block = std::move(block)] {
        auto value = objectIn(*store, key);
        if (block) block(key, std::move(value));
    });
}

void JTCache::setObject(const kits::KVObject& value, const std::string& key,
                        std::function<void()> block) {
    if (!myCache_) return;
    // The value and the key are copied into the closure because the caller's references may be
    // gone when it runs.
    myCache_->perform([store = myCache_, value, key, block = std::move(block)] {
        setIn(*store, value, key);
        if (block) block();
    });
}

void JTCache::removeObjectForKey(const std::string& key,
                                 std::function<void(const std::string&)> block) {
    if (!myCache_) return;
    myCache_->perform([store = myCache_, key, block = std::move(block)] {
        removeIn(*store, key);
        if (block) block(key);
    });
}

void JTCache::removeAllObjectsWithBlock(std::function<void()> block) {
    if (!myCache_) return;
    myCache_->perform([store = myCache_, block = std::move(block)] {
        removeAllIn(*store);
        if (block) block();
    });
}

void JTCache::removeAllObjectsWithProgressBlock(std::function<void(int, int)> progress,
                                                std::function<void(bool)> end) {
    if (!myCache_) return;
    // Queued ahead of the store's own clearing. The token is not one of the store's objects, so
    // the store's progress counts leave it out.
    myCache_->perform([name = myCache_->name()] { deleteToken(name); });
    myCache_->removeAllObjects(std::move(progress), std::move(end));
}

// Uses the plain form, so the removals are done when this returns. The token removed is the one of
// this cache's name; a cache with another name keeps its own.
void JTCache::removeObjectsForLogout() {
    for (const char* key :
         {JTCacheKeys::kToken, JTCacheKeys::kFriendDataKey, JTCacheKeys::kTagListDataKey,
          JTCacheKeys::kGruopListDataKey, JTCacheKeys::kChatMsg})
        removeObjectForKey(key);
}
