#pragma once
// A named, persistent key-value store: a memory cache in front of a private
// folder on disk, Library/Caches/<name>/<md5 hex of key>, one file per key,
// written atomically with mode 0600 in a 0700 folder. Values are JSON or
// record objects (KVObject); a record is archived with its class name and
// reads back as an object of the same class, given the class is registered.
//
// The plain forms finish before they return; the closure forms return at
// once, run on the store's serial queue and call back there. Every form is
// safe from any thread. No operation reports an error: a missing key, or a
// file that is corrupt or unreadable, reads as no value. A store made with
// an empty name has no storage: every operation does nothing, every read
// answers nothing and no closure is called.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Kits/KeyValueStore/KVObject.h"
#include "Kits/KeyValueStore/KVStoreForms.h"

namespace kits {

namespace detail {
struct KeyValueStoreState;
}

class KeyValueStore : public detail::KVStoreForms<detail::KeyValueStoreState> {
  public:
    explicit KeyValueStore(const std::string& name);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    const std::string& name() const;

    // A number that grows whenever `key`'s value may have changed through
    // this store (a write, a removal, emptying the store), so a reader can
    // keep what it decoded from the value until the number moves. 0 for a
    // key never written. Any thread.
    uint64_t generation(const std::string& key) const;

    // The plain and closure forms (KVStoreForms): a read looks in memory
    // first, then on disk, and a value found on disk is kept in memory too;
    // a write goes to both.
    using KVStoreForms::removeAllObjects;
    // Empties the store entry by entry, reporting (removed, total) after each,
    // then calls `end` with true when some entry could not be removed.
    void removeAllObjects(std::function<void(int removedCount, int totalCount)> progress,
                          std::function<void(bool error)> end);
};

}  // namespace kits
