/*
 * Ends the process in a fixed order: the conversations and socket go first, then the store, and
 * last the hook held by the current runtime or, without one, a termination request.
 */
#include "app/BackDoor/MJBackDoorExit.h"

#include "Core/Runtime.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"

namespace backdoor {

namespace {

struct ExitSlot {
    ExitHook hook;
};

}  // namespace

void setExitHook(ExitHook hook) {
    platform::Runtime::current().slot<ExitSlot>().hook = std::move(hook);
}

void endProcess(int status) {
    KBChatManager::sharedManager()->clearSql();
    chat::store::BGStore::closeShared();
    // Copied out of the slot, so a hook that replaces itself while running stays alive until it
    // returns.
    const ExitHook hook = platform::Runtime::current().slot<ExitSlot>().hook;
    if (hook)
        hook(status);
    else
        platform::requestTermination(status);
}

}  // namespace backdoor
