#pragma once
// Checked observation: adding or removing an observer with no observer or
// an empty key path registers or removes nothing and writes an entry naming
// the observed object.
#include <string>

#include "Core/KVO.h"
#include "Core/NSObject.h"

namespace vsa::guarded {

// Observes `keyPath` of `object` for `observer`. With no observer (absent
// or already gone) or an absent or empty key path: nothing is registered,
// "  nos_addObserver invalid args: %@" is written and the token is empty.
[[nodiscard]] KVOToken addObserver(NSObject& object, const Weak<NSObject>& observer,
                                   const char* keyPath, KVOOptions options, KVOHandler handler);

// Ends the observations of `keyPath` by `observer`; bad arguments write
// " nos_removeObserver invalid args: %@". Removing twice is harmless.
void removeObserver(NSObject& object, const Weak<NSObject>& observer, const char* keyPath);

}  // namespace vsa::guarded
