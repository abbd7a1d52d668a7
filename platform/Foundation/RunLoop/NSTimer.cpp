/*
 * Timers that hand a closure to MainLoop and are called back through fireFromLoop(). A non-zero
 * timerId_ means the loop holds an entry for the timer, and valid_ turns false once and stays so.
 * Repeating timers add a new entry at each firing; one-shot timers invalidate themselves after
 * their block.
 */
#include "Foundation/RunLoop/NSTimer.h"

#include <algorithm>

#include "Core/Clock.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Foundation/RunLoop/NSRunLoop.h"

using platform::detail::MainLoop;

namespace {
// The platform raises intervals below 0.1 ms to 0.1 ms; a zero interval
// would otherwise spin a repeating timer.
constexpr double kMinInterval = 0.0001;
int64_t toNs(double seconds) {
    return int64_t(seconds * 1e9);
}
}  // namespace

Ref<NSTimer> NSTimer::make(double seconds, bool repeats, Block block) {
    auto t = alloc<NSTimer>();
    t->interval_ = seconds;
    t->repeats_ = repeats;
    t->block_ = std::move(block);
    const double effective = std::max(seconds, kMinInterval);
    // The due time counts from creation, not from scheduling: a 5 s timer added to the loop 2 s
    // later fires 3 s after that.
    t->dueNs_ = platform::clock().monotonicNs() + toNs(effective);
    return t;
}

Ref<NSTimer> NSTimer::timerWithTimeInterval(double seconds, bool repeats, Block block) {
    return make(seconds, repeats, std::move(block));
}

Ref<NSTimer> NSTimer::timerWithTimeInterval(double seconds, bool repeats,
                                            std::function<void()> block) {
    return make(seconds, repeats, [b = std::move(block)](NSTimer&) {
        if (b) b();
    });
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Block block) {
    auto t = make(seconds, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(t, NSDefaultRunLoopMode);
    return t;
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                     std::function<void()> block) {
    auto t = timerWithTimeInterval(seconds, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(t, NSDefaultRunLoopMode);
    return t;
}

NSTimer::~NSTimer() = default;

void NSTimer::schedule() {
    if (!valid_ || timerId_ != 0) return;
    // The loop's heap holds the timer strongly until it fires or is invalidated.
    auto self = std::static_pointer_cast<NSTimer>(shared_from_this());
    timerId_ = MainLoop::instance().addTimer(dueNs_, [self] { self->fireFromLoop(); });
}

void NSTimer::fireFromLoop() {
    // The loop has already removed this entry, and schedule() below refuses to add another while
    // the id is non-zero.
    timerId_ = 0;
    if (!valid_) return;
    if (repeats_) {
        // Next due = previous due + interval, past now: missed fires are skipped.
        const int64_t step = toNs(std::max(interval_, kMinInterval));
        const int64_t now = platform::clock().monotonicNs();
        int64_t next = dueNs_ + step;
        // With due 100, step 30 and now 200, next starts at 130 and gains (70 / 30 + 1) * 30 = 90,
        // giving 220. If next equals now it still moves one step on.
        if (next <= now) next += ((now - next) / step + 1) * step;
        dueNs_ = next;
        // Scheduled before the block runs, so that invalidate() called from the block finds the
        // new entry and cancels it.
        schedule();
    }
    // A copy: the block may invalidate this timer, which releases block_.
    auto keepAlive = std::static_pointer_cast<NSTimer>(shared_from_this());
    Block block = block_;
    if (block) block(*this);
    if (!repeats_) invalidate();
}

void NSTimer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    if (timerId_ != 0) {
        MainLoop::instance().cancelTimer(timerId_);
        timerId_ = 0;
    }
    Block dropped = std::move(block_);
    block_ = nullptr;
}

// Leaves dueNs_ alone, so a repeating timer keeps its schedule, while a one-shot timer also loses
// its pending loop entry.
void NSTimer::fire() {
    if (!valid_) return;
    auto keepAlive = std::static_pointer_cast<NSTimer>(shared_from_this());
    Block block = block_;
    if (block) block(*this);
    if (!repeats_) invalidate();
}

double NSTimer::fireDate() const {
    auto& clk = platform::clock();
    // Adds the time left on the monotonic clock to the wall clock: due at 5e9 with now at 3e9
    // gives two seconds from now.
    return clk.wallSeconds() + double(dueNs_ - clk.monotonicNs()) / 1e9;
}
