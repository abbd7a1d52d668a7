#pragma once
// How the process ends after the API host was switched: the push socket
// and the local database are closed first, then the exit hook runs. The
// default hook ends the main loop with the status, so the launcher returns
// it from main as a normal exit. Tests install their own hook (kept in the
// runtime, so each test's runtime starts with the default).
#include <functional>

namespace backdoor {

using ExitHook = std::function<void(int status)>;

// nullptr restores the default.
void setExitHook(ExitHook hook);
// Closes the socket and the store, then calls the exit hook.
void endProcess(int status);

}  // namespace backdoor
