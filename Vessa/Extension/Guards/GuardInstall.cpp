/*
 * Connects the guard policies to the platform, either directly or through a load hook that runs
 * the same installer later.
 */
#include "Vessa/Extension/Guards/GuardInstall.h"

#include <mutex>

#include "Core/GuardReport.h"
#include "Core/LoadHooks.h"
#include "Core/MainThreadChecker.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Extension/Guards/KeyValueGuards.h"
#include "Vessa/Extension/Guards/MainThreadPolicy.h"

namespace vsa {

namespace {
void logGuardReport(const std::string& text) {
    // The text goes in as an argument, so percent signs in it are not read as format directives.
    LOG_ERROR("%s", text.c_str());
}
}  // namespace

void installGuardHandlers() {
    platform::setGuardReportHandler(&logGuardReport);
    MainThreadChecker::setViolationHandler(&reportOffMainThreadCall);
    guarded::installKeyValueGuards();
}

void installGuards() {
    static std::once_flag once;
    // Repeated or concurrent calls still add one hook.
    std::call_once(once, [] {
        // Before the other class-load work, so guards act from its first call.
        platform::addLoadHook("vsa guards", -1000, &installGuardHandlers);
    });
}

}  // namespace vsa
