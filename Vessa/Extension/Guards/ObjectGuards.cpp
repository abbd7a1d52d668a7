/*
 * Puts one shared argument check in front of the object's own addObserver and removeObserver: a
 * call that fails it is logged and stops here, one that passes is forwarded with its arguments.
 */
#include "Vessa/Extension/Guards/ObjectGuards.h"

#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded {

namespace {
// The null test comes before keyPath[0], which would otherwise read through a null pointer.
bool validArguments(const Weak<NSObject>& observer, const char* keyPath) {
    return !observer.expired() && keyPath != nullptr && keyPath[0] != '\0';
}
}  // namespace

KVOToken addObserver(NSObject& object, const Weak<NSObject>& observer, const char* keyPath,
                     KVOOptions options, KVOHandler handler) {
    if (!validArguments(observer, keyPath)) {
        VSA_GUARD_LOG("  nos_addObserver invalid args: " + object.description());
        return {};
    }
    return object.addObserver(observer, keyPath, options, std::move(handler));
}

void removeObserver(NSObject& object, const Weak<NSObject>& observer, const char* keyPath) {
    if (!validArguments(observer, keyPath)) {
        VSA_GUARD_LOG(" nos_removeObserver invalid args: " + object.description());
        return;
    }
    object.removeObserver(observer, keyPath);
}

}  // namespace vsa::guarded
