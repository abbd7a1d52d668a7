/*
 * Delivers the changes of one key path to a closure as a pair of new and old values. The factory
 * method stores the fields before registering, since the registration reads them and a change may
 * then arrive; observeValue filters each change and calls the action. Disposal sets an atomic flag
 * and drops the token.
 */
#include "Vessa/VSAKeyValueObserver/VSASingleKeyValueObserver.h"

Ref<VSASingleKeyValueObserver> VSASingleKeyValueObserver::observerWithKeyPath(std::string keyPath,
                                                                              Ref<NSObject> target,
                                                                              Action action) {
    auto observer = alloc<VSASingleKeyValueObserver>();
    observer->keyPath_ = std::move(keyPath);
    observer->target_ = std::move(target);
    observer->action_ = std::move(action);
    if (observer->target_) {
        Weak<VSASingleKeyValueObserver> weak = observer;
        observer->token_ = observer->target_->addObserver(
            weak, observer->keyPath_, KVOOptions::New | KVOOptions::Old,
            [weak](NSObject&, const std::string& key, const KVOChange& change) {
                if (auto self = weak.lock()) self->observeValue(key, change);
            });
    }
    return observer;
}

VSASingleKeyValueObserver::~VSASingleKeyValueObserver() {
    dispose();
}

void VSASingleKeyValueObserver::observeValue(const std::string& keyPath, const KVOChange& change) {
    if (keyPath != keyPath_) return;
    if (disposed_ || !action_) return;
    action_(change.newValue, change.oldValue);
}

void VSASingleKeyValueObserver::host(VSAObserverBag& bag) {
    // shared_from_this needs an object already owned by a Ref, as the factory method provides.
    bag.push_back(std::static_pointer_cast<VSASingleKeyValueObserver>(shared_from_this()));
}

void VSASingleKeyValueObserver::dispose() {
    if (disposed_.exchange(true)) return;
    token_.reset();
}
