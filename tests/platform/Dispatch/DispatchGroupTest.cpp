/*
 * Checks dispatch groups, semaphores and once-predicates. Queued work is driven by runUntilIdle,
 * after which the main thread reads the results; the once test uses plain threads and joins them
 * instead. A misuse is recorded by the assertion handler and does not stop the test, so it can be
 * counted and cleared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Dispatch/Dispatch.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::runUntilIdle;

class DispatchGroupTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

// Notify runs once, on its queue, after every enter has left and every
// group_async block has finished, whichever finishes last.
TEST_F(DispatchGroupTest, NotifyRunsAfterEnterLeaveAndGroupAsyncWork) {
    auto group = dispatch_group_create();
    auto serial = dispatch_queue_create("com.test.group", DISPATCH_QUEUE_SERIAL);
    std::atomic<int> finished{0};
    int notified = 0, finishedAtNotify = -1;
    bool notifiedOnMain = false;

    // Holds the group open through the first drain, so the four finished blocks alone cannot set
    // off the notify.
    dispatch_group_enter(group);  // e.g. a request in flight
    for (int i = 0; i < 3; ++i) dispatch_group_async(group, serial, [&] { ++finished; });
    dispatch_group_async(group, dispatch_get_global_queue(0, 0), [&] { ++finished; });
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] {
        ++notified;
        finishedAtNotify = finished;
        notifiedOnMain = platform::isMainThread();
    });
    runUntilIdle();
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(notified, 0) << "the entered request has not left";

    dispatch_async(serial, [&] {
        // Counted before the leave, so the notify must see it: three serial blocks, one global
        // block and this one make 5.
        ++finished;
        dispatch_group_leave(group);
    });
    runUntilIdle();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(finishedAtNotify, 5);
    EXPECT_TRUE(notifiedOnMain);

    // An empty group notifies on the next turn, never inline.
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] { ++notified; });
    EXPECT_EQ(notified, 1);
    runUntilIdle();
    EXPECT_EQ(notified, 2);
}

TEST_F(DispatchGroupTest, UnbalancedLeaveIsReportedAndIgnored) {
    auto group = dispatch_group_create();
    dispatch_group_leave(group);
    ASSERT_EQ(NSAssertionHandler::current().recordedFailures().size(), 1u);
    NSAssertionHandler::current().clearRecorded();
    // Had the stray leave taken the count to -1, this enter would only bring it back to 0 and the
    // wait below would succeed.
    dispatch_group_enter(group);
    EXPECT_NE(dispatch_group_wait(group, DISPATCH_TIME_NOW), 0) << "the count stayed sane";
    dispatch_group_leave(group);
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_NOW), 0);
}

// Group and semaphore waits are real-time hand-offs between threads; a
// background thread waits here while the main thread releases it.
TEST_F(DispatchGroupTest, WaitsHandOffBetweenThreads) {
    auto group = dispatch_group_create();
    auto sema = dispatch_semaphore_create(0);
    auto serial = dispatch_queue_create("com.test.waiter", DISPATCH_QUEUE_SERIAL);
    std::atomic<long> groupResult{-1}, semaResult{-1};

    EXPECT_NE(dispatch_semaphore_wait(sema, DISPATCH_TIME_NOW), 0) << "nothing signalled yet";
    dispatch_group_enter(group);
    dispatch_async(serial, [&] {
        semaResult = dispatch_semaphore_wait(sema, DISPATCH_TIME_FOREVER);
        groupResult =
            dispatch_group_wait(group, dispatch_time(DISPATCH_TIME_NOW, 30 * NSEC_PER_SEC));
    });
    // The signal and the leave may come before or after the worker starts to wait. Both orders
    // must give 0, as a semaphore keeps its count and an emptied group lets a wait through.
    dispatch_semaphore_signal(sema);
    dispatch_group_leave(group);
    runUntilIdle();
    EXPECT_EQ(semaResult, 0);
    EXPECT_EQ(groupResult, 0);

    // A counting semaphore hands out exactly its count.
    auto pool = dispatch_semaphore_create(2);
    EXPECT_EQ(dispatch_semaphore_wait(pool, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_wait(pool, DISPATCH_TIME_NOW), 0);
    EXPECT_NE(dispatch_semaphore_wait(pool, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
}

TEST_F(DispatchGroupTest, OnceRunsExactlyOnceAndLateCallersSeeItsEffects) {
    static dispatch_once_t predicate = 0;
    static std::atomic<int> runs{0};
    static int value = 0;
    // The statics outlive the test, so a repeated run in the same process needs the predicate and
    // the counter reset before any thread starts.
    predicate = 0;
    runs = 0;
    std::vector<std::thread> threads;
    std::atomic<int> wrongValues{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            dispatch_once(&predicate, [] {
                ++runs;
                value = 42;
            });
            // A plain int will do because dispatch_once returns to late callers only after the
            // block has finished; if it returned earlier, they could read 0 here.
            if (value != 42) ++wrongValues;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(wrongValues, 0);
}

}  // namespace
