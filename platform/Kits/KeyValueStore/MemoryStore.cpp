#include "Kits/KeyValueStore/MemoryStore.h"

#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Core/Clock.h"

namespace kits {

namespace {

struct Entry {
    std::string key;
    KVObject value;
    uint64_t cost = 0;
    double lastUse = 0;
};

double now() {
    return platform::clock().wallSeconds();
}

}  // namespace

struct MemoryStore::State {
    mutable std::mutex mutex;
    std::list<Entry> order;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    uint64_t totalCost = 0;

    // Unlinks the least recently used entry into `out` (destroyed by the
    // caller after the lock is released).
    void popOldest(std::list<Entry>& out) {
        auto last = std::prev(order.end());
        totalCost -= last->cost;
        index.erase(last->key);
        out.splice(out.end(), order, last);
    }
};

MemoryStore::MemoryStore() : state_(std::make_unique<State>()) {}
MemoryStore::~MemoryStore() = default;

bool MemoryStore::containsObjectForKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    return state_->index.count(key) != 0;
}

KVObject MemoryStore::objectForKey(const std::string& key) {
    std::lock_guard lock(state_->mutex);
    auto it = state_->index.find(key);
    if (it == state_->index.end()) return {};
    it->second->lastUse = now();
    state_->order.splice(state_->order.begin(), state_->order, it->second);
    return it->second->value;
}

void MemoryStore::setObject(const KVObject& value, const std::string& key, uint64_t cost) {
    if (value.empty()) return removeObjectForKey(key);
    std::list<Entry> released;
    std::lock_guard lock(state_->mutex);
    auto& s = *state_;
    if (auto it = s.index.find(key); it != s.index.end()) {
        s.totalCost -= it->second->cost;
        released.splice(released.end(), s.order, it->second);
        s.index.erase(it);
    }
    s.order.push_front(Entry{key, value, cost, now()});
    s.index.emplace(key, s.order.begin());
    s.totalCost += cost;
    // `released` is declared before the lock, so it is destroyed after it.
}

void MemoryStore::removeObjectForKey(const std::string& key) {
    std::list<Entry> released;
    std::lock_guard lock(state_->mutex);
    auto& s = *state_;
    auto it = s.index.find(key);
    if (it == s.index.end()) return;
    s.totalCost -= it->second->cost;
    released.splice(released.end(), s.order, it->second);
    s.index.erase(it);
}

void MemoryStore::removeAllObjects() {
    std::list<Entry> released;
    std::lock_guard lock(state_->mutex);
    state_->index.clear();
    released.swap(state_->order);
    state_->totalCost = 0;
}

uint64_t MemoryStore::totalCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->order.size();
}

uint64_t MemoryStore::totalCost() const {
    std::lock_guard lock(state_->mutex);
    return state_->totalCost;
}

void MemoryStore::trimToCount(uint64_t count) {
    std::list<Entry> released;
    std::lock_guard lock(state_->mutex);
    while (state_->order.size() > count) state_->popOldest(released);
}

void MemoryStore::trimToCost(uint64_t cost) {
    std::list<Entry> released;
    std::lock_guard lock(state_->mutex);
    if (cost == 0) {
        // Even entries of cost 0 go: the limit empties the store.
        state_->index.clear();
        released.swap(state_->order);
        state_->totalCost = 0;
        return;
    }
    while (!state_->order.empty() && state_->totalCost > cost) state_->popOldest(released);
}

void MemoryStore::trimToAge(double age) {
    std::list<Entry> released;
    std::lock_guard lock(state_->mutex);
    const double oldest = age > 0 ? now() - age : 0;
    const bool all = !(age > 0);  // NaN too
    while (!state_->order.empty() && (all || state_->order.back().lastUse < oldest))
        state_->popOldest(released);
}

}  // namespace kits
