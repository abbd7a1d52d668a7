#include "Core/Registration.h"

#include <algorithm>
#include <mutex>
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
}  // namespace

namespace platform {

void addClassRegistrar(ClassRegistrar registrar) {
    if (!registrar) return;
    auto& r = registrars();
    std::lock_guard lock(r.mutex);
    if (std::find(r.list.begin(), r.list.end(), registrar) == r.list.end()) {
        r.list.push_back(registrar);
    }
}

void registerCoreClasses() {
    PF_REGISTER_CLASS(NSObject);
}

void registerAllClasses() {
    registerCoreClasses();
    std::vector<ClassRegistrar> list;
    {
        auto& r = registrars();
        std::lock_guard lock(r.mutex);
        list = r.list;
    }
    for (ClassRegistrar fn : list) fn();
}

}  // namespace platform
