/*
 * Keeps one process-wide, mutex-guarded list of named reset functions, which registration fills
 * and the runner calls in order.
 */
#include "Core/TestHooks.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {
struct Hooks {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::function<void()>>> list;
};
Hooks& hooks() {
    static Hooks h;
    return h;
}
}  // namespace

namespace platform::testing {
void registerResetHook(std::string name, std::function<void()> fn) {
    auto& h = hooks();
    std::lock_guard lock(h.mutex);
    for (auto& [n, f] : h.list) {
        if (n == name) {  // re-registering replaces, so a hook never runs twice
            f = std::move(fn);
            return;
        }
    }
    h.list.emplace_back(std::move(name), std::move(fn));
}

void runResetHooks() {
    // The hooks run from a copy with the mutex released, so one that calls registerResetHook does
    // not deadlock; what it adds waits for the next run.
    std::vector<std::function<void()>> copy;
    {
        auto& h = hooks();
        std::lock_guard lock(h.mutex);
        for (auto& [n, f] : h.list) copy.push_back(f);
    }
    for (auto& f : copy) f();
}
}  // namespace platform::testing
