#pragma once
// The closure forms both key-value stores offer: each runs the plain
// operation on the store's serial queue and calls back there. The closure
// holds the store's state, not the store, so work queued before the store
// is destroyed still finishes. A store without storage (null state) runs
// nothing and calls nothing back.
//
// The members are defined in KVQueuedFormsImpl.h and instantiated by each
// store for its state, which has `queue` and contains(key), get(key),
// set(value, key), remove(key) and removeAll().
#include <functional>
#include <memory>
#include <string>

#include "Kits/KeyValueStore/KVObject.h"

namespace kits::detail {

template <class State>
class KVQueuedForms {
  public:
    void containsObjectForKey(const std::string& key,
                              std::function<void(const std::string& key, bool contains)> block);
    void objectForKey(const std::string& key,
                      std::function<void(const std::string& key, KVObject value)> block);
    void setObject(const KVObject& value, const std::string& key, std::function<void()> block);
    void removeObjectForKey(const std::string& key,
                            std::function<void(const std::string& key)> block);
    void removeAllObjects(std::function<void()> block);

    // Runs `block` on the store's serial queue, after the closure-form work
    // queued before it.
    void perform(std::function<void()> block);

  protected:
    std::shared_ptr<State> state_;
};

}  // namespace kits::detail
