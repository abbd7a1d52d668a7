#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"

#include <atomic>
#include <mutex>

#include "Core/Runtime.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatContextInstall.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"

namespace {

// Held by the runtime whose singletons the start installed into: a fresh
// runtime (a new test) starts the engine again.
struct ChatEngineState {
    std::mutex mutex;
    std::atomic<bool> started{false};
};

ChatEngineState& engineState() {
    return platform::Runtime::current().slot<ChatEngineState>();
}

}  // namespace

void KBChatEngine::start() {
    auto& s = engineState();
    std::lock_guard guard(s.mutex);
    if (s.started) return;
    installChatContext();
    installMessageFrameHandler();
    // Before any message of this process is stored: rows stored earlier
    // are what an older store's history marks are recovered from.
    // The mark of when this process began storing is taken here; the
    // store is read for the rest in the background, off the launch.
    KBHistoryMarks::prepareAsync();
    // Further process-wide installs of the engine belong here, in this
    // order: crash guards, the engine's loggers, the network monitor that
    // the push socket's reachability probe reads.
    s.started = true;
}

bool KBChatEngine::started() {
    return engineState().started;
}
