/*
 * Keeps one record per observed object, filed under the object's address, with one closure,
 * context and registration token per key path. observe registers with the target and stores the
 * entry; a change then comes back through observeValue, which finds the entry by address and key
 * path and runs its closure. The mutex guards the map and the records during these steps, but
 * closures run after it is released. Removing observers for a target empties its record and lets
 * the target go, while the record itself stays in the map until removeAllObservers.
 */
#include "Vessa/VSAKeyValueObserver/VSAKeyValueObserver.h"

#include <cstdio>
#include <vector>

#include "Kits/Logging/LogFacade.h"

Ref<VSAKeyValueObserverMetadata> VSAKeyValueObserverMetadata::metadataWithTarget(
    Ref<NSObject> target) {
    auto record = alloc<VSAKeyValueObserverMetadata>();
    record->target_ = std::move(target);
    return record;
}

Ref<VSAKeyValueObserver> VSAKeyValueObserver::observer() {
    return alloc<VSAKeyValueObserver>();
}

VSAKeyValueObserver::~VSAKeyValueObserver() {
    LOG_INFO("%s", "");
    removeAllObservers();
}

// The text only has to be equal for equal addresses. If %p writes its own "0x" and 16 digits, the
// key has 20 characters, which fits the 32 bytes with its terminator. The pointer is never
// dereferenced.
std::string VSAKeyValueObserver::targetKey(const NSObject* target) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%p", static_cast<const void*>(target));
    return buf;
}

void VSAKeyValueObserver::observe(const Ref<NSObject>& target, const std::string& keyPath,
                                  VSAKeyValueObserverExecutor executor) {
    observe(target, keyPath, nullptr, std::move(executor));
}

void VSAKeyValueObserver::observe(const Ref<NSObject>& target, const std::string& keyPath,
                                  void* context, VSAKeyValueObserverExecutor executor) {
    if (!target) {
        LOG_ERROR("target cannot be nil");
        return;
    }
    if (keyPath.empty()) {
        LOG_ERROR("keyPath cannot be nil");
        return;
    }
    // The registration captures only a weak reference, so it does not keep this observer alive.
    // Once destruction has begun, lock() yields null and a late change is dropped.
    Weak<VSAKeyValueObserver> weak = weakFrom(this);
    KVOToken token = target->addObserver(
        weak, keyPath, KVOOptions::New | KVOOptions::Old | KVOOptions::Prior,
        [weak](NSObject& object, const std::string& key, const KVOChange& change) {
            if (auto self = weak.lock()) self->observeValue(&object, key, change);
        });

    // Locals are destroyed in reverse order, so standing before the guard makes this token outlive
    // the lock. Moving it below the guard would release the old registration with the mutex held.
    KVOToken replaced;  // released outside the lock
    std::lock_guard lock(mutex_);
    auto& record = metadatas_[targetKey(target.get())];
    if (!record) record = VSAKeyValueObserverMetadata::metadataWithTarget(target);
    // A record left behind by an object that is gone may meet a new object
    // at the same address: it belongs to the new object from now on.
    if (!record->target()) record->setTarget(target);
    auto& entry = record->keyPaths()[keyPath];
    replaced = std::move(entry.token);
    entry.executor = std::move(executor);
    // The context is a raw pointer, passed to the closure untouched and never freed here, so the
    // caller must keep it valid while the entry exists.
    entry.context = context;
    entry.token = std::move(token);
}

void VSAKeyValueObserver::removeObserverForTarget(const Ref<NSObject>& target,
                                                  const std::string& keyPath) {
    if (!target) {
        LOG_ERROR("target cannot be nil");
        return;
    }
    if (keyPath.empty()) {
        LOG_ERROR("keyPath cannot be nil");
        return;
    }
    std::lock_guard lock(mutex_);
    auto it = metadatas_.find(targetKey(target.get()));
    if (it == metadatas_.end()) return;
    auto& record = *it->second;
    auto entry = record.keyPaths().find(keyPath);
    if (entry == record.keyPaths().end()) return;
    entry->second.token.reset();
    record.keyPaths().erase(entry);
    // The strong hold on the target ends with its last key path. With "name" and "age" observed,
    // removing "name" keeps the object held and removing "age" releases it.
    if (record.keyPaths().empty()) record.setTarget(nullptr);
}

// Callers must hold mutex_. The emptied record stays usable: a later observe at the same address
// finds it and sets the target again.
void VSAKeyValueObserver::clearRecord(VSAKeyValueObserverMetadata& record) {
    for (auto& [key, entry] : record.keyPaths()) entry.token.reset();
    record.keyPaths().clear();
    record.setTarget(nullptr);
}

void VSAKeyValueObserver::removeAllObserversForTarget(const Ref<NSObject>& target) {
    if (!target) {
        LOG_ERROR("target cannot be nil");
        return;
    }
    std::lock_guard lock(mutex_);
    auto it = metadatas_.find(targetKey(target.get()));
    if (it != metadatas_.end()) clearRecord(*it->second);
}

void VSAKeyValueObserver::removeAllObservers() {
    std::lock_guard lock(mutex_);
    for (auto& [key, record] : metadatas_) clearRecord(*record);
    metadatas_.clear();
}

// Returns the live record, not a snapshot. After the target's observers are removed, it can be a
// record with a null target and no key paths.
Ref<VSAKeyValueObserverMetadata> VSAKeyValueObserver::metadataForTarget(
    const NSObject* target) const {
    std::lock_guard lock(mutex_);
    auto it = metadatas_.find(targetKey(target));
    return it == metadatas_.end() ? nullptr : it->second;
}

// Emptied records count too: observing two objects and removing one object's observers still gives
// 2.
size_t VSAKeyValueObserver::metadataCount() const {
    std::lock_guard lock(mutex_);
    return metadatas_.size();
}

void VSAKeyValueObserver::observeValue(NSObject* object, const std::string& keyPath,
                                       const KVOChange& change) {
    if (!object) {
        LOG_ERROR("target cannot be nil");
        return;
    }
    Ref<VSAKeyValueObserverMetadata> record;
    VSAKeyValueObserverExecutor executor;
    void* context = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = metadatas_.find(targetKey(object));
        if (it == metadatas_.end()) return;
        // Copies of the record, closure and context outlast the lock, so a closure that removes
        // its own entry does not destroy itself while running.
        record = it->second;
        auto entry = record->keyPaths().find(keyPath);
        if (entry == record->keyPaths().end()) return;
        executor = entry->second.executor;
        context = entry->second.context;
    }
    // Outside the lock: the closure may observe or remove in turn.
    if (executor) executor(record, change.newValue, change, context);
}
