#pragma once
// The bookkeeping of a least-recently-used cache: entries in use order with
// a key index and a running total cost. Not synchronized: the owning cache
// holds its lock around every call. Entries that leave go into a `released`
// list the caller destroys after unlocking, so a value's destructor may use
// the cache again.
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

namespace platform {

template <class Key, class Value, class Hash = std::hash<Key>>
class LRUList {
  public:
    struct Entry {
        Key key;
        Value value;
        uint64_t cost = 0;
    };
    using Released = std::list<Entry>;

    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    uint64_t totalCost() const { return totalCost_; }
    bool contains(const Key& key) const { return index_.count(key) != 0; }

    // The entry, made the most recently used; nullptr when absent.
    Entry* touch(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &*it->second;
    }
    // The least recently used entry; nullptr when empty.
    const Entry* oldest() const { return order_.empty() ? nullptr : &order_.back(); }

    // Stores `value` as the most recently used entry; an entry of the same
    // key goes to `released`.
    void put(const Key& key, Value value, uint64_t cost, Released& released) {
        remove(key, released);
        order_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, order_.begin());
        totalCost_ += cost;
    }
    bool remove(const Key& key, Released& released) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        totalCost_ -= it->second->cost;
        released.splice(released.end(), order_, it->second);
        index_.erase(it);
        return true;
    }
    void popOldest(Released& released) {
        auto last = std::prev(order_.end());
        totalCost_ -= last->cost;
        index_.erase(last->key);
        released.splice(released.end(), order_, last);
    }
    void clear(Released& released) {
        index_.clear();
        released.splice(released.end(), order_);
        totalCost_ = 0;
    }
    // Drops least recently used entries until at most `count` entries and
    // a total cost of at most `cost` remain.
    void trimTo(size_t count, uint64_t cost, Released& released) {
        while (!order_.empty() && (order_.size() > count || totalCost_ > cost)) popOldest(released);
    }

  private:
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    uint64_t totalCost_ = 0;
};

}  // namespace platform
