#pragma once
// Puts the guard policies in place for the whole process: the platform's
// guard reports (user defaults, cache) go to the log at error level, and
// off-main-thread UI calls follow the main-thread policy.
namespace vsa {

// Registers the installation as a load hook ("vsa guards", run with the
// other class-load work by UIApplicationMain or platform::runLoadHooks).
// The app's start calls it; calling it again registers nothing more.
void installGuards();

// Installs both handlers now (what the load hook runs). Idempotent.
void installGuardHandlers();

}  // namespace vsa
