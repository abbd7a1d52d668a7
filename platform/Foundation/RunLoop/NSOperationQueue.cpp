/*
 * Runs operations on a dispatch queue while holding back those over a concurrency limit. Adding,
 * cancelling all, changing the limit and finishing each end in pump(), which moves operations from
 * waiting_ to running_ and dispatches them; the dispatched item runs main() unless cancelled, then
 * calls finished(), which pumps again. The queue's mutex guards both lists, each operation's mutex
 * its flags. Where both are held the queue's is taken first, so code holding an operation's mutex
 * must not take the queue's.
 */
#include "Foundation/RunLoop/NSOperationQueue.h"

#include <algorithm>

#include "Core/Runtime.h"

// --- NSOperation ------------------------------------------------------------

void NSOperation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}
bool NSOperation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}
bool NSOperation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}
bool NSOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}
NSOperationQueuePriority NSOperation::queuePriority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}
void NSOperation::setQueuePriority(NSOperationQueuePriority p) {
    std::lock_guard lock(mutex_);
    priority_ = p;
}

Ref<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
    auto op = alloc<NSBlockOperation>();
    op->block_ = std::move(block);
    return op;
}

void NSBlockOperation::main() {
    if (block_) block_();
}

// --- NSOperationQueue -------------------------------------------------------

NSOperationQueue::NSOperationQueue()
    : target_(dispatch_queue_create("NSOperationQueue", DISPATCH_QUEUE_CONCURRENT)) {}

Ref<NSOperationQueue> NSOperationQueue::mainQueue() {
    struct MainOperationQueueState {
        std::mutex mutex;
        Ref<NSOperationQueue> queue;
    };
    auto& s = platform::Runtime::current().slot<MainOperationQueueState>();
    std::lock_guard lock(s.mutex);
    auto& main = s.queue;
    if (!main) {
        main = alloc<NSOperationQueue>();
        main->target_ = dispatch_get_main_queue();
        main->maxConcurrent_ = 1;
    }
    return main;
}

int64_t NSOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

void NSOperationQueue::setMaxConcurrentOperationCount(int64_t count) {
    {
        std::lock_guard lock(mutex_);
        // Any negative count is stored as -1, so -5 reads back as -1.
        maxConcurrent_ = count < 0 ? NSOperationQueueDefaultMaxConcurrentOperationCount : count;
    }
    // A raised limit may let waiting operations start now, without one having to finish first.
    pump();
}

void NSOperationQueue::addOperation(const Ref<NSOperation>& op) {
    if (!op) return;
    {
        // enqueued_ is never cleared, so an operation goes through at most one queue, once. Its
        // mutex is released before the queue's is taken, because pump() nests them the other way
        // round.
        std::lock_guard opLock(op->mutex_);
        if (op->enqueued_ || op->finished_) return;
        op->enqueued_ = true;
    }
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back({op, sequence_++});
    }
    pump();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::cancelAllOperations() {
    std::vector<Ref<NSOperation>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& w : waiting_) all.push_back(w.op);
        all.insert(all.end(), running_.begin(), running_.end());
    }
    for (auto& op : all) op->cancel();
    // Cancelled waiting operations finish promptly instead of holding a slot.
    pump();
}

size_t NSOperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size() + running_.size();
}

void NSOperationQueue::pump() {
    std::vector<Ref<NSOperation>> toStart;
    {
        std::lock_guard lock(mutex_);
        for (;;) {
            if (waiting_.empty()) break;
            // Cancelled ones start regardless of the limit: they only finish.
            auto best = std::min_element(
                waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
                    // Cancelled first, then higher priority, then earlier addition: High (4) with
                    // seq 7 goes before Normal (0) with seq 2.
                    const bool ac = a.op->isCancelled(), bc = b.op->isCancelled();
                    if (ac != bc) return ac;
                    const auto pa = a.op->queuePriority(), pb = b.op->queuePriority();
                    if (pa != pb) return pa > pb;
                    return a.seq < b.seq;
                });
            // With a limit of 2 and two running, a cancelled operation still starts and makes
            // running_ three long; an ordinary one then waits until fewer than two are left. A
            // negative limit never blocks.
            const bool limited = maxConcurrent_ >= 0 && int64_t(running_.size()) >= maxConcurrent_;
            if (limited && !best->op->isCancelled()) break;
            running_.push_back(best->op);
            toStart.push_back(best->op);
            waiting_.erase(best);
        }
    }
    for (auto& op : toStart) {
        // The queue is held by the item: operations keep their queue alive.
        auto self = std::static_pointer_cast<NSOperationQueue>(shared_from_this());
        dispatch_async(target_, [self, op] {
            bool skip;
            {
                // Read again because cancel() may have come between the dispatch and this run. A
                // later cancel has an effect only if main() asks isCancelled().
                std::lock_guard lock(op->mutex_);
                skip = op->cancelled_;
                op->executing_ = !skip;
            }
            if (!skip) op->main();
            self->finished(op);
        });
    }
}

void NSOperationQueue::finished(const Ref<NSOperation>& op) {
    {
        // Marked finished before it leaves running_, so once operationCount() no longer includes
        // it, isFinished() is already true.
        std::lock_guard opLock(op->mutex_);
        op->executing_ = false;
        op->finished_ = true;
    }
    {
        std::lock_guard lock(mutex_);
        std::erase(running_, op);
    }
    pump();
}
