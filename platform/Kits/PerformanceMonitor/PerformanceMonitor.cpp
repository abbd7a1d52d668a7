/*
 * Measures how fast the main queue answers, from a thread of its own. Each round posts a small
 * block, waits for it to run and counts one stall if that takes too long, then pauses before the
 * next round. The mutex guards the start and stop flags, while the stall count is atomic and can
 * be read without it.
 */
#include "Kits/PerformanceMonitor/PerformanceMonitor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSLog.h"

namespace kits {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPingInterval = std::chrono::milliseconds(50);

struct Watch {
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool stopping = false;
    std::atomic<int> stalls{0};
    std::thread thread;

    void run() {
        // Held except during the waits, which release it so that stopWork can set the flag.
        std::unique_lock lock(mutex);
        while (!stopping) {
            // Shared with the block, which may still sit in the main queue after this round or the
            // watcher has ended.
            auto answered = std::make_shared<std::atomic<bool>>(false);
            const auto sent = Clock::now();
            dispatch_async(dispatch_get_main_queue(), [answered] { answered->store(true); });
            bool reported = false;
            while (!stopping && !answered->load()) {
                wake.wait_for(lock, std::chrono::milliseconds(10));
                const double waited = std::chrono::duration<double>(Clock::now() - sent).count();
                // One late answer counts once: a block of 350 ms is reported soon after 100 ms and
                // not again.
                if (!reported && waited > PerformanceMonitor::kStallSeconds && !answered->load()) {
                    reported = true;
                    stalls.fetch_add(1);
                    NSLog("main thread stalled for more than %.0f ms",
                          PerformanceMonitor::kStallSeconds * 1000);
                }
            }
            wake.wait_for(lock, kPingInterval, [this] { return stopping; });
        }
    }

    void stopWork() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // Joined after the lock is released, since run needs the mutex to leave its wait.
        if (thread.joinable()) thread.join();
    }
    ~Watch() { stopWork(); }
};

Watch& watch() {
    return platform::Runtime::current().slot<Watch>();
}

}  // namespace

bool PerformanceMonitor::start() {
    const char* flag = std::getenv("PHONECLIENT_PERF_LOG");
    if (!flag || std::strcmp(flag, "1") != 0) return false;
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    // Once stopping is set, no new thread is started.
    if (!w.started && !w.stopping) {
        w.started = true;
        w.thread = std::thread([&w] { w.run(); });
    }
    return w.started;
}

int PerformanceMonitor::stallCount() {
    return watch().stalls.load();
}

}  // namespace kits
