#include "Core/Runtime.h"

#include <atomic>
#include <utility>

namespace platform {
namespace {
std::atomic<Runtime*> gInstalled{nullptr};
std::atomic<std::size_t> gNextTypeKey{0};
}  // namespace

struct Runtime::Entry {
    std::mutex building;  // held while the object is built, so it is built once
    void* object = nullptr;
    const SlotOps* ops = nullptr;
};

Runtime::Runtime() = default;

Runtime::~Runtime() {
    clear();
}

Runtime& Runtime::current() {
    if (Runtime* r = gInstalled.load(std::memory_order_acquire)) return *r;
    // Never destroyed: static destructors and threads outliving main may
    // still reach state after every scope has ended.
    static Runtime* fallback = new Runtime;
    return *fallback;
}

std::size_t Runtime::nextTypeKey() {
    return gNextTypeKey.fetch_add(1, std::memory_order_relaxed);
}

void* Runtime::acquire(std::size_t key, const SlotOps* ops) {
    Entry* entry;
    {
        std::lock_guard lock(mutex_);
        if (entries_.size() <= key) entries_.resize(key + 1);
        if (!entries_[key]) entries_[key] = std::make_unique<Entry>();
        entry = entries_[key].get();
        if (entry->object) return entry->object;
    }
    // Built outside the runtime's lock: a constructor may use other slots.
    std::lock_guard building(entry->building);
    {
        std::lock_guard lock(mutex_);
        if (entry->object) return entry->object;
    }
    void* object = ops->make();
    std::lock_guard lock(mutex_);
    entry->object = object;
    entry->ops = ops;
    // Recorded once built: what its constructor used is older and outlives it.
    order_.push_back(entry);
    return object;
}

void Runtime::clear() {
    std::vector<std::pair<void*, void (*)(void*)>> toStop;
    {
        std::lock_guard lock(mutex_);
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            if ((*it)->ops->stopWork) toStop.emplace_back((*it)->object, (*it)->ops->stopWork);
    }
    for (auto& [object, stop] : toStop) stop(object);

    for (;;) {
        void* object;
        const SlotOps* ops;
        {
            std::lock_guard lock(mutex_);
            if (order_.empty()) return;
            Entry* entry = order_.back();
            order_.pop_back();
            object = std::exchange(entry->object, nullptr);
            ops = entry->ops;
        }
        // Outside the lock: a destructor may use (and so rebuild) other slots.
        if (ops->stopWork) ops->stopWork(object);
        ops->destroy(object);
    }
}

RuntimeScope::RuntimeScope()
    : previous_(gInstalled.exchange(&runtime_, std::memory_order_acq_rel)) {}

RuntimeScope::~RuntimeScope() {
    // Ended while still installed, so what the destructors touch is this
    // runtime's and ends with it.
    runtime_.clear();
    gInstalled.store(previous_, std::memory_order_release);
}

}  // namespace platform
