/*
 * Keeps the current locale in a slot of the current Runtime, guarded by a mutex, and falls back to
 * a fixed default until one is set.
 */
#include "Foundation/NSLocale.h"

#include <mutex>
#include <optional>

#include "Core/Runtime.h"

namespace {
constexpr const char* kDefaultLocale = "zh_CN";
struct CurrentLocaleState {
    std::mutex mutex;
    std::optional<NSLocale> locale;
};

CurrentLocaleState& currentLocaleState() {
    return platform::Runtime::current().slot<CurrentLocaleState>();
}
}  // namespace

NSLocale NSLocale::currentLocale() {
    auto& s = currentLocaleState();
    std::lock_guard lock(s.mutex);
    // Returns a copy made under the lock, so a later set cannot change it.
    return s.locale ? *s.locale : NSLocale(kDefaultLocale);
}

void NSLocale::setCurrentLocale(const NSLocale& locale) {
    auto& s = currentLocaleState();
    std::lock_guard lock(s.mutex);
    s.locale = locale;
}
