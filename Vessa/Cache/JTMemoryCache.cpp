/*
 * Puts a cache object in front of one kits::MemoryStore and keeps a shared one in a slot of the
 * current runtime. init makes the store, and the operations check the pointer and forward to it,
 * so recency and cost are the store's business. The mutex guards the making of the shared cache,
 * not the operations or a change of store through the header's setter.
 */
#include "Vessa/Cache/JTMemoryCache.h"

#include <mutex>

#include "Core/Runtime.h"
#include "Kits/KeyValueStore/MemoryStore.h"

namespace {

struct SharedMemoryCache {
    std::mutex mutex;
    Ref<JTMemoryCache> cache;
};

SharedMemoryCache& sharedMemoryCache() {
    return platform::Runtime::current().slot<SharedMemoryCache>();
}

}  // namespace

// Each call makes a separate store, so caches made here share no entries.
Ref<JTMemoryCache> JTMemoryCache::init() {
    auto cache = alloc<JTMemoryCache>();
    cache->myMemoryCache_ = std::make_shared<kits::MemoryStore>();
    return cache;
}

Ref<JTMemoryCache> JTMemoryCache::sharedCache() {
    auto& s = sharedMemoryCache();
    // Test and making sit under one lock, so threads arriving together get the same cache.
    std::lock_guard lock(s.mutex);
    if (!s.cache) s.cache = init();
    return s.cache;
}

bool JTMemoryCache::containsObjectForKey(const std::string& key) const {
    return myMemoryCache_ && myMemoryCache_->containsObjectForKey(key);
}

kits::KVObject JTMemoryCache::objectForKey(const std::string& key) const {
    return myMemoryCache_ ? myMemoryCache_->objectForKey(key) : kits::KVObject();
}

void JTMemoryCache::setObject(const kits::KVObject& value, const std::string& key) {
    if (myMemoryCache_) myMemoryCache_->setObject(value, key);
}

void JTMemoryCache::setObject(const kits::KVObject& value, const std::string& key, uint64_t cost) {
    if (myMemoryCache_) myMemoryCache_->setObject(value, key, cost);
}

void JTMemoryCache::removeObjectForKey(const std::string& key) {
    if (myMemoryCache_) myMemoryCache_->removeObjectForKey(key);
}

void JTMemoryCache::removeAllObjects() {
    if (myMemoryCache_) myMemoryCache_->removeAllObjects();
}

void JTMemoryCache::trimToCount(uint64_t count) {
    if (myMemoryCache_) myMemoryCache_->trimToCount(count);
}

void JTMemoryCache::trimToCost(uint64_t cost) {
    if (myMemoryCache_) myMemoryCache_->trimToCost(cost);
}

void JTMemoryCache::trimToAge(double age) {
    if (myMemoryCache_) myMemoryCache_->trimToAge(age);
}
