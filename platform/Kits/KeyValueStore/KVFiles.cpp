/*
 * File helpers for the key-value stores: they turn keys into entry paths, prepare folders, and
 * read and write whole files. Failures come back as false or nullopt, so callers decide what a
 * failure means.
 */
#include "Kits/KeyValueStore/KVFiles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommonCrypto/CommonDigest.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSPathUtilities.h"

namespace kits::detail {

std::string md5Hex(const std::string& text) {
    unsigned char digest[CC_MD5_DIGEST_LENGTH];
    CC_MD5(text.data(), text.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // High half first: byte 0x3f gives "3" then "f". The 16 digest bytes make the 32 lowercase
        // characters that isEntryName requires.
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

bool isEntryName(const std::string& name) {
    if (name.size() != 32) return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string entryPath(const std::string& folder, const std::string& key) {
    return stringByAppendingPathComponent(folder, md5Hex(key));
}

bool ensurePrivateFolder(const std::string& folder) {
    // The mode is set again afterwards because a folder that already existed keeps its old one.
    if (!makeDirectories(folder, 0700)) return false;
    ::chmod(folder.c_str(), 0700);
    return true;
}

bool makeDirectories(const std::string& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto parent = stringByDeletingLastPathComponent(path);
    // Missing parents are made first, outermost before innermost. Comparing with `path` ends the
    // recursion where a path is its own parent, as at the root.
    if (!parent.empty() && parent != path && !makeDirectories(parent, 0700)) return false;
    // EEXIST counts as success, since something else may have made the folder after the stat
    // above.
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    struct stat st {};
    // Checks the opened descriptor, so the answer concerns the very file being read even if the
    // path is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The size only reserves memory; the loop reads until end of file, whatever the length turns
    // out to be.
    if (ok) bytes.reserve(size_t(st.st_size));
    uint8_t buf[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return bytes;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         const char* tempPrefix, const std::optional<timespec>& stamp) {
    return platform::writeFileAtomically(
               path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
               {.mode = 0600, .tempPrefix = tempPrefix, .stamp = stamp}) == 0;
}

}  // namespace kits::detail
