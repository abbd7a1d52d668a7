#pragma once
// A disk-only key-value store in a folder given by path: one file per key,
// named by the MD5 hex of the key, written atomically with mode 0600 in a
// 0700 folder. Values are KVObjects, kept in the same form as the
// key-value store's (JSON, or a record archived with its class name), and
// may carry extended data: extra bytes stored beside the value and attached
// again to the record read back.
//
// Each entry's last use (its write or latest read, on the process clock;
// asking whether a key is there is not a use) is kept as the file's
// modification time; trimming removes the least recently used entries
// first. The cost of an entry is the size of its file.
//
// The plain forms finish before they return; the closure forms return at
// once, run on the store's serial queue and call back there. No operation
// reports an error: a missing key, or a file that is corrupt or unreadable,
// reads as no value. A store made with an empty path has no storage: every
// operation does nothing, every read answers nothing and no closure is
// called. Only entry files are ever touched, so the folder may be shared.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSData.h"
#include "Kits/KeyValueStore/KVObject.h"
#include "Kits/KeyValueStore/KVStoreForms.h"

namespace kits {

namespace detail {
struct DiskStoreState;
}

class DiskStore : public detail::KVStoreForms<detail::DiskStoreState> {
  public:
    explicit DiskStore(const std::string& path);
    ~DiskStore();
    DiskStore(const DiskStore&) = delete;
    DiskStore& operator=(const DiskStore&) = delete;

    // Beside the plain and closure forms of KVStoreForms:
    // Number of entries and the bytes their files take.
    int64_t totalCount() const;
    int64_t totalCost() const;

    // Remove least recently used entries until at most `count` entries, or
    // at most `cost` bytes, remain; a limit of 0 empties the store.
    void trimToCount(uint64_t count);
    void trimToCost(uint64_t cost);
    // Removes every entry last used more than `age` seconds ago; an age of
    // 0 or less empties the store.
    void trimToAge(double age);

    void totalCount(std::function<void(int64_t count)> block);
    void totalCost(std::function<void(int64_t cost)> block);
    void trimToCount(uint64_t count, std::function<void()> block);
    void trimToCost(uint64_t cost, std::function<void()> block);
    void trimToAge(double age, std::function<void()> block);

    // The extended data attached to a record value, if any. Only records
    // can carry it: for JSON values there is nothing to attach to.
    static std::optional<NSData> extendedData(const KVObject& value);
    // Attaches `data` to the record value (nullopt detaches it); stored
    // beside the value by the next setObject.
    static void setExtendedData(std::optional<NSData> data, const KVObject& value);
};

}  // namespace kits
