#pragma once
// A thread-safe in-memory cache with least-recently-used eviction under a
// count limit and a total-cost limit (0 means no limit). Reading an entry
// makes it the most recently used. An entry whose cost alone exceeds the
// cost limit is evicted at once. Evicted values are released outside the
// lock, so a value's destructor may use the cache.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Core/GuardReport.h"
#include "Foundation/LRUList.h"

template <class Key, class Value, class Hash = std::hash<Key>>
class NSCache {
  public:
    NSCache() = default;
    NSCache(const NSCache&) = delete;
    NSCache& operator=(const NSCache&) = delete;

    size_t countLimit() const {
        std::lock_guard lock(mutex_);
        return countLimit_;
    }
    void setCountLimit(size_t limit) { setLimit(countLimit_, limit); }
    size_t totalCostLimit() const {
        std::lock_guard lock(mutex_);
        return costLimit_;
    }
    void setTotalCostLimit(size_t limit) { setLimit(costLimit_, limit); }

    std::optional<Value> objectForKey(const Key& key) {
        std::lock_guard lock(mutex_);
        auto* entry = entries_.touch(key);
        if (!entry) return std::nullopt;
        return entry->value;
    }

    // An absent value or key (a null pointer, an empty optional) stores
    // nothing and is reported; storing nothing is never a removal.
    void setObject(Value value, const Key& key) {
        if (absent(value, key)) {
            platform::reportGuardViolation(
                "Invalid args setObject:[" + platform::detail::describeArgument(value) +
                "] forKey:[" + platform::detail::describeArgument(key) + "]");
            return;
        }
        store(std::move(value), key, 0);
    }
    void setObject(Value value, const Key& key, size_t cost) {
        if (absent(value, key)) {
            platform::reportGuardViolation("Invalid args setObject:[" +
                                           platform::detail::describeArgument(value) +
                                           "] forKey:[" + platform::detail::describeArgument(key) +
                                           "] cost:[" + std::to_string(cost) + "]");
            return;
        }
        store(std::move(value), key, cost);
    }

    void removeObjectForKey(const Key& key) {
        typename List::Released removed;
        {
            std::lock_guard lock(mutex_);
            entries_.remove(key, removed);
        }
    }

    void removeAllObjects() {
        typename List::Released removed;
        {
            std::lock_guard lock(mutex_);
            entries_.clear(removed);
        }
    }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    size_t totalCost() const {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(entries_.totalCost());
    }

  private:
    using List = platform::LRUList<Key, Value, Hash>;

    static bool absent(const Value& value, const Key& key) {
        return platform::detail::isAbsentArgument(value) || platform::detail::isAbsentArgument(key);
    }

    void store(Value value, const Key& key, size_t cost) {
        typename List::Released evicted;
        std::optional<Value> tooCostly;
        {
            std::lock_guard lock(mutex_);
            entries_.remove(key, evicted);
            if (costLimit_ > 0 && cost > costLimit_) {
                tooCostly = std::move(value);
                return;
            }
            entries_.put(key, std::move(value), cost, evicted);
            evict(evicted);
        }
    }

    void setLimit(size_t& field, size_t limit) {
        typename List::Released evicted;
        std::lock_guard lock(mutex_);
        field = limit;
        evict(evicted);
        // `evicted` is declared before the lock, so it is destroyed after it.
    }

    // Drops least recently used entries until both limits hold (0 is none).
    void evict(typename List::Released& evicted) {
        constexpr auto kNone = std::numeric_limits<uint64_t>::max();
        entries_.trimTo(countLimit_ > 0 ? countLimit_ : kNone, costLimit_ > 0 ? costLimit_ : kNone,
                        evicted);
    }

    mutable std::mutex mutex_;
    List entries_;
    size_t countLimit_ = 0;
    size_t costLimit_ = 0;
};
