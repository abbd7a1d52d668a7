#include "Dispatch/Dispatch.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <pthread.h>
#include <vector>

#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Dispatch/DispatchQueue.h"
#include "Dispatch/ThreadPool.h"
#include "Dispatch/Threads.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Foundation/RunLoop/NSThread.h"

using platform::detail::ActivityToken;
using platform::detail::MainLoop;
using platform::detail::ThreadPool;

namespace {
thread_local DispatchQueue* t_currentQueue = nullptr;

// Serial queues with items that a shutdown must drop.
struct QueueRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<DispatchQueue>> serial;
};
QueueRegistry& queueRegistry() {
    static QueueRegistry* r = new QueueRegistry;
    return *r;
}

const dispatch_queue_attr_s kSerialAttr{false, dispatch_qos_class_t::QOS_CLASS_UNSPECIFIED};
const dispatch_queue_attr_s kConcurrentAttr{true, dispatch_qos_class_t::QOS_CLASS_UNSPECIFIED};
}  // namespace

const dispatch_queue_attr_s* const DISPATCH_QUEUE_SERIAL = &kSerialAttr;
const dispatch_queue_attr_s* const DISPATCH_QUEUE_CONCURRENT = &kConcurrentAttr;

namespace platform::detail {
DispatchQueue* currentQueue() {
    return t_currentQueue;
}
CurrentQueueScope::CurrentQueueScope(DispatchQueue* q) : saved_(t_currentQueue) {
    t_currentQueue = q;
}
CurrentQueueScope::~CurrentQueueScope() {
    t_currentQueue = saved_;
}
void reportDispatchMisuse(const char* function, std::string description) {
    NSAssertionHandler::current().handleFailure(function, __FILE__, __LINE__,
                                                std::move(description));
}
}  // namespace platform::detail

// --- DispatchQueue ----------------------------------------------------------

DispatchQueue::DispatchQueue(std::string label, Kind kind, dispatch_qos_class_t qos)
    : label_(std::move(label)), kind_(kind), qos_(qos) {}

void DispatchQueue::async(dispatch_block_t block) {
    if (!block) return;
    switch (kind_) {
        case Kind::Main:
            MainLoop::instance().post(std::move(block));
            return;
        case Kind::Concurrent: {
            auto item = std::make_shared<Item>(
                Item{std::move(block),
                     platform::detail::beginActivity("dispatch item on '" + label_ + "'")});
            ThreadPool::instance().submit(
                [self = shared_from_this(), item] { self->runItem(*item); });
            return;
        }
        case Kind::Serial: {
            bool startDrain = false;
            {
                std::lock_guard lock(mutex_);
                items_.push_back(Item{std::move(block), platform::detail::beginActivity(
                                                            "dispatch item on '" + label_ + "'")});
                if (!draining_) {
                    draining_ = true;
                    startDrain = true;
                }
            }
            if (startDrain)
                ThreadPool::instance().submit([self = shared_from_this()] { self->drainOne(); });
            return;
        }
    }
}

void DispatchQueue::runItem(Item& item) {
    {
        platform::detail::CurrentQueueScope scope(this);
        item.block();
        item.block = nullptr;  // captures die before the activity ends
    }
    item.token.end();
}

// A bounded batch per pool task: handing each item to the pool separately
// costs a thread wake-up per item, while an unbounded drain would let one
// busy strand hold a pool thread for ever.
void DispatchQueue::drainOne() {
    constexpr int kBatch = 32;
    bool more = true;
    for (int n = 0; n < kBatch && more; ++n) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) {
                draining_ = false;
                return;
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        runItem(item);
        std::lock_guard lock(mutex_);
        more = !items_.empty();
        if (!more) draining_ = false;
    }
    if (more) ThreadPool::instance().submit([self = shared_from_this()] { self->drainOne(); });
}

void DispatchQueue::dropPending() {
    std::deque<Item> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(items_);
    draining_ = false;
    // `dropped` outlives the lock (declared first) and is destroyed after it.
}

