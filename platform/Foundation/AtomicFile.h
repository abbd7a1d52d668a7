#pragma once
// Replacing a file's contents so that a reader, or the next start after a
// crash, sees either the old bytes or the new ones, never a part.
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct AtomicWriteOptions {
    // The new file's mode, whatever the umask. Empty keeps the mode of the
    // file being replaced (0644 when there is none).
    std::optional<mode_t> mode = 0644;
    // The temporary file is "<folder>/<tempPrefix>XXXXXX"; empty means the
    // target's own name followed by ".tmp-". Stores that sweep leftovers
    // give their own prefix.
    std::string tempPrefix;
    // Access and modification time of the new file.
    std::optional<timespec> stamp;
};

// Writes all `length` bytes to `fd`, retrying after interrupts and short
// writes; false (errno set) on an error.
bool writeAll(int fd, const void* bytes, size_t length);

// Writes `bytes` to a temporary file in the target's folder, flushes it to
// disk and renames it over `path`. 0 on success, else the errno of the
// step that failed (the temporary file is then removed and `path` is left
// as it was).
int writeFileAtomically(const std::string& path, std::string_view bytes,
                        const AtomicWriteOptions& options = {});

}  // namespace platform
