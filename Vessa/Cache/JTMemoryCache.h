#pragma once
// A memory-only key-value cache. Every operation forwards to the memory
// store of the same name and finishes before it returns. A cache whose
// store was set to nothing does nothing and reads nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "Core/NSObject.h"
#include "Kits/KeyValueStore/KVObject.h"

namespace kits {
class MemoryStore;
}

class JTMemoryCache : public NSObject {
    PF_CLASS(JTMemoryCache, NSObject)
  public:
    // A cache without a store.
    JTMemoryCache() = default;
    // A new memory cache with the store's defaults (no limits).
    static Ref<JTMemoryCache> init();
    // One cache for the process, made on the first call.
    static Ref<JTMemoryCache> sharedCache();

    bool containsObjectForKey(const std::string& key) const;
    kits::KVObject objectForKey(const std::string& key) const;
    // An empty value removes the key.
    void setObject(const kits::KVObject& value, const std::string& key);
    void setObject(const kits::KVObject& value, const std::string& key, uint64_t cost);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    // Remove least recently used entries until the cache is within the
    // limit (0 empties it); trimToAge removes what was last used more than
    // `age` seconds ago.
    void trimToCount(uint64_t count);
    void trimToCost(uint64_t cost);
    void trimToAge(double age);

    std::shared_ptr<kits::MemoryStore> myMemoryCache() const { return myMemoryCache_; }
    void setMyMemoryCache(std::shared_ptr<kits::MemoryStore> cache) {
        myMemoryCache_ = std::move(cache);
    }

  private:
    std::shared_ptr<kits::MemoryStore> myMemoryCache_;
};
