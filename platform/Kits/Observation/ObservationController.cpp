#include "Kits/Observation/ObservationController.h"

#include <algorithm>

namespace kits {

ObservationController::ObservationController(Weak<NSObject> observer)
    : observer_(std::move(observer)) {}

ObservationController::~ObservationController() {
    unobserveAll();
}

void ObservationController::observe(const Ref<NSObject>& object,
                                    const std::vector<std::string>& keyPaths, KVOOptions options,
                                    Block block) {
    if (!object || observer_.expired() || !block) return;
    // Entries of objects that died since are dropped here, so a long-lived
    // observer that moves between objects does not collect them.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return e.object.expired(); }),
                   entries_.end());
    // Shared by the keys of this call, so one copy of the captures serves
    // them all.
    auto shared = std::make_shared<Block>(std::move(block));
    for (const std::string& key : keyPaths) {
        Weak<NSObject> observer = observer_;
        KVOToken token = object->addObserver(
            observer_, key, options,
            [observer, shared, key](NSObject& target, const std::string&, const KVOChange& change) {
                // The observing machinery keeps the observer alive while
                // this runs, so the lock only fails once it is gone.
                if (auto o = observer.lock()) (*shared)(o, target, key, change);
            });
        entries_.push_back(Entry{object, object.get(), std::move(token)});
    }
}

void ObservationController::unobserve(const Ref<NSObject>& object) {
    if (!object) return;
    const NSObject* identity = object.get();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [identity](const Entry& e) { return e.identity == identity; }),
                   entries_.end());
}

void ObservationController::unobserveAll() {
    entries_.clear();
}

size_t ObservationController::observationCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        return !e.object.expired() && e.token.isActive();
    }));
}

}  // namespace kits
