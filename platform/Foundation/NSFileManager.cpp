/*
 * Carries out file operations through std::filesystem and POSIX calls, using error codes instead
 * of exceptions and turning them into Cocoa errors. Operations that create, copy, move or remove
 * first test what is at the path, because the calls beneath would accept some cases that must fail
 * here. Listing builds on itself: the enumerator walks a list from subpathsAtPath, which in turn
 * calls contentsOfDirectoryAtPath for each folder.
 */
#include "Foundation/NSFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Foundation/AtomicFile.h"
#include "Foundation/NSPathUtilities.h"

namespace fs = std::filesystem;

namespace {
// Cocoa's generic write failure and read failure codes.
constexpr int64_t kWriteUnknownError = 512;
constexpr int64_t kReadUnknownError = 256;

// The text names only the last path component, while the full path goes into userInfo. Without an
// error code, the text ends after the name.
NSError fileError(int64_t code, const std::string& what, const std::string& path,
                  const std::error_code& ec = {}) {
    std::string text = what + " \"" + lastPathComponent(path) + "\"";
    if (ec) text += ": " + ec.message();
    NSError e = NSError::make(NSCocoaErrorDomain, code, text);
    e.userInfo["NSFilePath"] = path;
    return e;
}

// Does not follow links, so a dangling link counts as existing. It can therefore be removed, and
// it blocks a copy or move onto its name.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}
}  // namespace

std::optional<std::string> NSDirectoryEnumerator::nextObject() {
    if (next_ >= paths_.size()) return std::nullopt;
    return paths_[next_++];
}

// Returns only what nextObject() has not handed out and uses it up: after one of three paths was
// taken, it gives two, and the next call gives none.
std::vector<std::string> NSDirectoryEnumerator::allObjects() {
    std::vector<std::string> rest(paths_.begin() + static_cast<long>(next_), paths_.end());
    next_ = paths_.size();
    return rest;
}

const Ref<NSFileManager>& NSFileManager::defaultManager() {
    static const Ref<NSFileManager> manager = alloc<NSFileManager>();
    return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    std::error_code ec;
    // Follows links, unlike exists() above, so a dangling link is reported as not found.
    auto st = fs::status(path, ec);
    bool found = !path.empty() && fs::exists(st);
    // Written even when nothing is found, so the caller's variable never keeps an old value.
    if (isDirectory) *isDirectory = found && fs::is_directory(st);
    return found;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          const JsonValue&, NSError* error) const {
    std::error_code ec;
    if (path.empty()) {
        setError(error, fileError(kWriteUnknownError, "Cannot create folder", path));
        return false;
    }
    if (withIntermediateDirectories) {
        fs::create_directories(path, ec);
        // An existing folder is a success in this mode, so the result of create_directories is not
        // used; what matters is that a folder is there afterwards.
        if (ec || !fs::is_directory(path, ec)) {
            // Gives the message a reason when the path exists but is something else, such as a
            // file.
            if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
            setError(error, fileError(kWriteUnknownError, "Cannot create folder", path, ec));
            return false;
        }
        return true;
    }
    if (exists(path)) {
        setError(error, fileError(NSFileWriteFileExistsError, "Item already exists", path));
        return false;
    }
    // False without an error code means that the folder appeared after the check above; that is a
    // failure too.
    if (!fs::create_directory(path, ec) || ec) {
        // Here a missing parent gives code 4; other causes give 512.
        int64_t code =
            ec == std::errc::no_such_file_or_directory ? NSFileNoSuchFileError : kWriteUnknownError;
        setError(error, fileError(code, "Cannot create folder", path, ec));
        return false;
    }
    return true;
}

// The helper returns 0 on success; its error number is reduced to false here.
bool NSFileManager::createFileAtPath(const std::string& path, const NSData& contents,
                                     const JsonValue&) const {
    if (path.empty()) return false;
    // Write beside the target, then rename over it: a reader never sees a
    // half-written file and a failed write leaves the old one intact.
    return platform::writeFileAtomically(
               path, std::string_view(reinterpret_cast<const char*>(contents.bytes()),
                                      contents.length())) == 0;
}

bool NSFileManager::removeItemAtPath(const std::string& path, NSError* error) const {
    // Needed because remove_all treats a missing path as success.
    if (!exists(path)) {
        setError(error, fileError(NSFileNoSuchFileError, "No such item", path));
        return false;
    }
    std::error_code ec;
    // Removes a link itself, not its target. A failure partway can leave a folder with some of its
    // content already gone.
    fs::remove_all(path, ec);
    if (ec) {
        setError(error, fileError(kWriteUnknownError, "Cannot remove", path, ec));
        return false;
    }
    return true;
}

