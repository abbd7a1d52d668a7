/*
 * Tests the helpers that send closures to the main queue, to the global queues or to a small
 * rotating pool of serial queues, at once or after a delay. The test body runs on the main thread,
 * so work queued there waits until runUntilIdle or advance lets it proceed. Delays are measured on
 * a virtual clock, which lets a test stop just short of a due time. Closures capture locals by
 * reference, so the queues must be drained before a test returns.
 */
#include "Vessa/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Dispatch/DispatchQueue.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;

// A subclass can be declared, but its constructor cannot reach Dispatch's.
struct DispatchSubclass : Dispatch {};

class DispatchTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(DispatchTest, UiRunsInlineOnMainAndQueuesInOrderFromAPoolQueue) {
    std::vector<std::string> order;
    // Called on the main thread, ui runs the closure before it returns, so "inline" precedes
    // "after call".
    Dispatch::ui([&] { order.push_back("inline"); });
    order.push_back("after call");
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "after call"}));

    // From a pool queue: ui returns before its closure runs, and the closure
    // takes its place on the main queue behind work queued before it.
    order.clear();
    std::atomic<bool> returned{false};
    std::atomic<bool> ranOnMain{false};
    // Queued from the main thread, which does not give way until runUntilIdle below. This entry is
    // therefore sure to be in the main queue before the pool block adds its own.
    Dispatch::async([&] { order.push_back("earlier main work"); });
    dispatch_async(Dispatch::queue(), [&] {
        Dispatch::ui([&] {
            ranOnMain = platform::isMainThread();
            order.push_back("ui");
        });
        returned = true;
    });
    runUntilIdle();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(order, (std::vector<std::string>{"earlier main work", "ui"}));
}

TEST_F(DispatchTest, AsyncNeverRunsBeforeReturningEvenOnMain) {
    bool ran = false;
    // On the main thread ui would have run this immediately; async leaves it queued until the main
    // queue is drained.
    Dispatch::async([&] { ran = true; });
    EXPECT_FALSE(ran);
    runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST_F(DispatchTest, PoolHandsOutFiveSerialFileReadQueuesInRotation) {
    std::vector<dispatch_queue_t> got;
    // Six calls for a pool of five: the first five must all differ and the sixth must wrap round
    // to the first. Comparing got[5] with got[0] makes the test independent of where the rotation
    // happens to start.
    for (int i = 0; i < 6; ++i) got.push_back(Dispatch::queue());
    std::set<DispatchQueue*> distinct;
    for (int i = 0; i < 5; ++i) distinct.insert(got[i].get());
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(got[5], got[0]);
    for (auto& q : got) {
        EXPECT_STREQ(dispatch_queue_get_label(q), "file.read");
        EXPECT_EQ(q->kind(), DispatchQueue::Kind::Serial);
        EXPECT_EQ(q->qos(), dispatch_qos_class_t::QOS_CLASS_BACKGROUND);
    }
}

TEST_F(DispatchTest, PoolQueueRunsItsWorkOneAtATimeInOrder) {
    // Fetched once and reused. Calling queue() inside the loop would spread the blocks over all
    // five queues, and their order would be lost.
    auto q = Dispatch::queue();
    std::vector<int> seen;
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i) {
        // i is captured by value because the loop moves on before the block runs.
        dispatch_async(q, [&, i] {
            // The increment yields the previous value, so anything but zero means another block is
            // between its increment and its decrement.
            if (inFlight++ != 0) overlapped = true;
            // Yielding stretches each block, giving an overlap more opportunity to show itself.
            for (int spin = 0; spin < 20; ++spin) std::this_thread::yield();
            // Appended without a lock, relying on the one-at-a-time execution that the test
            // checks.
            seen.push_back(i);
            inFlight--;
        });
    }
    runUntilIdle();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(DispatchTest, RotationHoldsUnderConcurrentCallers) {
    // 4 threads times 250 calls make 1000, which is 200 full rounds of five. The total has to stay
    // a multiple of five, or the equal shares checked at the end could not come out.
    constexpr int kThreads = 4, kCalls = 250;
    std::mutex mutex;
    std::vector<DispatchQueue*> all;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                // Taken before the lock, so the threads really compete inside queue(); the lock
                // guards nothing but the shared vector.
                auto q = Dispatch::queue();
                std::lock_guard lock(mutex);
                all.push_back(q.get());
            }
        });
    for (auto& t : threads) t.join();
    std::map<DispatchQueue*, int> counts;
    for (auto* q : all) counts[q]++;
    ASSERT_EQ(counts.size(), 5u);
    for (auto& [q, n] : counts) EXPECT_EQ(n, kThreads * kCalls / 5);
}

