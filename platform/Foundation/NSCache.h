#pragma once
// A thread-safe in-memory cache with least-recently-used eviction under a
// count limit and a total-cost limit (0 means no limit). Reading an entry
// makes it the most recently used. An entry whose cost alone exceeds the
// cost limit is evicted at once. Evicted values are released outside the
// lock, so a value's destructor may use the cache.
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/GuardReport.h"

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
    void setCountLimit(size_t limit) {
        std::vector<Value> evicted;
        {
            std::lock_guard lock(mutex_);
            countLimit_ = limit;
            evict(evicted);
        }
    }
    size_t totalCostLimit() const {
        std::lock_guard lock(mutex_);
        return costLimit_;
    }
    void setTotalCostLimit(size_t limit) {
        std::vector<Value> evicted;
        {
            std::lock_guard lock(mutex_);
            costLimit_ = limit;
            evict(evicted);
        }
    }

    std::optional<Value> objectForKey(const Key& key) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->value;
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
        std::optional<Value> removed;
        {
            std::lock_guard lock(mutex_);
            auto it = index_.find(key);
            if (it == index_.end()) return;
            totalCost_ -= it->second->cost;
            removed = std::move(it->second->value);
            order_.erase(it->second);
            index_.erase(it);
        }
    }

    void removeAllObjects() {
        std::list<Entry> removed;
        {
            std::lock_guard lock(mutex_);
            index_.clear();
            removed.swap(order_);
            totalCost_ = 0;
        }
    }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return order_.size();
    }
    size_t totalCost() const {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }

  private:
    struct Entry {
        Key key;
        Value value;
        size_t cost;
    };

    static bool absent(const Value& value, const Key& key) {
        return platform::detail::isAbsentArgument(value) || platform::detail::isAbsentArgument(key);
    }

    void store(Value value, const Key& key, size_t cost) {
        std::vector<Value> evicted;
        {
            std::lock_guard lock(mutex_);
            if (auto it = index_.find(key); it != index_.end()) {
                totalCost_ -= it->second->cost;
                evicted.push_back(std::move(it->second->value));
                order_.erase(it->second);
                index_.erase(it);
            }
            if (costLimit_ > 0 && cost > costLimit_) {
                evicted.push_back(std::move(value));
                return;
            }
            order_.push_front(Entry{key, std::move(value), cost});
            index_.emplace(key, order_.begin());
            totalCost_ += cost;
            evict(evicted);
        }
    }

    // Drops least recently used entries until both limits hold.
    void evict(std::vector<Value>& evicted) {
        while (!order_.empty() && ((countLimit_ > 0 && order_.size() > countLimit_) ||
                                   (costLimit_ > 0 && totalCost_ > costLimit_))) {
            Entry& last = order_.back();
            totalCost_ -= last.cost;
            index_.erase(last.key);
            evicted.push_back(std::move(last.value));
            order_.pop_back();
        }
    }

    mutable std::mutex mutex_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    size_t countLimit_ = 0;
    size_t costLimit_ = 0;
    size_t totalCost_ = 0;
};
