#pragma once
// Posted (no object, main thread) whenever the cached friend list or group
// list is stored, by whichever screen or synchronisation stored it: names,
// pins and mutes drawn from the cache may be out of date.
inline constexpr const char* kZVContactListsChanged = "kZVContactListsChanged";
