// The test driver: runs the main loop at the current virtual time, moves
// virtual time from timer to timer, and waits in real time for background
// work and I/O to post back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>

#include "Core/Clock.h"
#include "Dispatch/Activity.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Testing/Harness.h"

namespace platform::testing {
namespace {

using Steady = std::chrono::steady_clock;
std::atomic<double> g_idleCap{10.0};

detail::MainLoop& loop() {
    return detail::MainLoop::instance();
}

// Turns until neither posts nor due timers nor background activity are
// left. False when the cap passed first (the test has then been failed).
bool runUntilIdleCapped() {
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(g_idleCap.load()));
    for (;;) {
        if (loop().runTurn()) continue;
        // Activity first: an item posts back before its activity ends, so a
        // zero count seen before an empty loop means nothing is on its way.
        const bool busy = detail::pendingActivityCount() > 0;
        if (!busy && !loop().hasReadyWork()) return true;
        if (Steady::now() >= deadline) {
            std::ostringstream names;
            for (const auto& what : detail::pendingActivities()) names << "\n  - " << what;
            ADD_FAILURE() << "runUntilIdle: still busy after " << g_idleCap.load()
                          << " s of real time; pending:" << names.str();
            return false;
        }
        loop().waitForWork(std::min(deadline, Steady::now() + std::chrono::milliseconds(50)));
    }
}

VirtualClock* requireVirtualClock(const char* who) {
    auto* clock = virtualClock();
    if (!clock) ADD_FAILURE() << who << " needs the virtual clock (construct a Harness)";
    return clock;
}

// Moves virtual time to `target`, stopping at each due timer on the way and
// running until idle after each step. Stops early when `pred` holds.
bool advanceTo(VirtualClock& clock, int64_t target, const std::function<bool()>* pred) {
    if (!runUntilIdleCapped()) return pred && (*pred)();
    if (pred && (*pred)()) return true;
    for (;;) {
        auto next = loop().nextTimerDue();
        if (!next || *next > target) break;
        clock.advanceToNs(*next);
        if (!runUntilIdleCapped()) return pred && (*pred)();
        if (pred && (*pred)()) return true;
    }
    clock.advanceToNs(target);
    runUntilIdleCapped();
    return pred && (*pred)();
}

int64_t secondsToNs(double s) {
    return int64_t(s * 1e9);
}

}  // namespace

void setIdleCap(double realSeconds) {
    g_idleCap.store(realSeconds);
}

void runUntilIdle() {
    runUntilIdleCapped();
}

void advance(double seconds) {
    auto* clock = requireVirtualClock("advance");
    if (!clock) return;
    const int64_t target = clock->monotonicNs() + secondsToNs(seconds < 0 ? 0 : seconds);
    advanceTo(*clock, target, nullptr);
}

bool advanceUntil(const std::function<bool()>& pred, double maxVirtualSeconds) {
    auto* clock = requireVirtualClock("advanceUntil");
    if (!clock || !pred) return false;
    const int64_t target =
        clock->monotonicNs() + secondsToNs(maxVirtualSeconds < 0 ? 0 : maxVirtualSeconds);
    return advanceTo(*clock, target, &pred);
}

bool waitFor(const std::function<bool()>& pred, double realTimeoutSeconds) {
    if (!pred) return false;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(realTimeoutSeconds));
    for (;;) {
        while (loop().runTurn()) {
            if (pred()) return true;
        }
        if (pred()) return true;
        if (Steady::now() >= deadline) return false;
        loop().waitForWork(std::min(deadline, Steady::now() + std::chrono::milliseconds(50)));
    }
}

}  // namespace platform::testing