// --- Queues -----------------------------------------------------------------

dispatch_queue_attr_t dispatch_queue_attr_make_with_qos_class(dispatch_queue_attr_t attr,
                                                              dispatch_qos_class_t qos,
                                                              int /*relativePriority*/) {
    // Interned, so the returned pointer stays valid like the platform's.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<dispatch_queue_attr_s>> interned;
    const bool concurrent = attr && attr->concurrent;
    std::lock_guard lock(mutex);
    for (auto& a : interned)
        if (a->concurrent == concurrent && a->qos == qos) return a.get();
    interned.push_back(
        std::make_unique<dispatch_queue_attr_s>(dispatch_queue_attr_s{concurrent, qos}));
    return interned.back().get();
}

dispatch_queue_t dispatch_get_main_queue() {
    static const dispatch_queue_t main = std::make_shared<DispatchQueue>(
        "main", DispatchQueue::Kind::Main, dispatch_qos_class_t::QOS_CLASS_USER_INTERACTIVE);
    return main;
}

dispatch_queue_t dispatch_get_global_queue(long priorityOrQos, unsigned long /*flags*/) {
    using Q = dispatch_qos_class_t;
    struct Global {
        long priority;
        Q qos;
        const char* label;
    };
    static const std::array<Global, 4> kinds{{
        {DISPATCH_QUEUE_PRIORITY_HIGH, Q::QOS_CLASS_USER_INITIATED, "global.high"},
        {DISPATCH_QUEUE_PRIORITY_DEFAULT, Q::QOS_CLASS_DEFAULT, "global.default"},
        {DISPATCH_QUEUE_PRIORITY_LOW, Q::QOS_CLASS_UTILITY, "global.low"},
        {DISPATCH_QUEUE_PRIORITY_BACKGROUND, Q::QOS_CLASS_BACKGROUND, "global.background"},
    }};
    static const std::array<dispatch_queue_t, 4> queues = [] {
        std::array<dispatch_queue_t, 4> q;
        for (size_t i = 0; i < q.size(); ++i)
            q[i] = std::make_shared<DispatchQueue>(kinds[i].label, DispatchQueue::Kind::Concurrent,
                                                   kinds[i].qos);
        return q;
    }();
    // Priorities and QoS classes are both accepted; interactive work maps to
    // the high queue. Anything unknown is the default queue.
    size_t index = 1;
    switch (priorityOrQos) {
        case DISPATCH_QUEUE_PRIORITY_HIGH:
        case long(Q::QOS_CLASS_USER_INTERACTIVE):
        case long(Q::QOS_CLASS_USER_INITIATED):
            index = 0;
            break;
        case DISPATCH_QUEUE_PRIORITY_LOW:
        case long(Q::QOS_CLASS_UTILITY):
            index = 2;
            break;
        case DISPATCH_QUEUE_PRIORITY_BACKGROUND:
        case long(Q::QOS_CLASS_BACKGROUND):
            index = 3;
            break;
        default:
            index = 1;
            break;
    }
    return queues[index];
}

dispatch_queue_t dispatch_get_global_queue(dispatch_qos_class_t qos, unsigned long flags) {
    return dispatch_get_global_queue(long(qos), flags);
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) {
    const bool concurrent = attr && attr->concurrent;
    auto q = std::make_shared<DispatchQueue>(
        label ? label : "",
        concurrent ? DispatchQueue::Kind::Concurrent : DispatchQueue::Kind::Serial,
        attr ? attr->qos : dispatch_qos_class_t::QOS_CLASS_UNSPECIFIED);
    if (!concurrent) {
        auto& r = queueRegistry();
        std::lock_guard lock(r.mutex);
        std::erase_if(r.serial, [](const auto& w) { return w.expired(); });
        r.serial.push_back(q);
    }
    return q;
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue) {
    if (queue) return queue->label().c_str();
    if (auto* current = platform::detail::currentQueue()) return current->label().c_str();
    if (platform::isMainThread()) return dispatch_get_main_queue()->label().c_str();
    return "";
}

