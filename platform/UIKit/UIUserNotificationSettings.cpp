/*
 * Appends the type mask of each accepted registration to a list held by the current runtime, and
 * gives tests a copy of it under the same mutex.
 */
#include "UIKit/UIUserNotificationSettings.h"

#include <mutex>

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "UIKit/UIApplication.h"

namespace {

struct Registrations {
    std::mutex mutex;
    std::vector<uint64_t> types;
};

Registrations& registrations() {
    return platform::Runtime::current().slot<Registrations>();
}

}  // namespace

Ref<UIUserNotificationSettings> UIUserNotificationSettings::settingsForTypes(uint64_t types) {
    auto settings = alloc<UIUserNotificationSettings>();
    settings->types_ = types;
    return settings;
}

void registerUserNotificationSettings(UIApplication&,
                                      const Ref<UIUserNotificationSettings>& settings) {
    if (PF_REQUIRE_MAIN("UIApplication.registerUserNotificationSettings")) return;
    if (!settings) return;
    auto& r = registrations();
    std::lock_guard lock(r.mutex);
    // Repeats are kept: registering 5 twice leaves {5, 5}.
    r.types.push_back(settings->types());
}

namespace platform::testing {

std::vector<uint64_t> registeredUserNotificationTypes() {
    auto& r = registrations();
    std::lock_guard lock(r.mutex);
    // The copy is made while the lock is held, so later registrations do not alter the caller's
    // list.
    return r.types;
}

}  // namespace platform::testing
