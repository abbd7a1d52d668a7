#include "Foundation/NSPathUtilities.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace {
std::string homeFromEnvironment() {
    if (const char* h = std::getenv("PHONECLIENT_HOME"); h && *h) return h;
    const char* user = std::getenv("HOME");
    return std::string(user && *user ? user : "/tmp") + "/.local/share/phoneclient";
}

void ensureLayout(const std::string& home) {
    static std::mutex mutex;
    static std::set<std::string> done;
    std::lock_guard lock(mutex);
    // A test may delete its home and a later test reuse the name, so the
    // cache is only trusted while the home still exists.
    std::error_code ec;
    if (done.count(home) && fs::is_directory(fs::path(home) / "Library/Preferences", ec)) return;
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
        fs::create_directories(fs::path(home) / sub, ec);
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
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    ensureLayout(home);
    return home;
}

std::string NSTemporaryDirectory() {
    return NSHomeDirectory() + "/tmp/";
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
    return {(expandTilde ? home : std::string("~")) + "/" + sub};
}

std::string stringByExpandingTildeInPath(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() == 1) return NSHomeDirectory();
    if (path[1] != '/') return std::string(path);
    std::string_view rest = trimmed(path.substr(1));
    return rest == "/" ? NSHomeDirectory() : NSHomeDirectory() + std::string(rest);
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
