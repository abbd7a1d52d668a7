/*
 * Sends blocks to the main queue or a global queue, at once or after a delay, and hands out serial
 * background queues from a fixed pool. The senders drop an empty block and use the system's queues
 * directly; the pool is reached through the shared instance. Both delayed forms get their time
 * from delayNs.
 */
#include "Vessa/Dispatch/Dispatch.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "Core/MainThread.h"

Dispatch::Dispatch() {
    auto attr = dispatch_queue_attr_make_with_qos_class(
        DISPATCH_QUEUE_SERIAL, dispatch_qos_class_t::QOS_CLASS_BACKGROUND, 0);
    // The pool's queues carry the same label, so a label in a debugger doesn't tell which one is
    // running.
    for (auto& q : queuePool_) q = dispatch_queue_create(kPoolLabel, attr);
}

void Dispatch::ui(Block fn) {
    if (!fn) return;
    // A block run here goes ahead of blocks already waiting on the main queue.
    if (platform::isMainThread()) {
        fn();
        return;
    }
    dispatch_async(dispatch_get_main_queue(), std::move(fn));
}

void Dispatch::async(Block fn) {
    if (!fn) return;
    dispatch_async(dispatch_get_main_queue(), std::move(fn));
}

void Dispatch::asyncExecute(int64_t priority, Block fn) {
    if (!fn) return;
    dispatch_async(dispatch_get_global_queue(long(priority), 0), std::move(fn));
}

int64_t Dispatch::delayNs(double seconds) {
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(seconds)) return 0;
    const double ns = seconds * double(NSEC_PER_SEC);
    // Converting a double outside int64_t's range is undefined: clamp first.
    if (ns >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (ns <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(ns);  // truncates toward zero
}

void Dispatch::after(double seconds, Block fn) {
    if (!fn) return;
    const int64_t ns = delayNs(seconds);
    // The int64_t maximum is how delayNs reports a delay too long to count; 1.5 seconds gives
    // 1500000000 and takes the other branch.
    const dispatch_time_t when = ns == std::numeric_limits<int64_t>::max()
                                     ? DISPATCH_TIME_FOREVER
                                     : dispatch_time(DISPATCH_TIME_NOW, ns);
    dispatch_after(when, dispatch_get_main_queue(), std::move(fn));
}

void Dispatch::afterPriority(double seconds, int64_t priority, Block fn) {
    if (!fn) return;
    const int64_t ns = delayNs(seconds);
    const dispatch_time_t when = ns == std::numeric_limits<int64_t>::max()
                                     ? DISPATCH_TIME_FOREVER
                                     : dispatch_time(DISPATCH_TIME_NOW, ns);
    dispatch_after(when, dispatch_get_global_queue(long(priority), 0), std::move(fn));
}

Ref<Dispatch> Dispatch::shared() {
    // Made once for the life of the process, with its pool.
    static std::once_flag once;
    static Ref<Dispatch> instance;
    std::call_once(once, [] { instance = alloc<Dispatch>(); });
    return instance;
}

dispatch_queue_t Dispatch::queue() {
    return shared()->nextQueue();
}

// Successive calls give different queues, so work that must stay in order has to keep the queue it
// got. Turns 0 to 4 pick queues 0 to 4, and turn 5 picks queue 0 again.
dispatch_queue_t Dispatch::nextQueue() {
    // Unsigned, so the counter wraps instead of overflowing.
    const uint64_t turn = turn_.fetch_add(1, std::memory_order_relaxed);
    return queuePool_[turn % kPoolSize];
}
