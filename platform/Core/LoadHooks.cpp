/*
 * Collects named functions in a process-wide list and runs the pending ones in rounds, until a
 * round finds none. Later calls skip those marked as run unless the test reset clears the marks.
 */
#include "Core/LoadHooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
struct Hook {
    std::string name;
    int order = 0;
    uint64_t seq = 0;
    std::function<void()> fn;
    bool ran = false;
};

struct Hooks {
    std::mutex mutex;
    std::vector<Hook> list;
    uint64_t nextSeq = 0;
};

Hooks& hooks() {
    // Made on first use, so it exists whichever file's initialiser registers first, and never
    // destroyed.
    static Hooks* h = new Hooks;  // may be filled by other static initialisers
    return *h;
}
}  // namespace

namespace platform {

void addLoadHook(std::string name, int order, std::function<void()> fn) {
    if (!fn) return;
    auto& h = hooks();
    std::lock_guard lock(h.mutex);
    h.list.push_back(Hook{std::move(name), order, h.nextSeq++, std::move(fn), false});
}

void runLoadHooks() {
    auto& h = hooks();
    for (;;) {
        std::vector<Hook> due;
        {
            std::lock_guard lock(h.mutex);
            for (auto& hook : h.list) {
                if (hook.ran) continue;
                // Marked before it runs, so a hook that itself calls runLoadHooks is not started
                // again.
                hook.ran = true;
                due.push_back(hook);
            }
        }
        if (due.empty()) return;
        // Order holds within one round only: an order 0 hook added by an order 10 hook still runs
        // after the rest of that round.
        std::stable_sort(due.begin(), due.end(), [](const Hook& a, const Hook& b) {
            return a.order != b.order ? a.order < b.order : a.seq < b.seq;
        });
        // Run outside the lock: a hook may add hooks.
        for (auto& hook : due) hook.fn();
    }
}

namespace testing {
void resetLoadHooksForTest() {
    auto& h = hooks();
    std::lock_guard lock(h.mutex);
    for (auto& hook : h.list) hook.ran = false;
}
}  // namespace testing

}  // namespace platform
