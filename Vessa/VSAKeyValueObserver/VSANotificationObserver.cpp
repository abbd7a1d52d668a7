/*
 * Ties one notification registration to the life of an object. The factory method fills in the
 * fields and registers a weak closure, which forwards each note to handle and from there to the
 * action until dispose runs.
 */
#include "Vessa/VSAKeyValueObserver/VSANotificationObserver.h"

Ref<VSANotificationObserver> VSANotificationObserver::observerWithName(std::string name,
                                                                       Ref<NSObject> source,
                                                                       Action action) {
    auto observer = alloc<VSANotificationObserver>();
    observer->name_ = std::move(name);
    observer->source_ = std::move(source);
    observer->action_ = std::move(action);
    // A strong capture would let the registration keep the observer alive, so its destructor could
    // not end it.
    Weak<VSANotificationObserver> weak = observer;
    observer->token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        observer->name_, observer->source_, nullptr, [weak](const NSNotification& note) {
            if (auto self = weak.lock()) self->handle(note);
        });
    return observer;
}

VSANotificationObserver::~VSANotificationObserver() {
    dispose();
}

void VSANotificationObserver::handle(const NSNotification& note) {
    if (disposed_ || !action_) return;
    action_(note);
}

void VSANotificationObserver::host(VSAObserverBag& bag) {
    bag.push_back(std::static_pointer_cast<VSANotificationObserver>(shared_from_this()));
}

void VSANotificationObserver::dispose() {
    // Only the first call gets past the exchange; source_ stays held until destruction.
    if (disposed_.exchange(true)) return;
    token_.reset();
}
