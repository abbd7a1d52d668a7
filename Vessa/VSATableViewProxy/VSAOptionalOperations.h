#pragma once
// Which optional delegate questions each proxy class answers. A class gains
// a question when a closure for it is set on any of its proxies, and keeps
// it for the life of the runtime (the app's process); subclasses answer
// what their base classes gained, never the other way round. Kept per
// runtime so each test starts with no class answering anything.
#include "Core/NSObject.h"

namespace vsa {

// Adds `selector` to the questions `cls` answers. Main thread only, like
// the proxies that call it.
void registerOptionalOperation(const ClassInfo& cls, Sel selector);

// True when `cls` or one of its base classes gained `selector`.
bool answersOptionalOperation(const ClassInfo& cls, Sel selector);

}  // namespace vsa
