#pragma once
// Internals of a dispatch queue: the main queue forwards to the main run
// loop; a serial queue is a strand on the pool (FIFO, one item at a time);
// a concurrent queue hands each item to the pool. Every queued or running
// item holds an activity token, so the test driver knows work is in flight.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "Dispatch/Activity.h"
#include "Dispatch/Dispatch.h"

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
  public:
    enum class Kind { Main, Serial, Concurrent };

    DispatchQueue(std::string label, Kind kind, dispatch_qos_class_t qos);

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }
    dispatch_qos_class_t qos() const { return qos_; }

    void async(dispatch_block_t block);
    // Drops the items not yet started (pool shutdown).
    void dropPending();

  private:
    struct Item {
        dispatch_block_t block;
        platform::detail::ActivityToken token;
    };
    void drainOne();
    void runItem(Item& item);

    std::string label_;
    Kind kind_;
    dispatch_qos_class_t qos_;
    std::mutex mutex_;
    std::deque<Item> items_;  // serial only
    bool draining_ = false;   // serial only: a drain task is queued or running
};

namespace platform::detail {
// The queue whose item runs on the calling thread, or nullptr.
DispatchQueue* currentQueue();
// Marks `q` as the calling thread's current queue for a scope.
class CurrentQueueScope {
  public:
    explicit CurrentQueueScope(DispatchQueue* q);
    ~CurrentQueueScope();
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

  private:
    DispatchQueue* saved_;
};
// Reports a misuse through the assertion handler.
void reportDispatchMisuse(const char* function, std::string description);
}  // namespace platform::detail
