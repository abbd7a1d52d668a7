#pragma once
// The app's named, persistent key-value cache over the key-value store kit.
// Every operation forwards to the store of the same name, except for the key
// "token": the session token is a secret, so it lives in the keychain (a
// generic-password item) and never in the cache files, and each token read
// or written is registered with the log redactor.
//
// The plain forms finish before they return. The closure forms return at
// once and call back on the store's serial queue, never on the main thread.
// A cache made with an empty name has no store: every operation does nothing.
#include <functional>
#include <memory>
#include <string>

#include "Core/NSObject.h"
#include "Kits/KeyValueStore/KVObject.h"

namespace kits {
class KeyValueStore;
}

class JTCache : public NSObject {
    PF_CLASS(JTCache, NSObject)
  public:
    static constexpr const char* kSharedName = "kobuzorvik";
    // Where the token item lives in the keychain.
    static constexpr const char* kTokenService = "com.phoneclient.session";
    static constexpr const char* kTokenAccount = "token";

    // A cache without a store (an empty name).
    JTCache() = default;
    // A cache whose disk part is the folder `name` in the caches folder.
    static Ref<JTCache> initWithName(const std::string& name);
    // The cache named "kobuzorvik", made on the first call.
    static Ref<JTCache> sharedCache();

    bool containsObjectForKey(const std::string& key) const;
    // Grows whenever `key`'s value may have changed (see
    // KeyValueStore::generation); 0 for a cache without a store.
    uint64_t generation(const std::string& key) const;
    kits::KVObject objectForKey(const std::string& key) const;
    // An empty value removes the key.
    void setObject(const kits::KVObject& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    void containsObjectForKey(const std::string& key,
                              std::function<void(const std::string& key, bool contains)> block);
    void objectForKey(const std::string& key,
                      std::function<void(const std::string& key, kits::KVObject value)> block);
    void setObject(const kits::KVObject& value, const std::string& key,
                   std::function<void()> block);
    void removeObjectForKey(const std::string& key,
                            std::function<void(const std::string& key)> block);
    void removeAllObjectsWithBlock(std::function<void()> block);
    void removeAllObjectsWithProgressBlock(
        std::function<void(int removedCount, int totalCount)> progress,
        std::function<void(bool error)> end);

    // What logout clears: "token", "kFriendDataKey", "kTagListDataKey",
    // "kGruopListDataKey" and "kChatMsg", in that order, one at a time.
    // Every other key stays.
    void removeObjectsForLogout();

    std::shared_ptr<kits::KeyValueStore> myCache() const { return myCache_; }
    void setMyCache(std::shared_ptr<kits::KeyValueStore> cache) { myCache_ = std::move(cache); }

  private:
    std::shared_ptr<kits::KeyValueStore> myCache_;
};
