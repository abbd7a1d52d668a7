#pragma once
// Moving work between threads: to the main thread, to the global queues,
// after a delay, or onto one of a fixed pool of serial background queues
// ("file.read", five queues handed out in rotation).
//
// The shared instance is always exactly a Dispatch: where a subclass asking
// for the singleton used to be refused at run time, here the constructor is
// private to alloc<Dispatch>, so no subclass can ever be made.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"

class Dispatch : public NSObject {
    PF_CLASS(Dispatch, NSObject)

  public:
    using Block = std::function<void()>;

    static constexpr const char* kPoolLabel = "file.read";
    static constexpr size_t kPoolSize = 5;

    // On the main thread: runs `fn` before returning. Elsewhere: queues it
    // on the main queue and returns without waiting.
    static void ui(Block fn);
    // Always queues `fn` on the main queue, also from the main thread.
    static void async(Block fn);
    // Queues `fn` on the global concurrent queue of `priority` (2 high,
    // 0 default, -2 low, -32768 background, or a QoS class value).
    static void asyncExecute(int64_t priority, Block fn);
    // Runs `fn` on the main queue once `seconds` have passed on the clock.
    static void after(double seconds, Block fn);
    // Runs `fn` on the global queue of `priority` once `seconds` have passed.
    static void afterPriority(double seconds, int64_t priority, Block fn);

    // The one instance, made (with its pool) on first use from any thread.
    static Ref<Dispatch> shared();
    // The next queue of the shared pool.
    static dispatch_queue_t queue();
    // The next queue of this instance's pool, in rotation.
    dispatch_queue_t nextQueue();

    // The delay as whole nanoseconds, truncated toward zero. A delay that
    // is not a number counts as none; one beyond the clock's range as never.
    static int64_t delayNs(double seconds);

  private:
    friend class platform::detail::Allocated<Dispatch>;
    Dispatch();

    std::array<dispatch_queue_t, kPoolSize> queuePool_;
    std::atomic<uint64_t> turn_{0};
};
