#pragma once
// A disk-only key-value cache in a given folder. Every operation forwards
// to the disk store of the same name. The plain forms finish before they
// return; the closure forms return at once and call back on the store's
// serial queue, never on the main thread. A cache made with an empty path
// has no store: every operation does nothing and every read gives nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Kits/KeyValueStore/KVObject.h"

namespace kits {
class DiskStore;
}

class JTDiskCache : public NSObject {
    PF_CLASS(JTDiskCache, NSObject)
  public:
    // A cache without a store.
    JTDiskCache() = default;
    // A cache in the folder `path` (made when first written).
    static Ref<JTDiskCache> initWithPath(const std::string& path);
    // The cache whose folder is the caches folder itself, made on the first
    // call.
    static Ref<JTDiskCache> sharedCache();

    bool containsObjectForKey(const std::string& key) const;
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

    // Number of entries, and the bytes their files take.
    int64_t totalCount() const;
    int64_t totalCost() const;
    void totalCountWithBlock(std::function<void(int64_t totalCount)> block);
    void totalCostWithBlock(std::function<void(int64_t totalCost)> block);

    // Remove least recently used entries until the cache is within the
    // limit (0 empties it); trimToAge removes what was last used more than
    // `age` seconds ago.
    void trimToCount(uint64_t count);
    void trimToCost(uint64_t cost);
    void trimToAge(double age);
    void trimToCount(uint64_t count, std::function<void()> block);
    void trimToCost(uint64_t cost, std::function<void()> block);
    void trimToAge(double age, std::function<void()> block);

    // Extra bytes stored beside a record value: attach before setObject,
    // read from the record objectForKey gives back. JSON values (texts,
    // numbers) carry none.
    static std::optional<NSData> getExtendedDataFromObject(const kits::KVObject& object);
    static void setExtendedData(std::optional<NSData> extendedData, const kits::KVObject& object);

    std::shared_ptr<kits::DiskStore> myDiskCache() const { return myDiskCache_; }
    void setMyDiskCache(std::shared_ptr<kits::DiskStore> cache) { myDiskCache_ = std::move(cache); }

  private:
    std::shared_ptr<kits::DiskStore> myDiskCache_;
};
