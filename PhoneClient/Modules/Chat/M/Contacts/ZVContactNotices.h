#pragma once
// Posted (no object, main thread) when a friend-list or group-list
// synchronisation has stored changed records in the cached list: names,
// pins and mutes drawn from the cache may be out of date.
inline constexpr const char* kZVContactListsChanged = "kZVContactListsChanged";
