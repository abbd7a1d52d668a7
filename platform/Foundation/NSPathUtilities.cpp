#include "Foundation/NSPathUtilities.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "Foundation/NSLog.h"

namespace fs = std::filesystem;

namespace {
// The sandbox holds the user's messages, session and media: every folder of
// it is made for the owner alone (0700), whatever the process's umask.
constexpr mode_t kSandboxFolderMode = 0700;

// "" when neither variable names a home: the user's files never go to a
// folder others share (such as one under /tmp), where another user could
// read them or plant files the app would then trust.
std::string homeFromEnvironment() {
    if (const char* h = std::getenv("PHONECLIENT_HOME"); h && *h) return h;
    const char* user = std::getenv("HOME");
    if (!user || !*user) return {};
    return std::string(user) + "/.local/share/phoneclient";
}

// Creates `dir` and its missing parents with the sandbox mode. Folders that
// exist are left as they are, except those of the layout itself (below).
bool makeOwnerOnlyFolders(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir &&
        !makeOwnerOnlyFolders(dir.parent_path())) {
        return false;
    }
    if (::mkdir(dir.c_str(), kSandboxFolderMode) != 0 && errno != EEXIST) return false;
    // mkdir applies the umask, which can only take bits away from 0700.
    return true;
}

void ensureLayout(const std::string& home) {
    static std::mutex mutex;
    static std::set<std::string> done;
    std::lock_guard lock(mutex);
    // A test may delete its home and a later test reuse the name, so the
    // cache is only trusted while the home still exists.
    std::error_code ec;
    if (done.count(home) && fs::is_directory(fs::path(home) / "Library/Preferences", ec)) return;
    if (!makeOwnerOnlyFolders(home)) {
        NSLog("cannot create the app's home folder %s: %s", home.c_str(), std::strerror(errno));
        return;
    }
    for (const char* sub :
         {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp"}) {
        fs::path dir = fs::path(home) / sub;
        makeOwnerOnlyFolders(dir);
        // The layout's folders are the app's own: ones an earlier version
        // made readable by others are closed again.
        ::chmod(dir.c_str(), kSandboxFolderMode);
    }
    done.insert(home);
}

// The path without trailing slashes ("/" stays "/").
std::string_view trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}
}  // namespace

std::string NSHomeDirectory() {
    std::string home = homeFromEnvironment();
    if (home.empty()) {
        NSLog("no home folder for the app: set PHONECLIENT_HOME or HOME");
        return {};
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    ensureLayout(home);
    return home;
}

std::string NSTemporaryDirectory() {
    std::string home = NSHomeDirectory();
    return home.empty() ? std::string() : home + "/tmp/";
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             unsigned domainMask,
                                                             bool expandTilde) {
    if (!(domainMask & NSUserDomainMask)) return {};
    const char* sub = nullptr;
    switch (directory) {
        case NSLibraryDirectory:
            sub = "Library";
            break;
        case NSDocumentDirectory:
            sub = "Documents";
            break;
        case NSCachesDirectory:
            sub = "Library/Caches";
            break;
    }
    if (!sub) return {};
    std::string home = NSHomeDirectory();
    if (home.empty()) return {};
    return {(expandTilde ? home : std::string("~")) + "/" + sub};
}

std::string stringByExpandingTildeInPath(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() > 1 && path[1] != '/') return std::string(path);
    const std::string home = NSHomeDirectory();
    if (home.empty()) return std::string(path);  // no home: nothing to expand to
    if (path.size() == 1) return home;
    std::string_view rest = trimmed(path.substr(1));
    return rest == "/" ? home : home + std::string(rest);
}

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    std::string base(trimmed(path));
    if (base.empty()) return std::string(trimmed(component));
    if (component.empty()) return base;
    if (base.back() != '/') base += '/';
    return base + std::string(trimmed(component));
}

std::string lastPathComponent(std::string_view path) {
    path = trimmed(path);
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    auto dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
    path = trimmed(path);
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(trimmed(path.substr(0, slash)));
}

std::string stringByDeletingPathExtension(std::string_view path) {
    path = trimmed(path);
    std::string ext = pathExtension(path);
    if (ext.empty()) return std::string(path);
    return std::string(path.substr(0, path.size() - ext.size() - 1));
}

std::string stringByAppendingPathExtension(std::string_view path, std::string_view ext) {
    return std::string(trimmed(path)) + "." + std::string(ext);
}
