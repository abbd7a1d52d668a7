/*
 * Checks which operations a queue starts, in what order and on which thread. The fixture's op()
 * builds block operations that append their name to a shared log, and the tests compare that log
 * after running until idle. Two tests hold the queue at a limit of zero while they add and cancel,
 * so the result does not depend on how fast an operation could start. The main queue test also
 * records the thread.
 */
#include "Foundation/RunLoop/NSOperationQueue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Core/MainThread.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::runUntilIdle;

class NSOperationQueueTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    std::mutex mutex;
    std::vector<std::string> log;
    Ref<NSBlockOperation> op(const std::string& name, NSOperationQueuePriority p) {
        auto o = NSBlockOperation::blockOperationWithBlock([this, name] {
            // Blocks may run on a worker thread, so the append to the shared log takes the lock.
            std::lock_guard lock(mutex);
            log.push_back(name);
        });
        o->setQueuePriority(p);
        return o;
    }
};

// With one slot, waiting operations start by priority, then in order of
// addition; cancelled ones finish without running.
TEST_F(NSOperationQueueTest, WaitingOperationsStartByPriorityAndCancelledOnesNeverRun) {
    using P = NSOperationQueuePriority;
    auto queue = alloc<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(0);  // hold everything while adding
    auto low = op("low", P::Low);
    auto normal1 = op("normal-1", P::Normal);
    auto veryHigh = op("very-high", P::VeryHigh);
    auto normal2 = op("normal-2", P::Normal);
    auto cancelled = op("cancelled", P::VeryHigh);
    // The lowest priority goes in first, so plain insertion order could not produce the expected
    // log.
    for (auto& o : {low, normal1, veryHigh, normal2, cancelled}) queue->addOperation(o);
    cancelled->cancel();
    // Cancelling does not take an operation off a held queue: the cancelled one still counts.
    EXPECT_EQ(queue->operationCount(), 5u);

    queue->setMaxConcurrentOperationCount(1);
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"very-high", "normal-1", "normal-2", "low"}));
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_TRUE(low->isFinished());
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(NSOperationQueueTest, CancelAllCancelsWaitingOperations) {
    auto queue = alloc<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(0);
    auto a = op("a", NSOperationQueuePriority::Normal);
    queue->addOperation(a);
    queue->addOperationWithBlock([this] { log.push_back("b"); });
    queue->cancelAllOperations();
    // Lifting the limit matters: while it is zero, an empty log would prove nothing about
    // cancelling.
    queue->setMaxConcurrentOperationCount(-1);
    runUntilIdle();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(a->isCancelled());
    EXPECT_TRUE(a->isFinished());
}

TEST_F(NSOperationQueueTest, MainQueueRunsOperationsOnTheMainLoopInOrder) {
    bool allOnMain = true;
    for (int i = 0; i < 3; ++i)
        NSOperationQueue::mainQueue()->addOperationWithBlock([this, i, &allOnMain] {
            allOnMain = allOnMain && platform::isMainThread();
            log.push_back(std::to_string(i));
        });
    EXPECT_TRUE(log.empty()) << "never inline";
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(allOnMain);
}

}  // namespace
