// Groups, semaphores and dispatch_once. Waits use real time: they are
// hand-offs between threads, never time-driven behaviour.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Clock.h"
#include "Dispatch/Dispatch.h"
#include "Dispatch/DispatchQueue.h"

namespace {
// The real-time deadline for a dispatch_time_t on the installed clock, or
// nullopt for "forever".
std::optional<std::chrono::steady_clock::time_point> realDeadline(dispatch_time_t when) {
    if (when == DISPATCH_TIME_FOREVER) return std::nullopt;
    // `when` is a reading of the platform clock in nanoseconds, so only the distance to it carries
    // over to steady_clock: 5,000,000,000 against a clock at 3,000,000,000 gives two seconds from
    // now. A moment already past clamps to zero, and the wait then just tests its condition.
    const int64_t remaining =
        when == DISPATCH_TIME_NOW ? 0 : int64_t(when) - platform::clock().monotonicNs();
    return std::chrono::steady_clock::now() +
           std::chrono::nanoseconds(remaining > 0 ? remaining : 0);
}
}  // namespace

// The functions below use these fields under `mutex`. `notifies` holds blocks only while `count`
// is above zero: the leave that reaches zero empties it.
class DispatchGroup {
  public:
    std::mutex mutex;
    std::condition_variable cv;
    long count = 0;
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notifies;
};

class DispatchSemaphore {
  public:
    std::mutex mutex;
    std::condition_variable cv;
    long value = 0;
    long waiters = 0;
};

dispatch_group_t dispatch_group_create() {
    return std::make_shared<DispatchGroup>();
}

void dispatch_group_enter(const dispatch_group_t& group) {
    if (!group) return;
    std::lock_guard lock(group->mutex);
    ++group->count;
}

void dispatch_group_leave(const dispatch_group_t& group) {
    if (!group) return;
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> ready;
    {
        std::lock_guard lock(group->mutex);
        if (group->count == 0) {
            // The platform crashes here; report and keep the count sane.
            platform::detail::reportDispatchMisuse("dispatch_group_leave",
                                                   "dispatch_group_leave without a matching enter");
            return;
        }
        // The blocks are moved out under the lock and dispatched after its release, so each goes
        // out once and dispatch_async is not called with the group's mutex held.
        if (--group->count == 0) ready.swap(group->notifies);
    }
    group->cv.notify_all();
    for (auto& [q, block] : ready) dispatch_async(q, std::move(block));
}

void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue,
                          dispatch_block_t block) {
    if (!group || !queue || !block) return;
    // Entered before the block is queued: otherwise a wait or notify straight after this call
    // could find the group empty. The closure's copy of `group` keeps it alive until the leave.
    dispatch_group_enter(group);
    dispatch_async(queue, [group, block = std::move(block)] {
        block();
        dispatch_group_leave(group);
    });
}

void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue,
                           dispatch_block_t block) {
    if (!group || !queue || !block) return;
    {
        std::lock_guard lock(group->mutex);
        // Testing and adding under one lock means that the last leave either takes this block
        // along or has already brought the count to zero, and then the block is dispatched at
        // once.
        if (group->count > 0) {
            group->notifies.emplace_back(queue, std::move(block));
            return;
        }
    }
    dispatch_async(queue, std::move(block));
}

long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout) {
    if (!group) return 0;
    const auto deadline = realDeadline(timeout);
    std::unique_lock lock(group->mutex);
    auto empty = [&] { return group->count == 0; };
    if (!deadline) {
        group->cv.wait(lock, empty);
        return 0;
    }
    return group->cv.wait_until(lock, *deadline, empty) ? 0 : 1;
}

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    if (value < 0) return nullptr;  // as on the platform
    auto s = std::make_shared<DispatchSemaphore>();
    s->value = value;
    return s;
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& sema) {
    if (!sema) return 0;
    long woke;
    {
        std::lock_guard lock(sema->mutex);
        ++sema->value;
        woke = sema->waiters > 0 ? 1 : 0;
    }
    sema->cv.notify_one();
    return woke;
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& sema, dispatch_time_t timeout) {
    if (!sema) return 0;
    const auto deadline = realDeadline(timeout);
    std::unique_lock lock(sema->mutex);
    auto available = [&] { return sema->value > 0; };
    ++sema->waiters;
    bool ok = true;
    if (!deadline)
        sema->cv.wait(lock, available);
    else
        ok = sema->cv.wait_until(lock, *deadline, available);
    --sema->waiters;
    if (!ok) return 1;
    // The lock is still held from the wait, so no other thread can take the unit first. With a
    // value of 1, the first of two waiters leaves 0 and the second blocks; a timeout leaves the
    // value alone.
    --sema->value;
    return 0;
}

// std::call_once semantics on a plain `long`: callers racing the first one
// wait until it has finished. States: 0 untouched, 1 running, -1 done.
void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block) {
    if (!predicate) return;
    std::atomic_ref<long> state(*predicate);
    // The acquire load pairs with the release store of -1, so a caller that returns here sees what
    // the block wrote.
    if (state.load(std::memory_order_acquire) == -1) return;
    // Shared by all predicates, so a finishing block also wakes callers waiting on others; they
    // recheck their own state and sleep on.
    static std::mutex mutex;
    static std::condition_variable cv;
    {
        std::unique_lock lock(mutex);
        if (state.load() == -1) return;
        if (state.load() == 1) {
            cv.wait(lock, [&] { return state.load() == -1; });
            return;
        }
        state.store(1);
    }
    // Runs unlocked, so the block may use dispatch_once on another predicate; on its own it would
    // wait for itself forever.
    if (block) block();
    {
        std::lock_guard lock(mutex);
        // Stored under the mutex so that a waiter cannot miss the change between testing the state
        // and going to sleep.
        state.store(-1, std::memory_order_release);
    }
    cv.notify_all();
}
