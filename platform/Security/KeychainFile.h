#pragma once
// Internal: the keychain's backing file, NSHomeDirectory() +
// "/Library/Keychains/keychain.json". The folder is mode 0700 and the file
// 0600; writes go to a 0600 temporary file in the same folder, which then
// replaces the old file, so a crash never leaves half a keychain. The file
// is read on every call because the sandbox home may change between calls.
// Callers hold keychainMutex() around a read-modify-write.
#include <mutex>
#include <string>

#include "Core/Json.h"

namespace platform::detail {

std::mutex& keychainMutex();
std::string keychainPath();
// The stored items (a JSON array of objects). A missing file is empty; so is
// a file that cannot be parsed or has the wrong shape — the next write
// replaces it.
JsonValue loadKeychainItems();
// Writes `items` atomically. False when the folder or file cannot be written.
[[nodiscard]] bool saveKeychainItems(const JsonValue& items);

}  // namespace platform::detail
