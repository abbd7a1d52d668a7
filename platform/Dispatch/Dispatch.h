#pragma once
// The GCD stand-in, with the C names. Serial queues are strands on a shared
// thread pool; the main queue is the main run loop's FIFO; every delay is a
// timer on the main run loop's heap, measured on platform::clock().
#include <cstdint>
#include <functional>
#include <memory>

class DispatchQueue;
class DispatchGroup;
class DispatchSemaphore;

using dispatch_queue_t = std::shared_ptr<DispatchQueue>;
using dispatch_group_t = std::shared_ptr<DispatchGroup>;
using dispatch_semaphore_t = std::shared_ptr<DispatchSemaphore>;
using dispatch_block_t = std::function<void()>;
// Nanoseconds on the clock's monotonic base.
using dispatch_time_t = uint64_t;
using dispatch_once_t = long;

inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
inline constexpr int64_t NSEC_PER_SEC = 1000000000ll;
inline constexpr int64_t NSEC_PER_MSEC = 1000000ll;
inline constexpr int64_t USEC_PER_SEC = 1000000ll;
inline constexpr int64_t NSEC_PER_USEC = 1000ll;

// Priorities of dispatch_get_global_queue (recorded, otherwise ignored).
inline constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

enum class dispatch_qos_class_t : int {
    QOS_CLASS_USER_INTERACTIVE = 0x21,
    QOS_CLASS_USER_INITIATED = 0x19,
    QOS_CLASS_DEFAULT = 0x15,
    QOS_CLASS_UTILITY = 0x11,
    QOS_CLASS_BACKGROUND = 0x09,
    QOS_CLASS_UNSPECIFIED = 0x00,
};

// Queue attributes: serial or concurrent, with an optional QoS.
struct dispatch_queue_attr_s {
    bool concurrent = false;
    dispatch_qos_class_t qos = dispatch_qos_class_t::QOS_CLASS_UNSPECIFIED;
};
using dispatch_queue_attr_t = const dispatch_queue_attr_s*;
extern const dispatch_queue_attr_s* const DISPATCH_QUEUE_SERIAL;  // nullptr also means serial
extern const dispatch_queue_attr_s* const DISPATCH_QUEUE_CONCURRENT;
dispatch_queue_attr_t dispatch_queue_attr_make_with_qos_class(dispatch_queue_attr_t attr,
                                                              dispatch_qos_class_t qos,
                                                              int relativePriority);

dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long priorityOrQos, unsigned long flags);
// The same queues chosen by QoS class (interactive and initiated work share
// the high queue, utility the low one).
dispatch_queue_t dispatch_get_global_queue(dispatch_qos_class_t qos, unsigned long flags);
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
// Same-queue re-entry is reported through the assertion handler (it would
// deadlock on the device) and the block then runs inline.
void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block);
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);
dispatch_time_t dispatch_time(dispatch_time_t base, int64_t deltaNs);

// nullptr (DISPATCH_CURRENT_QUEUE_LABEL) gives the current queue's label.
#define DISPATCH_CURRENT_QUEUE_LABEL nullptr
const char* dispatch_queue_get_label(const dispatch_queue_t& queue);

dispatch_group_t dispatch_group_create();
void dispatch_group_enter(const dispatch_group_t& group);
void dispatch_group_leave(const dispatch_group_t& group);
void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue,
                          dispatch_block_t block);
void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue,
                           dispatch_block_t block);
// Waits in real time (a hand-off between threads). 0 when the group emptied.
long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout);

dispatch_semaphore_t dispatch_semaphore_create(long value);
long dispatch_semaphore_signal(const dispatch_semaphore_t& sema);
// Waits in real time. 0 on success, non-zero on timeout.
long dispatch_semaphore_wait(const dispatch_semaphore_t& sema, dispatch_time_t timeout);

void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block);
