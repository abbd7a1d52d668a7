/*
 * A thin front over the MainLoop singleton, which holds the posts, timers and termination code;
 * NSRunLoop adds no state of its own. Both run methods alternate turns with waits, and sleep only
 * after a turn in which no post or timer ran.
 */
#include "Foundation/RunLoop/NSRunLoop.h"

#include <chrono>

#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Foundation/RunLoop/NSTimer.h"

using platform::detail::MainLoop;

Ref<NSRunLoop> NSRunLoop::mainRunLoop() {
    static const Ref<NSRunLoop> loop = alloc<NSRunLoop>();
    return loop;
}

Ref<NSRunLoop> NSRunLoop::currentRunLoop() {
    if (!platform::isMainThread()) {
        NSAssertionHandler::current().handleFailure(
            "NSRunLoop::currentRunLoop", __FILE__, __LINE__,
            "only the main thread has a run loop; scheduling from another thread");
    }
    return mainRunLoop();
}

void NSRunLoop::addTimer(const Ref<NSTimer>& timer, NSRunLoopMode /*mode*/) {
    if (timer) timer->schedule();
}

void NSRunLoop::run() {
    auto& loop = MainLoop::instance();
    while (!loop.terminationCode()) {
        // Termination is looked at between turns, so a request made inside one still lets that
        // turn finish, commit hooks included.
        if (loop.runTurn()) continue;
        // Virtual time never moves here, so waiting is bounded only by posts
        // and termination; the slice lets a clock moved by another thread
        // be noticed.
        loop.waitForWork(std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(platform::clock().isVirtual() ? 10 : 1000));
    }
}

void NSRunLoop::runUntilDate(double secondsSince1970) {
    auto& loop = MainLoop::instance();
    auto& clk = platform::clock();
    if (clk.isVirtual()) {
        // Repeats because a post or timer may queue more work that is ready at the same virtual
        // time.
        while (loop.runTurn()) {
        }
        return;
    }
    while (!loop.terminationCode()) {
        const double remaining = secondsSince1970 - platform::clock().wallSeconds();
        // A date already reached still gets one turn, so work that is ready by then is not left
        // behind.
        if (remaining <= 0) {
            loop.runTurn();
            return;
        }
        if (loop.runTurn()) continue;
        loop.waitForWork(std::chrono::steady_clock::now() +
                         std::chrono::nanoseconds(int64_t(remaining * 1e9)));
    }
}

namespace platform {
void requestTermination(int code) {
    MainLoop::instance().requestTermination(code);
}
std::optional<int> terminationCode() {
    return MainLoop::instance().terminationCode();
}
}  // namespace platform
