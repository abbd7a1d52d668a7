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
    if (done.count(home)) return;
    std::error_code ec;
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
        fs::create_directories(fs::path(home) / sub, ec);
    }
    done.insert(home);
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