// --- Submitting work --------------------------------------------------------

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
    if (queue) queue->async(std::move(block));
}

void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!queue || !block) return;
    const bool onMain = platform::isMainThread();
    auto* current = platform::detail::currentQueue();
    const bool reentry =
        queue->kind() == DispatchQueue::Kind::Main
            ? onMain
            : current == queue.get() && queue->kind() == DispatchQueue::Kind::Serial;
    if (reentry) {
        // On the device this deadlocks; here it is reported and the block
        // runs inline so the caller's fallback path can be observed.
        platform::detail::reportDispatchMisuse(
            "dispatch_sync",
            "dispatch_sync onto the current queue '" + queue->label() + "' would deadlock");
        block();
        return;
    }
    if (queue->kind() == DispatchQueue::Kind::Concurrent) {
        // Nothing to wait for: the block runs on the caller's thread.
        platform::detail::CurrentQueueScope scope(queue.get());
        block();
        return;
    }
    // The item owns the promise: if a shutdown drops the item, the broken
    // promise releases the caller instead of leaving it blocked forever.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    queue->async([&block, done = std::move(done)] {
        block();
        done->set_value();
    });
    finished.wait();
}

dispatch_time_t dispatch_time(dispatch_time_t base, int64_t deltaNs) {
    if (base == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    const int64_t start =
        base == DISPATCH_TIME_NOW ? platform::clock().monotonicNs() : int64_t(base);
    if (deltaNs > 0 && start > INT64_MAX - deltaNs) return DISPATCH_TIME_FOREVER;
    const int64_t t = start + deltaNs;
    return t <= 0 ? DISPATCH_TIME_NOW : dispatch_time_t(t);
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!queue || !block || when == DISPATCH_TIME_FOREVER) return;
    const int64_t due = when == DISPATCH_TIME_NOW ? platform::clock().monotonicNs() : int64_t(when);
    if (queue->kind() == DispatchQueue::Kind::Main) {
        MainLoop::instance().addTimer(due, std::move(block));
    } else {
        // The timer lives on the main loop's heap, so every delay obeys the
        // one clock; when it fires the block joins its queue.
        MainLoop::instance().addTimer(
            due, [queue, block = std::move(block)]() mutable { queue->async(std::move(block)); });
    }
}

// --- Threads ----------------------------------------------------------------

namespace platform {

std::string currentThreadLabel() {
    if (isMainThread()) return "main";
    if (auto* q = detail::currentQueue(); q && !q->label().empty()) return q->label();
    if (auto name = detail::currentThreadName(); !name.empty()) return name;
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(pthread_self()));
    return buf;
}

void shutdown() {
    auto dropStrands = [] {
        std::vector<std::shared_ptr<DispatchQueue>> live;
        {
            auto& r = queueRegistry();
            std::lock_guard lock(r.mutex);
            std::erase_if(r.serial, [](const auto& w) { return w.expired(); });
            for (auto& w : r.serial)
                if (auto q = w.lock()) live.push_back(std::move(q));
        }
        for (auto& q : live) q->dropPending();
    };
    auto& pool = ThreadPool::instance();
    pool.beginShutdown();
    // Dropping strand items breaks the promise of any pool thread blocked in
    // dispatch_sync on one of them, so the join ends. A pool thread still
    // running a task may block in dispatch_sync only after a drop, so the
    // drops go on until every pool thread has been joined.
    dropStrands();
    if (ThreadPool::isPoolThread()) {
        pool.finishShutdown();  // does nothing on a pool thread
        dropStrands();
        return;
    }
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        pool.finishShutdown();
        joined = true;
    });
    while (!joined) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        dropStrands();
    }
    joiner.join();
    dropStrands();
}

}  // namespace platform
