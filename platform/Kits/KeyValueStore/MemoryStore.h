#pragma once
// A memory-only key-value store: KVObjects under text keys, each with a
// cost (0 unless given) and its last use (its write or latest read, on the
// process clock). It has no limits of its own; the trim operations remove
// the least recently used entries first. Safe from any thread; values that
// leave the store are released outside its lock.
#include <cstdint>
#include <memory>
#include <string>

#include "Kits/KeyValueStore/KVObject.h"

namespace kits {

class MemoryStore {
  public:
    MemoryStore();
    ~MemoryStore();
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    bool containsObjectForKey(const std::string& key) const;
    // Makes the entry the most recently used.
    KVObject objectForKey(const std::string& key);
    // An empty value removes the key.
    void setObject(const KVObject& value, const std::string& key, uint64_t cost = 0);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    uint64_t totalCount() const;
    uint64_t totalCost() const;

    // Remove least recently used entries until at most `count` entries, or
    // a total cost of at most `cost`, remain; 0 empties the store.
    void trimToCount(uint64_t count);
    void trimToCost(uint64_t cost);
    // Removes every entry last used more than `age` seconds ago; an age of
    // 0 or less empties the store.
    void trimToAge(double age);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kits
