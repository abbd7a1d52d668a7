#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"

#include <atomic>
#include <mutex>

#include "Core/TestHooks.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatContextInstall.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"

namespace {

std::mutex gLock;
std::atomic<bool> gStarted{false};

// Each test starts from a fresh process state (new singletons, default
// context), so it starts the engine again.
[[maybe_unused]] const bool kResetRegistered = [] {
    platform::testing::registerResetHook("KBChatEngine", [] { gStarted = false; });
    return true;
}();

}  // namespace

void KBChatEngine::start() {
    std::lock_guard guard(gLock);
    if (gStarted) return;
    installChatContext();
    installMessageFrameHandler();
    // Further process-wide installs of the engine belong here, in this
    // order: crash guards, the engine's loggers, the network monitor that
    // the push socket's reachability probe reads.
    gStarted = true;
}

bool KBChatEngine::started() {
    return gStarted;
}
