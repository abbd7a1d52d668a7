#pragma once
// File handling shared by the stores that keep one file per key: entry
// names (MD5 hex of the key), private folders, whole-file reads and atomic
// writes of private files.
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kits::detail {

// Lower-case hex MD5 of `text`: the file name of a key.
std::string md5Hex(const std::string& text);
// True for names the stores write (32 lower-case hex digits).
bool isEntryName(const std::string& name);
// The file of `key` in a store's `folder`.
std::string entryPath(const std::string& folder, const std::string& key);
// The store's folder, made if missing and private (0700) either way.
bool ensurePrivateFolder(const std::string& folder);
// mkdir -p; the last folder gets `mode`, missing parents 0700.
[[nodiscard]] bool makeDirectories(const std::string& path, mode_t mode);
// The file's bytes; nothing when it is missing, not a regular file (links
// are not followed) or unreadable.
[[nodiscard]] std::optional<std::vector<uint8_t>> readFile(const std::string& path);
// Writes a 0600 temporary file named `tempPrefix`… beside `path` and renames
// it over `path`, so a reader sees the old value or the new one, never a
// part. With `stamp`, the file's access and modification times are set to it.
[[nodiscard]] bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                       const char* tempPrefix,
                                       const std::optional<timespec>& stamp = {});

}  // namespace kits::detail
