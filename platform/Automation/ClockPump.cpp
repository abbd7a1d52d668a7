#include "Automation/ClockPump.h"

#include <algorithm>
#include <chrono>

#include "Core/Clock.h"
#include "Core/ClockFollowers.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace automation {
namespace {

using Steady = std::chrono::steady_clock;

platform::detail::MainLoop& loop() {
    return platform::detail::MainLoop::instance();
}

bool holds(const std::function<bool()>& until) {
    return until && until();
}

}  // namespace

void runPending() {
    while (loop().runTurn()) {
    }
}

bool advanceVirtual(double seconds, const std::function<bool()>& until) {
    auto* clock = platform::virtualClock();
    if (!clock) return false;
    const int64_t target = clock->monotonicNs() + int64_t(std::max(0.0, seconds) * 1e9);
    runPending();
    if (holds(until)) return true;
    for (;;) {
        // The next stop: a timer, or work that follows the clock (audio
        // capture and playing), whichever is due first.
        auto next = loop().nextTimerDue();
        if (auto follower = platform::nextClockFollowerDueNs();
            follower && (!next || *follower < *next))
            next = follower;
        if (!next || *next > target) break;
        if (*next > clock->monotonicNs()) clock->advanceToNs(*next);
        platform::catchUpClockFollowers(clock->monotonicNs());
        runPending();
        if (holds(until)) return true;
    }
    clock->advanceToNs(target);
    platform::catchUpClockFollowers(target);
    runPending();
    return holds(until);
}

bool runFor(double realSeconds, const std::function<bool()>& until) {
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(
                            std::chrono::duration<double>(std::max(0.0, realSeconds)));
    for (;;) {
        // Turn by turn, so an app that always has more to do (animations on
        // a slow machine) still sees its condition and its deadline.
        bool ran = false;
        do {
            ran = loop().runTurn();
            if (holds(until)) return true;
        } while (ran && Steady::now() < deadline);
        if (Steady::now() >= deadline) return false;
        loop().waitForWork(std::min(deadline, Steady::now() + std::chrono::milliseconds(20)));
    }
}

void pause(double seconds) {
    if (seconds <= 0) return;
    if (platform::virtualClock())
        advanceVirtual(seconds);
    else
        runFor(seconds, nullptr);
}

}  // namespace automation
