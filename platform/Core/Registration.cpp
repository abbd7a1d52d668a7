#include "Core/Registration.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/NSObject.h"

namespace {

struct Registrars {
    std::mutex mutex;
    std::vector<platform::ClassRegistrar> list;
};
Registrars& registrars() {
    static Registrars r;
    return r;
}

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, const ClassInfo*> byName;
};
Registry& registry() {
    static Registry r;
    return r;
}

// One full registration runs at a time; lookups made before it finished
// wait for it. A registrar that looks a class up on the same thread does
// not start a second round inside the first.
std::recursive_mutex& allMutex() {
    static std::recursive_mutex m;
    return m;
}
std::atomic<bool> gAllRegistered{false};
thread_local bool tRegistering = false;

void ensureAllRegistered() {
    if (gAllRegistered.load(std::memory_order_acquire) || tRegistering) return;
    platform::registerAllClasses();
}

}  // namespace

void registerClass(const ClassInfo& cls) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.byName[std::string(cls.name())] = &cls;
}

const ClassInfo* NSClassFromString(std::string_view name) {
    ensureAllRegistered();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

namespace platform {

void addClassRegistrar(ClassRegistrar registrar) {
    if (!registrar) return;
    {
        auto& r = registrars();
        std::lock_guard lock(r.mutex);
        if (std::find(r.list.begin(), r.list.end(), registrar) != r.list.end()) return;
        r.list.push_back(registrar);
    }
    // Added after the full registration: its classes join at once.
    std::lock_guard all(allMutex());
    if (gAllRegistered.load(std::memory_order_acquire)) registrar();
}

void registerCoreClasses() {
    PF_REGISTER_CLASS(NSObject);
}

void registerAllClasses() {
    std::lock_guard all(allMutex());
    if (tRegistering) return;
    tRegistering = true;
    registerCoreClasses();
    std::vector<ClassRegistrar> list;
    {
        auto& r = registrars();
        std::lock_guard lock(r.mutex);
        list = r.list;
    }
    for (ClassRegistrar fn : list) fn();
    tRegistering = false;
    gAllRegistered.store(true, std::memory_order_release);
}

namespace testing {

void resetClassRegistryForTest() {
    std::lock_guard all(allMutex());
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.byName.clear();
    gAllRegistered.store(false, std::memory_order_release);
}

}  // namespace testing

}  // namespace platform
