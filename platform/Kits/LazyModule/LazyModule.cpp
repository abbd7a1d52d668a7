/*
 * Opens shared modules on demand and resolves symbols in them. The first request for a name makes
 * the open attempt and stores its handle or error text in a map; later requests read that record.
 * One mutex covers the map, the open and the lookup, so a module's initialisers, which run inside
 * dlopen, must not call back into lazyModuleSymbol.
 */
#include "Kits/LazyModule/LazyModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "Kits/Logging/LogFacade.h"

namespace kits {

namespace {

struct Opened {
    void* handle = nullptr;
    std::string error;
};

std::mutex& modulesMutex() {
    static std::mutex m;
    return m;
}

// One attempt per module: a module that failed to open is not retried, so
// its reason is logged once and later uses fail at once.
std::map<std::string, Opened>& modules() {
    // Never deleted, so a call during static destruction still finds the map.
    static auto* all = new std::map<std::string, Opened>();
    return *all;
}

}  // namespace

std::string programFolder() {
    char buf[PATH_MAX];
    // readlink writes no terminator, so the string is built from n. "/opt/app/client" ends up as
    // "/opt/app".
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, size_t(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

void* lazyModuleSymbol(const std::string& fileName, const char* symbol, std::string* why) {
    std::lock_guard<std::mutex> lock(modulesMutex());
    // try_emplace leaves an existing record alone; fresh is true only for a name's first request,
    // failed or not.
    auto [it, fresh] = modules().try_emplace(fileName);
    Opened& opened = it->second;
    if (fresh) {
        // A slash would let a name such as "../x.so" leave the program's folder.
        if (fileName.empty() || fileName.find('/') != std::string::npos) {
            opened.error = "not a plain module name: \"" + fileName + "\"";
        } else {
            const std::string folder = programFolder();
            if (folder.empty()) {
                opened.error = "the program's folder is unknown";
            } else {
                const std::string path = folder + "/" + fileName;
                // RTLD_NOW: a module that misses a symbol fails here, not
                // at some later call.
                opened.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (!opened.handle) {
                    const char* e = ::dlerror();
                    opened.error = e ? e : ("cannot open " + path);
                }
            }
        }
        if (!opened.handle)
            LOG_ERROR("module %s unavailable: %s", fileName.c_str(), opened.error.c_str());
    }
    if (!opened.handle) {
        if (why) *why = opened.error;
        return nullptr;
    }
    ::dlerror();
    // The dlerror call before this clears any older error, so the text read below belongs to this
    // lookup. A missing symbol is not remembered or logged, only reported through why.
    void* address = ::dlsym(opened.handle, symbol);
    if (!address && why) {
        const char* e = ::dlerror();
        *why = e ? e : std::string("no symbol ") + symbol;
    }
    return address;
}

}  // namespace kits
