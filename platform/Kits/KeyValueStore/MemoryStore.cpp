/*
 * Holds values in a least-recently-used list under one mutex, with a time stamp in each slot.
 * Writes and reads renew the stamp, and the trims drop old entries by count, cost or age. Dropped
 * values collect in a list that outlives the lock: the mutex is not recursive, so a record whose
 * destructor called the store under the lock would deadlock.
 */
#include "Kits/KeyValueStore/MemoryStore.h"

#include <cstdint>
#include <mutex>

#include "Core/Clock.h"
#include "Foundation/LRUList.h"

namespace kits {

namespace {

struct Slot {
    KVObject value;
    double lastUse = 0;  // its write or latest read
};
using List = platform::LRUList<std::string, Slot>;

double now() {
    return platform::clock().wallSeconds();
}

}  // namespace

struct MemoryStore::State {
    mutable std::mutex mutex;
    List entries;
};

MemoryStore::MemoryStore() : state_(std::make_unique<State>()) {}
MemoryStore::~MemoryStore() = default;

// In each call below `released` is declared before the lock, so what leaves
// the store is destroyed after the lock is released.

bool MemoryStore::containsObjectForKey(const std::string& key) const {
    // Leaves the entry untouched, so asking does not protect it from the next trim.
    std::lock_guard lock(state_->mutex);
    return state_->entries.contains(key);
}

KVObject MemoryStore::objectForKey(const std::string& key) {
    std::lock_guard lock(state_->mutex);
    auto* entry = state_->entries.touch(key);
    if (!entry) return {};
    // Renewed together with touch(), which keeps the list order and the stamps in step for
    // trimToAge().
    entry->value.lastUse = now();
    return entry->value.value;
}

void MemoryStore::setObject(const KVObject& value, const std::string& key, uint64_t cost) {
    // Handled before locking, because removeObjectForKey() takes the same mutex itself.
    if (value.empty()) return removeObjectForKey(key);
    List::Released released;
    std::lock_guard lock(state_->mutex);
    state_->entries.put(key, Slot{value, now()}, cost, released);
}

void MemoryStore::removeObjectForKey(const std::string& key) {
    List::Released released;
    std::lock_guard lock(state_->mutex);
    state_->entries.remove(key, released);
}

void MemoryStore::removeAllObjects() {
    List::Released released;
    std::lock_guard lock(state_->mutex);
    state_->entries.clear(released);
}

uint64_t MemoryStore::totalCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

uint64_t MemoryStore::totalCost() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.totalCost();
}

void MemoryStore::trimToCount(uint64_t count) {
    List::Released released;
    std::lock_guard lock(state_->mutex);
    // The largest cost leaves the count as the only effective limit.
    state_->entries.trimTo(count, UINT64_MAX, released);
}

void MemoryStore::trimToCost(uint64_t cost) {
    List::Released released;
    std::lock_guard lock(state_->mutex);
    // Even entries of cost 0 go: the limit 0 empties the store.
    if (cost == 0) return state_->entries.clear(released);
    state_->entries.trimTo(SIZE_MAX, cost, released);
}

void MemoryStore::trimToAge(double age) {
    List::Released released;
    std::lock_guard lock(state_->mutex);
    auto& entries = state_->entries;
    if (!(age > 0)) return entries.clear(released);  // NaN too
    // With now() at 1000 and an age of 60, oldest is 940: an entry last used at 939 goes, one at
    // exactly 940 stays. The loop ends at the first entry that is recent enough, so it relies on
    // the list being ordered by last use.
    const double oldest = now() - age;
    while (!entries.empty() && entries.oldest()->value.lastUse < oldest)
        entries.popOldest(released);
}

}  // namespace kits
