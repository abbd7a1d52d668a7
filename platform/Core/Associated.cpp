#include "Core/Associated.h"

#include <cstdio>

#include "Core/NSAssertionHandler.h"
#include "Core/ObjectExtras.h"

void NSObject::setAssociated(const void* key, std::any value, AssocPolicy policy) {
    if (!key) return;
    if (!value.has_value()) {  // setting nil removes, as on the platform
        removeAssociated(key);
        return;
    }
    platform::detail::AssociatedEntry entry;
    entry.policy = policy;
    if (auto* obj = std::any_cast<Ref<NSObject>>(&value)) {
        if (policy == AssocPolicy::Assign) {
            entry.weak = *obj;
            entry.isWeak = true;
            value.reset();
        } else if (policy == AssocPolicy::Copy && *obj) {
            Ref<NSObject> copied = (*obj)->copy();
            // Copying an object that cannot be copied is a programming error;
            // keep the object itself so the caller still finds a value.
            NSAssert(copied, "associated value of class %s is not copyable",
                     std::string((*obj)->objcClass().name()).c_str());
            if (copied) value = std::move(copied);
        }
    }
    entry.value = std::move(value);

    platform::detail::AssociatedEntry previous;
    {
        auto& x = extras();
        std::lock_guard lock(x.mutex);
        auto& slot = x.associated[key];
        previous = std::move(slot);
        slot = std::move(entry);
    }
    // `previous` dies here, outside the lock: its destructor may call back
    // into this object.
}

std::any NSObject::associated(const void* key) const {
    if (!key) return {};
    auto& x = extras();
    std::lock_guard lock(x.mutex);
    auto it = x.associated.find(key);
    if (it == x.associated.end()) return {};
    if (it->second.isWeak) {
        if (auto strong = it->second.weak.lock()) return std::any(std::move(strong));
        return {};
    }
    return it->second.value;
}

void NSObject::removeAssociated(const void* key) {
    if (!key) return;
    platform::detail::AssociatedEntry previous;
    {
        auto& x = extras();
        std::lock_guard lock(x.mutex);
        auto it = x.associated.find(key);
        if (it == x.associated.end()) return;
        previous = std::move(it->second);
        x.associated.erase(it);
    }
}
