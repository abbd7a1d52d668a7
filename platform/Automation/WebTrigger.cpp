/*
 * Keeps the hook in a slot of the current runtime; the getter returns a reference into that slot,
 * not a copy.
 */
#include "Automation/WebTrigger.h"

#include "Core/Runtime.h"

namespace automation {

namespace {
struct WebTriggerState {
    WebTriggerHook hook;
};
}  // namespace

void setWebTriggerHook(WebTriggerHook hook) {
    platform::Runtime::current().slot<WebTriggerState>().hook = std::move(hook);
}

const WebTriggerHook& webTriggerHook() {
    return platform::Runtime::current().slot<WebTriggerState>().hook;
}

}  // namespace automation
