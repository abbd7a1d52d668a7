/*
 * Guards store operations against a null state and forwards the rest to it. The plain forms call
 * the state directly on the caller's thread and bypass the queue, so they can overtake closure
 * work submitted earlier; the state therefore has to do its own locking. The closure forms wrap
 * the same state calls and pass them to perform(), which runs them in submission order.
 */
#pragma once
// Member definitions of KVStoreForms, for the stores' own sources only.
#include "Dispatch/Dispatch.h"
#include "Kits/KeyValueStore/KVStoreForms.h"

namespace kits::detail {

template <class State>
const std::string& KVStoreForms<State>::path() const {
    // The method returns a reference, so the answer for a null state needs a string that outlives
    // the call.
    static const std::string none;
    return state_ ? state_->folder : none;
}

template <class State>
std::string KVStoreForms<State>::filePathForKey(const std::string& key) const {
    return state_ ? state_->fileFor(key) : std::string();
}

template <class State>
bool KVStoreForms<State>::containsObjectForKey(const std::string& key) const {
    return state_ && state_->contains(key);
}

template <class State>
KVObject KVStoreForms<State>::objectForKey(const std::string& key) const {
    return state_ ? state_->get(key) : KVObject();
}

template <class State>
void KVStoreForms<State>::setObject(const KVObject& value, const std::string& key) {
    if (state_) state_->set(value, key);
}

template <class State>
void KVStoreForms<State>::removeObjectForKey(const std::string& key) {
    if (state_) state_->remove(key);
}

template <class State>
void KVStoreForms<State>::removeAllObjects() {
    if (state_) state_->removeAll();
}

template <class State>
void KVStoreForms<State>::perform(std::function<void()> block) {
    // Checked before dispatch: without a state there is no queue, and the closures below use s
    // without a check of their own.
    if (!state_ || !block) return;
    dispatch_async(state_->queue, std::move(block));
}

template <class State>
void KVStoreForms<State>::containsObjectForKey(
    const std::string& key, std::function<void(const std::string&, bool)> block) {
    perform([s = state_, key, block = std::move(block)] {
        const bool found = s->contains(key);
        if (block) block(key, found);
    });
}

template <class State>
void KVStoreForms<State>::objectForKey(const std::string& key,
                                       std::function<void(const std::string&, KVObject)> block) {
    perform([s = state_, key, block = std::move(block)] {
        auto value = s->get(key);
        if (block) block(key, std::move(value));
    });
}

template <class State>
void KVStoreForms<State>::setObject(const KVObject& value, const std::string& key,
                                    std::function<void()> block) {
    // Value and key are copied, since the caller's references may be gone by the time the queue
    // runs this. A record inside the value is shared, not cloned.
    perform([s = state_, value, key, block = std::move(block)] {
        s->set(value, key);
        if (block) block();
    });
}

template <class State>
void KVStoreForms<State>::removeObjectForKey(const std::string& key,
                                             std::function<void(const std::string&)> block) {
    perform([s = state_, key, block = std::move(block)] {
        s->remove(key);
        if (block) block(key);
    });
}

template <class State>
void KVStoreForms<State>::removeAllObjects(std::function<void()> block) {
    // With a null block the closure itself is still callable, so the store is emptied without a
    // callback.
    perform([s = state_, block = std::move(block)] {
        s->removeAll();
        if (block) block();
    });
}

}  // namespace kits::detail
