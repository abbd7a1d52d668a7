#include "WebKit/Wpe/WpeRuntime.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>

#include <cstdlib>

#include "Core/Runtime.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "WebKit/Wpe/GLibLoopSource.h"

namespace platform::webkit {

namespace {
constexpr const char* kSourceName = "glib";
// How long the end of the runtime serves what the context left behind.
constexpr int kDrainTurns = 10000;
constexpr gint64 kDrainMicroseconds = 2 * G_USEC_PER_SEC;

// The backend library is loaded and its shm mode chosen once per process:
// libwpe keeps that choice in its own state for the process's life.
void initializeBackendOnce() {
    static const bool initialized = [] {
        wpe_loader_init("libWPEBackend-fdo-1.0.so.1");
        return wpe_fdo_initialize_shm();
    }();
    (void)initialized;
}

std::optional<std::string> getEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

std::string folder(NSSearchPathDirectory which, const char* sub) {
    auto found = NSSearchPathForDirectoriesInDomains(which, NSUserDomainMask, true);
    const std::string base = found.empty() ? NSTemporaryDirectory() : found.front();
    const std::string path = base + "/" + sub;
    (void)NSFileManager::defaultManager()->createDirectoryAtPath(path, true);
    return path;
}
}  // namespace

WpeRuntime& wpeRuntime() {
    return Runtime::current().slot<WpeRuntime>();
}

WebKitWebContext* WpeRuntime::context() {
    if (context_) return context_;
    initializeBackendOnce();
    const std::string data = folder(NSLibraryDirectory, "WebKit/WPE");
    const std::string cache = folder(NSCachesDirectory, "WebKit/WPE");
    // The web and network processes write beside what the data manager
    // names (GStreamer, fontconfig caches): keep that in the sandbox too.
    savedDataHome_ = getEnv("XDG_DATA_HOME");
    savedCacheHome_ = getEnv("XDG_CACHE_HOME");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);

    data_ = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                            "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data_);
    source_ = std::make_shared<GLibLoopSource>();
    detail::MainLoop::instance().addSource(kSourceName, source_);
    return context_;
}

WpeRuntime::~WpeRuntime() {
    if (!context_) return;
    detail::MainLoop::instance().removeSource(kSourceName);
    g_object_unref(context_);
    g_object_unref(data_);
    // What the context's end left for the loop (process exits, closing
    // pipes) is served once more, so no source refers to a dead object.
    // Bounded: a source that is always ready (an idle handler that re-arms
    // itself) would otherwise keep the program from ever ending.
    const gint64 until = g_get_monotonic_time() + kDrainMicroseconds;
    int turns = 0;
    bool rest = false;
    while (!rest && turns < kDrainTurns && g_get_monotonic_time() < until) {
        rest = !g_main_context_iteration(nullptr, FALSE);
        ++turns;
    }
    if (!rest)
        NSLog("web engine: its loop still had work after %d turns; ending without it", turns);
    source_.reset();
    restoreEnv("XDG_DATA_HOME", savedDataHome_);
    restoreEnv("XDG_CACHE_HOME", savedCacheHome_);
}

}  // namespace platform::webkit
