#pragma once
// Puts the guard policies in place for the whole process: the platform's
// guard reports (user defaults, cache) go to the log at error level,
// off-main-thread UI calls follow the main-thread policy, and key-value
// access to unknown keys or of nothing into numbers is answered quietly.
namespace vsa {

// Registers the installation as a load hook ("vsa guards", run with the
// other class-load work by UIApplicationMain or platform::runLoadHooks).
// The app's start calls it; calling it again registers nothing more.
void installGuards();

// Installs the handlers now (what the load hook runs). Idempotent.
void installGuardHandlers();

}  // namespace vsa
