/*
 * Keeps a list of requests for an owner object and cancels them when that list is destroyed. The
 * free functions find or create the owner's manager, stored on the owner as an associated object,
 * and pass the request on. Requests are cancelled outside the list's lock.
 */
#include "Vessa/Networking/Requests/RXRequestManager.h"

#include <algorithm>

#include "Vessa/Networking/Requests/RXRequestBase.h"

RXRequestManager::~RXRequestManager() {
    cancelAll();
}

void RXRequestManager::append(const Ref<RXRequestBase>& request) {
    if (!request) return;
    std::lock_guard lock(mutex_);
    if (std::find(requests_.begin(), requests_.end(), request) == requests_.end()) {
        requests_.push_back(request);
    }
}

void RXRequestManager::remove(const Ref<RXRequestBase>& request) {
    if (!request) return;
    request->cancel();
    Ref<RXRequestBase> keep;  // released after the lock
    std::lock_guard lock(mutex_);
    auto it = std::find(requests_.begin(), requests_.end(), request);
    if (it != requests_.end()) {
        // Dropping the last reference runs the request's destructor, which takes further locks, so
        // that has to wait until mutex_ is free.
        keep = *it;
        requests_.erase(it);
    }
}

void RXRequestManager::cancelAll() {
    for (const auto& r : requests()) r->cancel();
}

std::vector<Ref<RXRequestBase>> RXRequestManager::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

namespace {
const char kManagerKey = 0;
std::mutex gManagerMutex;
}  // namespace

Ref<RXRequestManager> wp_requestManager(NSObject& owner) {
    // Finding and creating must be one step: two threads could otherwise each make a manager, and
    // the replaced one would cancel its requests.
    std::lock_guard lock(gManagerMutex);
    auto value = owner.associated(&kManagerKey);
    if (const auto* existing = std::any_cast<Ref<NSObject>>(&value)) {
        if (auto m = std::dynamic_pointer_cast<RXRequestManager>(*existing)) return m;
    }
    auto manager = alloc<RXRequestManager>();
    owner.setAssociated(&kManagerKey, manager, AssocPolicy::Strong);
    return manager;
}

void wp_append(NSObject& owner, const Ref<RXRequestBase>& request) {
    wp_requestManager(owner)->append(request);
}

void wp_remove(NSObject& owner, const Ref<RXRequestBase>& request) {
    wp_requestManager(owner)->remove(request);
}
