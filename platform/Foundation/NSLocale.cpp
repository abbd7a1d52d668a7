#include "Foundation/NSLocale.h"

#include <mutex>
#include <optional>

#include "Core/TestHooks.h"

namespace {
constexpr const char* kDefaultLocale = "zh_CN";
std::mutex gMutex;
std::optional<NSLocale> gCurrent;
std::once_flag gHookOnce;

void registerHook() {
    std::call_once(gHookOnce, [] {
        platform::testing::registerResetHook("NSLocale.current", [] {
            std::lock_guard lock(gMutex);
            gCurrent.reset();
        });
    });
}
}  // namespace

NSLocale NSLocale::currentLocale() {
    registerHook();
    std::lock_guard lock(gMutex);
    return gCurrent ? *gCurrent : NSLocale(kDefaultLocale);
}

void NSLocale::setCurrentLocale(const NSLocale& locale) {
    registerHook();
    std::lock_guard lock(gMutex);
    gCurrent = locale;
}
