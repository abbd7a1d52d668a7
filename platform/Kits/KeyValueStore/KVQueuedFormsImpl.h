/*
 * Turns each store operation into a closure that perform() sends to the state's serial queue,
 * where the operation runs first and the caller's block second. As one queue takes them all,
 * closures submitted one after another run in that order. Each closure owns what it needs: a share
 * of the state, a copy of the key and the moved block.
 */
#pragma once
// Member definitions of KVQueuedForms, for the stores' own sources only.
#include "Dispatch/Dispatch.h"
#include "Kits/KeyValueStore/KVQueuedForms.h"

namespace kits::detail {

template <class State>
void KVQueuedForms<State>::perform(std::function<void()> block) {
    // A null state stops here, so the closures built below, which use s unchecked, never run with
    // a null pointer.
    if (!state_ || !block) return;
    dispatch_async(state_->queue, std::move(block));
}

template <class State>
void KVQueuedForms<State>::containsObjectForKey(
    const std::string& key, std::function<void(const std::string&, bool)> block) {
    perform([s = state_, key, block = std::move(block)] {
        const bool found = s->contains(key);
        if (block) block(key, found);
    });
}

template <class State>
void KVQueuedForms<State>::objectForKey(const std::string& key,
                                        std::function<void(const std::string&, KVObject)> block) {
    perform([s = state_, key, block = std::move(block)] {
        auto value = s->get(key);
        if (block) block(key, std::move(value));
    });
}

template <class State>
void KVQueuedForms<State>::setObject(const KVObject& value, const std::string& key,
                                     std::function<void()> block) {
    // An empty block still yields a callable closure, so the value is stored and just the callback
    // is skipped.
    perform([s = state_, value, key, block = std::move(block)] {
        s->set(value, key);
        if (block) block();
    });
}

template <class State>
void KVQueuedForms<State>::removeObjectForKey(const std::string& key,
                                              std::function<void(const std::string&)> block) {
    perform([s = state_, key, block = std::move(block)] {
        s->remove(key);
        if (block) block(key);
    });
}

template <class State>
void KVQueuedForms<State>::removeAllObjects(std::function<void()> block) {
    perform([s = state_, block = std::move(block)] {
        s->removeAll();
        if (block) block();
    });
}

}  // namespace kits::detail
