/*
 * Wraps one kits::DiskStore in a cache object and keeps one such object shared through a slot of
 * the current runtime. initWithPath makes the store; the operations then test the store pointer
 * and hand key, value and closure on, so eviction and file handling stay with the store. The
 * header's setter can swap that pointer, and neither it nor the operations take a lock here: the
 * mutex covers just the making of the shared cache.
 */
#include "Vessa/Cache/JTDiskCache.h"

#include <mutex>

#include "Core/Runtime.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/KeyValueStore/DiskStore.h"

namespace {

// Lives in a runtime slot instead of a plain static, so the shared cache belongs to whichever
// runtime is current.
struct SharedDiskCache {
    std::mutex mutex;
    Ref<JTDiskCache> cache;
};

SharedDiskCache& sharedDiskCache() {
    return platform::Runtime::current().slot<SharedDiskCache>();
}

}  // namespace

// The returned reference doesn't show whether a store was made; for an empty path myDiskCache()
// gives null.
Ref<JTDiskCache> JTDiskCache::initWithPath(const std::string& path) {
    auto cache = alloc<JTDiskCache>();
    if (!path.empty()) cache->myDiskCache_ = std::make_shared<kits::DiskStore>(path);
    return cache;
}

Ref<JTDiskCache> JTDiskCache::sharedCache() {
    auto& s = sharedDiskCache();
    // Held across the test and the making, so two threads arriving together can't each build a
    // store over the same folder.
    std::lock_guard lock(s.mutex);
    if (!s.cache) {
        const auto folders =
            NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
        // If no caches folder is found, the storeless cache is kept as well: later calls return it
        // and don't search again.
        s.cache = initWithPath(folders.empty() ? std::string() : folders.front());
    }
    return s.cache;
}

bool JTDiskCache::containsObjectForKey(const std::string& key) const {
    return myDiskCache_ && myDiskCache_->containsObjectForKey(key);
}

kits::KVObject JTDiskCache::objectForKey(const std::string& key) const {
    return myDiskCache_ ? myDiskCache_->objectForKey(key) : kits::KVObject();
}

void JTDiskCache::setObject(const kits::KVObject& value, const std::string& key) {
    if (myDiskCache_) myDiskCache_->setObject(value, key);
}

void JTDiskCache::removeObjectForKey(const std::string& key) {
    if (myDiskCache_) myDiskCache_->removeObjectForKey(key);
}

void JTDiskCache::removeAllObjects() {
    if (myDiskCache_) myDiskCache_->removeAllObjects();
}

// Without a store the closure is dropped uncalled, here and in the other closure forms, so a
// caller must not wait on it to go on.
void JTDiskCache::containsObjectForKey(const std::string& key,
                                       std::function<void(const std::string&, bool)> block) {
    if (myDiskCache_) myDiskCache_->containsObjectForKey(key, std::move(block));
}

void JTDiskCache::objectForKey(const std::string& key,
                               std::function<void(const std::string&, kits::KVObject)> block) {
    if (myDiskCache_) myDiskCache_->objectForKey(key, std::move(block));
}

void JTDiskCache::setObject(const kits::KVObject& value, const std::string& key,
                            std::function<void()> block) {
    if (myDiskCache_) myDiskCache_->setObject(value, key, std::move(block));
}

void JTDiskCache::removeObjectForKey(const std::string& key,
                                     std::function<void(const std::string&)> block) {
    if (myDiskCache_) myDiskCache_->removeObjectForKey(key, std::move(block));
}

void JTDiskCache::removeAllObjectsWithBlock(std::function<void()> block) {
    if (myDiskCache_) myDiskCache_->removeAllObjects(std::move(block));
}

// A result of 0 means either an empty store or no store; the two can't be told apart here.
int64_t JTDiskCache::totalCount() const {
    return myDiskCache_ ? myDiskCache_->totalCount() : 0;
}

int64_t JTDiskCache::totalCost() const {
    return myDiskCache_ ? myDiskCache_->totalCost() : 0;
}

void JTDiskCache::totalCountWithBlock(std::function<void(int64_t)> block) {
    if (myDiskCache_) myDiskCache_->totalCount(std::move(block));
}

void JTDiskCache::totalCostWithBlock(std::function<void(int64_t)> block) {
    if (myDiskCache_) myDiskCache_->totalCost(std::move(block));
}

// The limit is unsigned: a caller's -1 would arrive as 18446744073709551615, a limit no cache
// exceeds.
void JTDiskCache::trimToCount(uint64_t count) {
    if (myDiskCache_) myDiskCache_->trimToCount(count);
}

void JTDiskCache::trimToCost(uint64_t cost) {
    if (myDiskCache_) myDiskCache_->trimToCost(cost);
}

void JTDiskCache::trimToAge(double age) {
    if (myDiskCache_) myDiskCache_->trimToAge(age);
}

// Each closure form trims by the measure in its own name.
void JTDiskCache::trimToCount(uint64_t count, std::function<void()> block) {
    if (myDiskCache_) myDiskCache_->trimToCount(count, std::move(block));
}

void JTDiskCache::trimToCost(uint64_t cost, std::function<void()> block) {
    if (myDiskCache_) myDiskCache_->trimToCost(cost, std::move(block));
}

void JTDiskCache::trimToAge(double age, std::function<void()> block) {
    if (myDiskCache_) myDiskCache_->trimToAge(age, std::move(block));
}

// Works on the object alone, so neither a cache instance nor a store is needed to read or attach
// the extra bytes.
std::optional<NSData> JTDiskCache::getExtendedDataFromObject(const kits::KVObject& object) {
    return kits::DiskStore::extendedData(object);
}

void JTDiskCache::setExtendedData(std::optional<NSData> extendedData,
                                  const kits::KVObject& object) {
    kits::DiskStore::setExtendedData(std::move(extendedData), object);
}