TEST_F(DispatchTest, SharedIsOneInstanceAndNoSubclassCanBeMade) {
    EXPECT_EQ(Dispatch::shared(), Dispatch::shared());
    EXPECT_TRUE(Dispatch::shared()->isMemberOfClass(Dispatch::classInfo()));
    static_assert(platform::detail::allocatable<Dispatch>);
    // Settled at compile time: a change that let the subclass be allocated would stop this test
    // from building.
    static_assert(!platform::detail::allocatable<DispatchSubclass>);
}

TEST_F(DispatchTest, AfterFiresOnMainAtItsInstantNotBefore) {
    struct Case {
        const char* name;
        double delay;
        // Delays are truncated to whole nanoseconds, so 1.9e-9 s falls due after 1 ns. Negative
        // delays are due at once, like zero.
        int64_t dueNs;  // after the call
    };
    const std::vector<Case> cases = {
        {"whole seconds", 2.0, 2'000'000'000}, {"fraction", 0.25, 250'000'000},
        {"truncated to whole ns", 1.9e-9, 1},  {"zero", 0.0, 0},
        {"negative counts as now", -3.0, 0},
    };
    auto* clock = platform::virtualClock();
    ASSERT_NE(clock, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool fired = false;
        bool onMain = false;
        Dispatch::after(c.delay, [&] {
            fired = true;
            onMain = platform::isMainThread();
        });
        // Stops one nanosecond before the due time to prove the closure has not fired, then adds
        // the last one. Cases due at once have no earlier instant to check, so they go straight to
        // the drain below.
        if (c.dueNs > 0) {
            clock->advanceNs(c.dueNs - 1);
            runUntilIdle();
            EXPECT_FALSE(fired);
            clock->advanceNs(1);
        }
        runUntilIdle();
        EXPECT_TRUE(fired);
        EXPECT_TRUE(onMain);
    }
}

TEST_F(DispatchTest, AfterPriorityFiresOnTheGlobalQueueOnTime) {
    std::atomic<bool> fired{false};
    std::string label;
    Dispatch::afterPriority(1.5, DISPATCH_QUEUE_PRIORITY_BACKGROUND, [&] {
        label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
        fired = true;
    });
    // Leaves 0.1 s of the 1.5 s delay. There is no runUntilIdle in this test, so it relies on
    // advance to let work that has fallen due finish.
    advance(1.4);
    EXPECT_FALSE(fired);
    advance(0.1);
    EXPECT_TRUE(fired);
    EXPECT_EQ(label, dispatch_queue_get_label(
                         dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0)));
}

TEST_F(DispatchTest, AsyncExecuteRunsOnTheGlobalQueueOfThePriority) {
    const long priorities[] = {DISPATCH_QUEUE_PRIORITY_HIGH, DISPATCH_QUEUE_PRIORITY_DEFAULT,
                               DISPATCH_QUEUE_PRIORITY_LOW, DISPATCH_QUEUE_PRIORITY_BACKGROUND};
    for (long p : priorities) {
        SCOPED_TRACE(p);
        std::string label;
        // Starts as true, so the closure must run off the main thread to clear it.
        bool onMain = true;
        Dispatch::asyncExecute(p, [&] {
            label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            onMain = platform::isMainThread();
        });
        runUntilIdle();
        EXPECT_FALSE(onMain);
        // Compares with the label of the queue the system hands out for this priority, so the test
        // does not depend on the label's text.
        EXPECT_EQ(label, dispatch_queue_get_label(dispatch_get_global_queue(p, 0)));
    }
}

TEST_F(DispatchTest, DelayConversionTruncatesAndStaysInRange) {
    struct Case {
        double seconds;
        int64_t ns;
    };
    // Truncation goes toward zero, so -1.9 ns becomes -1 and not -2. NaN becomes 0, and values
    // beyond the int64_t range stop at its limits instead of overflowing.
    const std::vector<Case> cases = {
        {1.0, 1'000'000'000},
        {0.0000000019, 1},
        {-0.0000000019, -1},
        {1.5, 1'500'000'000},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Dispatch::delayNs(c.seconds), c.ns);
    }
}

TEST_F(DispatchTest, AnEndlessDelayNeverFires) {
    bool fired = false;
    // delayNs turns 1e300 into the largest int64_t, about 9.2e18 ns. The clock then moves 1e6 s,
    // or 1e15 ns, far short of that. A delay that wrapped to a negative number would count as now
    // and fire.
    Dispatch::after(1e300, [&] { fired = true; });
    advance(1e6);
    EXPECT_FALSE(fired);
}

}  // namespace
