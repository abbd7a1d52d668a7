#pragma once
// Calls a closure with the new and the old value whenever one key path of
// one object changes, until disposed of (explicitly or when destroyed).
#include <any>
#include <atomic>
#include <functional>
#include <string>

#include "Core/NSObject.h"
#include "Vessa/VSAKeyValueObserver/VSAObserver.h"

class VSASingleKeyValueObserver : public NSObject, public VSAObserver {
    PF_CLASS(VSASingleKeyValueObserver, NSObject)

  public:
    using Action = std::function<void(const std::any& newValue, const std::any& oldValue)>;

    // Observes `keyPath` of `target` (held strongly) for new and old values.
    // A null target observes nothing.
    static Ref<VSASingleKeyValueObserver> observerWithKeyPath(std::string keyPath,
                                                              Ref<NSObject> target, Action action);
    VSASingleKeyValueObserver() = default;
    ~VSASingleKeyValueObserver() override;

    void host(VSAObserverBag& bag) override;
    void dispose() override;

    const std::string& keyPath() const { return keyPath_; }
    const Ref<NSObject>& target() const { return target_; }
    bool disposed() const { return disposed_; }

  private:
    void observeValue(const std::string& keyPath, const KVOChange& change);

    std::string keyPath_;
    Ref<NSObject> target_;
    Action action_;
    std::atomic<bool> disposed_{false};
    KVOToken token_;
};
