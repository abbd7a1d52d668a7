#pragma once
// The operations both key-value stores offer, written once over the store's
// state. The plain forms finish before they return; the closure forms run
// the plain operation on the store's serial queue and call back there. A
// closure holds the store's state, not the store, so work queued before the
// store is destroyed still finishes. A store without storage (null state)
// does nothing, answers nothing and calls nothing back.
//
// The members are defined in KVStoreFormsImpl.h and instantiated by each
// store for its state, which has `queue`, `folder`, fileFor(key) and
// contains(key), get(key), set(value, key), remove(key), removeAll().
#include <functional>
#include <memory>
#include <string>

#include "Kits/KeyValueStore/KVObject.h"

namespace kits::detail {

template <class State>
class KVStoreForms {
  public:
    // The disk folder, "" for a store without storage.
    const std::string& path() const;
    // The file that holds `key`'s value, "" for a store without storage.
    std::string filePathForKey(const std::string& key) const;

    bool containsObjectForKey(const std::string& key) const;
    KVObject objectForKey(const std::string& key) const;
    // An empty value removes the key.
    void setObject(const KVObject& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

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
