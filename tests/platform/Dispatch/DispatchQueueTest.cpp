/*
 * Checks the dispatch queues: order under load, sync calls, delayed blocks, time arithmetic,
 * labels and null arguments. Tests post blocks, then call runUntilIdle to drain them, or advance
 * when virtual time has to pass too, and read the results afterwards. Blocks on background queues
 * run off the main thread, hence the atomics and the mutex. Misuse lands in the assertion
 * handler's record, which a test reads and clears.
 */
#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Dispatch/Threads.h"
#include "Foundation/RunLoop/NSThread.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;

class DispatchQueueTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

// Five serial queues handed out in rotation, as a round-robin pool of
// worker queues does: under load each keeps FIFO order and never runs two
// of its items at once, while the pool runs the queues in parallel.
TEST_F(DispatchQueueTest, SerialQueuesInRotationEachKeepFifoUnderLoad) {
    constexpr int kQueues = 5, kItems = 400;
    std::array<dispatch_queue_t, kQueues> queues;
    for (int i = 0; i < kQueues; ++i)
        queues[i] = dispatch_queue_create(("com.test.worker." + std::to_string(i)).c_str(),
                                          DISPATCH_QUEUE_SERIAL);
    std::array<std::vector<int>, kQueues> seen;
    std::array<std::atomic<int>, kQueues> inFlight{};
    std::atomic<bool> overlapped{false};
    std::atomic<unsigned> rotation{0};

    for (int n = 0; n < kQueues * kItems; ++n) {
        // Only this thread advances the rotation, so item n goes to queue n % 5: queue 2 gets 2,
        // 7, 12 and so on.
        const unsigned q = rotation++ % kQueues;
        // q and n are copied, as they are gone or changed by the time the block runs. The rest is
        // captured by reference and must outlive the blocks, which the drain below ensures.
        dispatch_async(queues[q], [&, q, n] {
            if (inFlight[q]++ != 0) overlapped = true;
            // Widen the window in which a second item of the same queue
            // would be caught running alongside this one.
            for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
            // The vector needs no lock: only blocks of queue q append to it, one at a time, and
            // the test reads it after the drain.
            seen[q].push_back(n);
            inFlight[q]--;
        });
    }
    runUntilIdle();
    EXPECT_FALSE(overlapped);
    for (int q = 0; q < kQueues; ++q) {
        SCOPED_TRACE(q);
        ASSERT_EQ(seen[q].size(), size_t(kItems));
        // The i-th item of queue q was posted in round i: for q = 2 and i = 3 that is 3 * 5 + 2 =
        // 17.
        for (int i = 0; i < kItems; ++i) EXPECT_EQ(seen[q][i], i * kQueues + q);
    }
}

// dispatch_sync onto the queue the caller is on would deadlock on the
// device: it is reported and the block still runs inline.
TEST_F(DispatchQueueTest, SameQueueSyncIsReportedAndRunsInline) {
    auto serial = dispatch_queue_create("com.test.sync", DISPATCH_QUEUE_SERIAL);
    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> runOnQueue;  // runs the probe on the queue
        dispatch_queue_t queue;
    };
    // The test body is already on the main queue, so the first case calls the probe directly. The
    // second posts it to the serial queue and drains, so the probe has run before the checks.
    const std::vector<Case> cases = {
        {"main queue from main", [](auto probe) { probe(); }, dispatch_get_main_queue()},
        {"serial queue from itself",
         [&](auto probe) {
             dispatch_async(serial, probe);
             runUntilIdle();
         },
         serial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        c.runOnQueue([&] { dispatch_sync(c.queue, [&] { ran = true; }); });
        EXPECT_TRUE(ran);
        auto failures = NSAssertionHandler::current().recordedFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].description.find("would deadlock"), std::string::npos);
        // Each case expects exactly one failure, so the record must be empty before the next one.
        NSAssertionHandler::current().clearRecorded();
    }
}

// Sync onto another queue waits for the block, which runs as that queue.
TEST_F(DispatchQueueTest, SyncOntoAnotherQueueWaitsAndRunsAsThatQueue) {
    auto serial = dispatch_queue_create("com.test.other", DISPATCH_QUEUE_SERIAL);
    auto concurrent = dispatch_queue_create("com.test.wide", DISPATCH_QUEUE_CONCURRENT);
    for (const auto& q : {serial, concurrent}) {
        std::string label;
        dispatch_sync(q, [&] { label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL); });
        EXPECT_EQ(label, dispatch_queue_get_label(q));
    }
    // From a background queue onto main: runs in a main-loop turn.
    bool ranOnMain = false, returned = false;
    // The serial queue's block stays inside dispatch_sync until the main loop, turned by
    // runUntilIdle, has run the inner block; only then is returned set.
    dispatch_async(serial, [&] {
        dispatch_sync(dispatch_get_main_queue(), [&] { ranOnMain = platform::isMainThread(); });
        returned = true;
    });
    runUntilIdle();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(NSAssertionHandler::current().recordedFailures().empty());
}

// dispatch_after on any queue fires at its virtual instant, not before, and
// the virtual clock still reads that instant inside the block.
TEST_F(DispatchQueueTest, DispatchAfterFiresAtTheVirtualInstantOnAnyQueue) {
    const std::vector<std::pair<const char*, dispatch_queue_t>> cases = {
        {"main", dispatch_get_main_queue()},
        {"serial", dispatch_queue_create("com.test.after", DISPATCH_QUEUE_SERIAL)},
        {"global", dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0)},
    };
    for (const auto& [name, queue] : cases) {
        SCOPED_TRACE(name);
        // Read afresh for each case, since every pass moves the clock on by 1.999 + 0.001 + 5 = 7
        // s.
        const int64_t start = platform::clock().monotonicNs();
        std::atomic<int64_t> firedAt{-1};
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), queue,
                       [&] { firedAt = platform::clock().monotonicNs(); });
        advance(1.999);
        EXPECT_EQ(firedAt.load(), -1);
        advance(0.001);
        EXPECT_EQ(firedAt.load(), start + 2 * NSEC_PER_SEC);
        advance(5);
    }
}