bool NSFileManager::copyItemAtPath(const std::string& src, const std::string& dst,
                                   NSError* error) const {
    if (!exists(src)) {
        setError(error, fileError(NSFileNoSuchFileError, "No such item", src));
        return false;
    }
    // Also protects the cleanup below: since nothing was at dst before, remove_all there deletes
    // only what this copy made.
    if (exists(dst)) {
        setError(error, fileError(NSFileWriteFileExistsError, "Item already exists", dst));
        return false;
    }
    std::error_code ec;
    // Links are copied as links, so their targets are not pulled into the copy.
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // A separate code, so that the cleanup cannot overwrite the reason the copy failed.
        std::error_code ignored;
        fs::remove_all(dst, ignored);  // no half copy left behind
        setError(error, fileError(kWriteUnknownError, "Cannot copy", src, ec));
        return false;
    }
    return true;
}

bool NSFileManager::moveItemAtPath(const std::string& src, const std::string& dst,
                                   NSError* error) const {
    if (!exists(src)) {
        setError(error, fileError(NSFileNoSuchFileError, "No such item", src));
        return false;
    }
    // rename() would silently replace an existing file.
    if (exists(dst)) {
        setError(error, fileError(NSFileWriteFileExistsError, "Item already exists", dst));
        return false;
    }
    std::error_code ec;
    fs::rename(src, dst, ec);
    // A rename cannot cross file systems, so the item is copied and the source removed afterwards.
    // A failed copy has already set the error and leaves the source whole. If only the removal
    // fails, the move is reported as failed although dst is complete.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        if (!copyItemAtPath(src, dst, error)) return false;
        fs::remove_all(src, ec);
    }
    if (ec) {
        setError(error, fileError(kWriteUnknownError, "Cannot move", src, ec));
        return false;
    }
    return true;
}

// An empty result can mean an empty folder or a failure to open it; only the error tells them
// apart.
std::vector<std::string> NSFileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                  NSError* error) const {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    if (ec) {
        int64_t code =
            ec == std::errc::no_such_file_or_directory ? NSFileNoSuchFileError : kReadUnknownError;
        setError(error, fileError(code, "Cannot list", path, ec));
        return names;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    // The system lists entries in no fixed order. Sorting compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Goes depth first, each folder before its content, with paths relative to the start: "a" holding
// "x", next to "b", gives "a", "a/x", "b".
std::vector<std::string> NSFileManager::subpathsAtPath(const std::string& path) const {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return out;
    for (const auto& name : contentsOfDirectoryAtPath(path)) {
        out.push_back(name);
        std::string child = stringByAppendingPathComponent(path, name);
        // A link to a folder is listed but not entered, so a link back to a parent cannot cause
        // endless recursion.
        if (fs::is_directory(fs::symlink_status(child, ec))) {
            for (auto& sub : subpathsAtPath(child)) out.push_back(name + "/" + sub);
        }
    }
    return out;
}

Ref<NSDirectoryEnumerator> NSFileManager::enumeratorAtPath(const std::string& path) const {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return nullptr;
    // The whole tree is listed now, so later changes on disk do not show in the enumerator.
    return alloc<NSDirectoryEnumerator>(subpathsAtPath(path));
}

JsonValue NSFileManager::attributesOfItemAtPath(const std::string& path, NSError* error) const {
    struct stat st {};
    // lstat describes a link itself, which is what lets the symbolic link type below occur.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        setError(error, fileError(NSFileNoSuchFileError, "No such item", path));
        return nullptr;
    }
    const char* type = S_ISREG(st.st_mode)   ? NSFileTypeRegular
                       : S_ISDIR(st.st_mode) ? NSFileTypeDirectory
                       : S_ISLNK(st.st_mode) ? NSFileTypeSymbolicLink
                                             : NSFileTypeUnknown;
    JsonValue attrs = JsonValue::object();
    attrs[NSFileSize] = static_cast<uint64_t>(st.st_size);
    attrs[NSFileType] = type;
    // Seconds since 1970 with the fraction added: 1 s and 500000000 ns give 1.5.
    attrs[NSFileModificationDate] =
        static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    // The mask drops the file type bits: 0100644 becomes 0644, stored as the number 420.
    attrs[NSFilePosixPermissions] = static_cast<unsigned>(st.st_mode & 07777);
    return attrs;
}

JsonValue NSFileManager::attributesOfFileSystemForPath(const std::string& path,
                                                       NSError* error) const {
    struct statvfs vfs {};
    if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) {
        std::error_code ec(errno, std::generic_category());
        setError(error, fileError(NSFileNoSuchFileError, "Cannot read file system of", path, ec));
        return nullptr;
    }
    JsonValue attrs = JsonValue::object();
    // Block counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. The cast
    // comes first so that the product is computed in 64 bits.
    attrs[NSFileSystemSize] = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    // f_bavail leaves out blocks reserved for the superuser, so this is the space an ordinary
    // process can use.
    attrs[NSFileSystemFreeSize] = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return attrs;
}
