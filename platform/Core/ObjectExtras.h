#pragma once
// Per-object state that most objects never need: associated values and key-
// value observers. Private to Core; NSObject creates it on first use.
#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/NSObject.h"

namespace platform::detail {

struct AssociatedEntry {
    AssocPolicy policy = AssocPolicy::Strong;
    std::any value;       // Strong, Copy, and Assign of a non-object value
    Weak<NSObject> weak;  // Assign of an object
    bool isWeak = false;
};

struct KVOEntry {
    uint64_t id = 0;
    Weak<NSObject> observer;
    std::string key;
    KVOOptions options = KVOOptions::None;
    KVOHandler handler;
    // Cleared on removal; delivery checks it right before each call, so an
    // observer removed during delivery is not called afterwards.
    std::atomic<bool> active{true};
};

struct ObjectExtras {
    std::mutex mutex;
    std::unordered_map<const void*, AssociatedEntry> associated;
    std::vector<std::shared_ptr<KVOEntry>> observers;
    // Old values captured by willChange, waiting for the matching didChange.
    std::vector<std::pair<std::string, std::any>> pendingOld;
    uint64_t nextObservationId = 1;
};

}  // namespace platform::detail