TEST_F(DispatchQueueTest, DispatchTimeSaturatesAndTreatsForeverAsNever) {
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, 5), DISPATCH_TIME_FOREVER);
    // Virtual time starts at 0, so now plus INT64_MAX is INT64_MAX itself. Adding the same again
    // must give DISPATCH_TIME_FOREVER, not a wrapped or merely larger time.
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, INT64_MAX), dispatch_time_t(INT64_MAX));
    EXPECT_EQ(dispatch_time(dispatch_time(DISPATCH_TIME_NOW, INT64_MAX), INT64_MAX),
              DISPATCH_TIME_FOREVER);
    advance(3);
    // 3 s on the clock plus 1 s is 4 s. Going back 10 s would give -7 s, before the clock's zero,
    // and comes out as DISPATCH_TIME_NOW.
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), dispatch_time_t(4 * NSEC_PER_SEC));
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, -10 * NSEC_PER_SEC), DISPATCH_TIME_NOW);

    bool ran = false;
    dispatch_after(DISPATCH_TIME_FOREVER, dispatch_get_main_queue(), [&] { ran = true; });
    advance(1e6);
    EXPECT_FALSE(ran);
}

// The label the log formatter prints for each kind of thread.
TEST_F(DispatchQueueTest, QueueLabelsReachTheCurrentThreadLabel) {
    auto serial = dispatch_queue_create("com.test.label", DISPATCH_QUEUE_SERIAL);
    auto unnamed = dispatch_queue_create(nullptr, DISPATCH_QUEUE_SERIAL);
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen;  // case, label
    // Called on the thread whose label is wanted; the lock is there because several queues may
    // append at once.
    auto note = [&](std::string name) {
        std::lock_guard lock(mutex);
        seen.emplace_back(std::move(name), platform::currentThreadLabel());
    };
    note("main thread");
    dispatch_async(serial, [&] { note("serial queue"); });
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0),
                   [&] { note("global queue"); });
    dispatch_async(unnamed, [&] {
        NSThread::currentThread()->setName("pool-worker");
        note("unlabelled queue, named thread");
        // Another queue's block may run on this thread later, so the name is taken off before it
        // can show up there.
        NSThread::currentThread()->setName("");
    });
    runUntilIdle();
    std::thread([&] {
        NSThread::currentThread()->setName("uploader");
        note("named thread");
    }).join();
    std::thread([&] { note("anonymous thread"); }).join();

    // The queues finish in no fixed order, so labels are looked up by case. A case that never ran
    // yields an empty string and fails its check.
    std::map<std::string, std::string> labels(seen.begin(), seen.end());
    EXPECT_EQ(labels["main thread"], "main");
    EXPECT_EQ(labels["serial queue"], "com.test.label");
    EXPECT_EQ(labels["global queue"], "global.background");
    EXPECT_EQ(labels["unlabelled queue, named thread"], "pool-worker");
    EXPECT_EQ(labels["named thread"], "uploader");
    EXPECT_EQ(labels["anonymous thread"].rfind("0x", 0), 0u) << labels["anonymous thread"];
    EXPECT_STREQ(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL), "main");
}

// Priorities and QoS classes name the same four global queues.
TEST_F(DispatchQueueTest, GlobalQueuesByPriorityAndByQos) {
    using Q = dispatch_qos_class_t;
    const struct {
        long priority;
        Q qos;
        const char* label;
    } cases[] = {
        {DISPATCH_QUEUE_PRIORITY_HIGH, Q::QOS_CLASS_USER_INITIATED, "global.high"},
        {DISPATCH_QUEUE_PRIORITY_HIGH, Q::QOS_CLASS_USER_INTERACTIVE, "global.high"},
        {DISPATCH_QUEUE_PRIORITY_DEFAULT, Q::QOS_CLASS_DEFAULT, "global.default"},
        {DISPATCH_QUEUE_PRIORITY_DEFAULT, Q::QOS_CLASS_UNSPECIFIED, "global.default"},
        {DISPATCH_QUEUE_PRIORITY_LOW, Q::QOS_CLASS_UTILITY, "global.low"},
        {DISPATCH_QUEUE_PRIORITY_BACKGROUND, Q::QOS_CLASS_BACKGROUND, "global.background"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The priority and the QoS class must lead to the same queue object, not just to two
        // queues with equal labels.
        EXPECT_EQ(dispatch_get_global_queue(c.priority, 0), dispatch_get_global_queue(c.qos, 0));
        EXPECT_STREQ(dispatch_queue_get_label(dispatch_get_global_queue(c.qos, 0)), c.label);
    }
}

TEST_F(DispatchQueueTest, NullQueuesAndBlocksDoNothing) {
    dispatch_async(nullptr, [] { FAIL(); });
    dispatch_sync(nullptr, [] { FAIL(); });
    dispatch_after(DISPATCH_TIME_NOW, nullptr, [] { FAIL(); });
    dispatch_async(dispatch_get_main_queue(), nullptr);
    // Gives a block that was wrongly queued, the delayed one included, time to run and reach its
    // FAIL.
    advance(1);
    EXPECT_TRUE(NSAssertionHandler::current().recordedFailures().empty());
}

}  // namespace
