/*
 * Reads process facts straight from the system and runs the orderly exit. Hooks and the exit
 * interceptor sit in a slot of the current runtime behind one mutex; exitProcess takes them out
 * under the lock and calls them after releasing it.
 */
#include "Foundation/NSProcessInfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "Core/Runtime.h"

extern char** environ;

Ref<NSProcessInfo> NSProcessInfo::processInfo() {
    static const Ref<NSProcessInfo> info = alloc<NSProcessInfo>();
    return info;
}

std::string NSProcessInfo::processName() const {
    return program_invocation_short_name ? program_invocation_short_name : "";
}

int NSProcessInfo::processIdentifier() const {
    return static_cast<int>(::getpid());
}

JsonValue NSProcessInfo::environment() const {
    JsonValue env = JsonValue::object();
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        // Splits at the first '=' only: "A=b=c" gives "A" the value "b=c". Entries without one are
        // skipped.
        if (eq == std::string::npos) continue;
        env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

namespace {
// Belongs to the current runtime, so hooks and interceptor do not carry over into the next.
struct ExitState {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::function<void()>>> hooks;
    std::function<void(int)> interceptor;
};

ExitState& exitState() {
    return platform::Runtime::current().slot<ExitState>();
}
}  // namespace

namespace platform {
void addShutdownHook(std::string name, std::function<void()> fn) {
    if (!fn) return;
    auto& s = exitState();
    std::lock_guard lock(s.mutex);
    s.hooks.emplace_back(std::move(name), std::move(fn));
}

void exitProcess(int code) {
    auto& s = exitState();
    decltype(s.hooks) hooks;
    std::function<void(int)> interceptor;
    {
        std::lock_guard lock(s.mutex);
        hooks.swap(s.hooks);  // a hook that exits again finds none left
        interceptor = s.interceptor;
    }
    // Runs with the mutex free, since a hook may itself call addShutdownHook or exitProcess, which
    // both lock it.
    for (auto& [name, fn] : hooks) fn();
    if (interceptor) {
        interceptor(code);
        // Hooks have run by this point, so an intercepted exit still does its shutdown work.
        return;
    }
    std::exit(code);
}
}  // namespace platform

namespace platform::testing {
void setExitInterceptor(std::function<void(int)> interceptor) {
    auto& s = exitState();
    std::lock_guard lock(s.mutex);
    s.interceptor = std::move(interceptor);
}
}  // namespace platform::testing
