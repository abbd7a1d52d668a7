#pragma once
// Reset hooks: modules that keep process-wide state (singletons, caches,
// default time zone …) register a function that puts it back to its start
// state. The test harness runs them between tests; the app never does.
#include <functional>
#include <string>

namespace platform::testing {
void registerResetHook(std::string name, std::function<void()> fn);
// Runs every registered hook, in registration order.
void runResetHooks();
}  // namespace platform::testing
