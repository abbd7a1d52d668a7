/*
 * Implements per-class metadata and the object root's lifetime. Selector and subclass queries
 * climb the superclass chain from the most derived class, comparing classes by address, while
 * reflected fields come from a per-class callback. Each object's side state is allocated on demand
 * without a lock and freed by the destructor.
 */
#include "Core/NSObject.h"

#include <cstdio>

#include "Core/ObjectExtras.h"
#include "Core/Reflection.h"

ClassInfo::ClassInfo(const char* name, const ClassInfo* superclass, Factory factory,
                     std::initializer_list<Sel> responds, platform::detail::FieldsFn fields)
    : name_(name), super_(superclass), factory_(factory), fields_(fields) {
    for (Sel s : responds) responds_.emplace(s);
}

bool ClassInfo::respondsTo(Sel sel) const {
    for (const ClassInfo* c = this; c; c = c->super_) {
        // Each class guards its own set, so the lock is taken and dropped per level; a lookup
        // never holds two class mutexes.
        std::lock_guard lock(c->mutex_);
        if (c->responds_.find(sel) != c->responds_.end()) return true;
    }
    return false;
}

void ClassInfo::addRespondsTo(Sel sel) const {
    std::lock_guard lock(mutex_);
    responds_.emplace(sel);
}

bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->super_) {
        if (c == &other) return true;
    }
    return false;
}

const std::vector<FieldInfo>& ClassInfo::fields() const {
    // Static, so the reference returned for a class without a fields callback stays valid after
    // the call.
    static const std::vector<FieldInfo> none;
    return fields_ ? fields_() : none;
}

NSObject::~NSObject() {
    // Nobody else can reach the object any more: no lock needed. Associated
    // values and observations are released here, with their owner.
    delete extras_.load(std::memory_order_acquire);
}

platform::detail::ObjectExtras& NSObject::extras() const {
    auto* cur = extras_.load(std::memory_order_acquire);
    if (cur) return *cur;
    auto* fresh = new platform::detail::ObjectExtras;
    // Only one thread's pointer is installed. On failure the exchange loads the winner's pointer
    // into `cur`, which is why it can be returned below.
    if (extras_.compare_exchange_strong(cur, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;  // another thread won the race; `cur` now holds its extras
    return *cur;
}

const ClassInfo& NSObject::classInfo() {
    static const ClassInfo info("NSObject", nullptr, platform::detail::factoryFor<NSObject>(), {});
    return info;
}

std::string NSObject::description() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return "<" + std::string(objcClass().name()) + ": " + buf + ">";
}

std::string NSStringFromClass(const ClassInfo& cls) {
    return std::string(cls.name());
}
