/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target. The
 * first error is kept in err, which skips the remaining steps except the close and leads to the
 * temporary file's removal.
 */
#include "Foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

bool writeAll(int fd, const void* bytes, size_t length) {
    const auto* p = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t w = ::write(fd, p, length);
        if (w < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        length -= static_cast<size_t>(w);
    }
    return true;
}

int writeFileAtomically(const std::string& path, std::string_view bytes,
                        const AtomicWriteOptions& options) {
    if (path.empty() || path.back() == '/') return EINVAL;
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Sharing the target's folder keeps the rename within one directory.
    std::string temp =
        folder + (options.tempPrefix.empty() ? name + ".tmp-" : options.tempPrefix) + "XXXXXX";
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) return errno;
    temp.assign(buffer.data());

    mode_t mode = 0644;
    if (options.mode) {
        mode = *options.mode;
    } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
        // Drops the file type bits and keeps permissions, setuid, setgid and sticky.
        mode = st.st_mode & 07777;
    }
    int err = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes.data(), bytes.size())) err = errno;
    // Stamped after the writing, which would itself move the modification time.
    if (!err && options.stamp) {
        const timespec times[2] = {*options.stamp, *options.stamp};
        if (::futimens(fd, times) != 0) err = errno;
    }
    // Flushed before the rename, so the new name does not point at data still unwritten.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) ::unlink(temp.c_str());
    return err;
}

}  // namespace platform
