#pragma once
// A minimal operation queue on the dispatch pool: at most
// maxConcurrentOperationCount operations run at once, the waiting ones start
// by priority (then in order of addition). The main queue runs its
// operations one at a time on the main run loop.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"

enum class NSOperationQueuePriority : int64_t {
    VeryLow = -8,
    Low = -4,
    Normal = 0,
    High = 4,
    VeryHigh = 8,
};

class NSOperationQueue;

class NSOperation : public NSObject {
    PF_CLASS(NSOperation, NSObject)

  public:
    // The work; a subclass overrides it (or uses NSBlockOperation).
    virtual void main() {}

    // A waiting operation that is cancelled finishes without running; a
    // running one sees isCancelled() and may stop early.
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;
    NSOperationQueuePriority queuePriority() const;
    void setQueuePriority(NSOperationQueuePriority p);

  private:
    friend class NSOperationQueue;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    bool executing_ = false;
    bool finished_ = false;
    bool enqueued_ = false;
    NSOperationQueuePriority priority_ = NSOperationQueuePriority::Normal;
};

class NSBlockOperation : public NSOperation {
    PF_CLASS(NSBlockOperation, NSOperation)

  public:
    static Ref<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
    void main() override;

  private:
    std::function<void()> block_;
};

class NSOperationQueue : public NSObject {
    PF_CLASS(NSOperationQueue, NSObject)

  public:
    static constexpr int64_t NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

    NSOperationQueue();
    static Ref<NSOperationQueue> mainQueue();

    int64_t maxConcurrentOperationCount() const;
    // -1 means "as many as the pool allows"; 0 stops starting new ones.
    void setMaxConcurrentOperationCount(int64_t count);

    // An operation already added to a queue is ignored; nullptr too.
    void addOperation(const Ref<NSOperation>& op);
    void addOperationWithBlock(std::function<void()> block);
    void cancelAllOperations();
    // Waiting plus running operations.
    size_t operationCount() const;

  private:
    void pump();
    void finished(const Ref<NSOperation>& op);

    mutable std::mutex mutex_;
    dispatch_queue_t target_;
    int64_t maxConcurrent_ = NSOperationQueueDefaultMaxConcurrentOperationCount;
    int64_t sequence_ = 0;
    struct Waiting {
        Ref<NSOperation> op;
        int64_t seq;
    };
    std::vector<Waiting> waiting_;
    std::vector<Ref<NSOperation>> running_;
};
