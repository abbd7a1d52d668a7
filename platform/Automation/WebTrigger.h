#pragma once
// The control socket's "web" command fires a named trigger of the visible
// web view's page (the deterministic engine's page directives). The web
// engine lives in a library above this one, so the program that links both
// installs the hook; without it the command answers that there is none.
#include <functional>
#include <string>

namespace automation {

// Answers an empty string on success, else why the trigger could not fire.
using WebTriggerHook = std::function<std::string(const std::string& trigger)>;

// Per runtime. An empty hook removes it.
void setWebTriggerHook(WebTriggerHook hook);
const WebTriggerHook& webTriggerHook();

}  // namespace automation
