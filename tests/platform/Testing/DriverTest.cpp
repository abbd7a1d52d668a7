// The test driver with real background work in flight.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Core/Clock.h"
#include "Dispatch/Activity.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "Testing/Harness.h"

namespace {

using namespace platform::testing;

int64_t nowNs() {
    return platform::clock().monotonicNs();
}

// Real CPU work on the pool, long enough that a driver that did not wait
// for it would see it unfinished.
uint64_t busyWork() {
    uint64_t x = 1;
    for (int i = 0; i < 2000000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

class DriverTest : public ::testing::Test {
  protected:
    Harness harness;
    std::vector<std::string> log;  // main thread only
};

// runUntilIdle waits for background work and what it posts back, through
// several hops, without moving virtual time.
TEST_F(DriverTest, RunUntilIdleWaitsForBackgroundWorkToPostBack) {
    auto worker = dispatch_queue_create("com.test.worker", DISPATCH_QUEUE_SERIAL);
    auto main = dispatch_get_main_queue();
    dispatch_async(worker, [&, worker, main] {
        const auto r = busyWork();
        dispatch_async(main, [&, r, worker, main] {
            log.push_back("main-1:" + std::to_string(r != 0));
            dispatch_async(dispatch_get_global_queue(0, 0), [&, main] {
                busyWork();
                dispatch_async(main, [&] { log.push_back("main-2"); });
            });
        });
    });
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"main-1:1", "main-2"}));
    EXPECT_EQ(nowNs(), 0);
}

// advance interleaves timers with background work: a timer starts work,
// the work schedules the next timer, and everything lands at its instant.
TEST_F(DriverTest, AdvanceRunsTimersAndBackgroundWorkInVirtualOrder) {
    auto worker = dispatch_queue_create("com.test.chain", DISPATCH_QUEUE_SERIAL);
    auto main = dispatch_get_main_queue();
    auto stamp = [&](const char* what) {
        log.push_back(std::string(what) + "@" + std::to_string(nowNs() / NSEC_PER_MSEC));
    };

    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), main, [&, worker, main] {
        stamp("tick");
        dispatch_async(worker, [&, main] {
            busyWork();
            // From the background: a further delay on the one clock.
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC), main,
                           [&] { stamp("tock"); });
        });
    });
    auto timer = NSTimer::scheduledTimerWithTimeInterval(2.0, true, [&] { stamp("timer"); });
    advance(3.25);
    EXPECT_EQ(log, (std::vector<std::string>{"tick@1000", "tock@1500", "timer@2000"}));
    EXPECT_EQ(nowNs(), 3250 * NSEC_PER_MSEC) << "advance ends at exactly now + seconds";
    timer->invalidate();
}

TEST_F(DriverTest, AdvanceUntilStopsWhenThePredicateHolds) {
    bool done = false;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 3 * NSEC_PER_SEC),
                   dispatch_get_global_queue(0, 0),
                   [&] { dispatch_async(dispatch_get_main_queue(), [&] { done = true; }); });
    EXPECT_TRUE(advanceUntil([&] { return done; }, 10));
    EXPECT_EQ(nowNs(), 3 * NSEC_PER_SEC);

    EXPECT_FALSE(advanceUntil([] { return false; }, 2));
    EXPECT_EQ(nowNs(), 5 * NSEC_PER_SEC);
}

// waitFor runs the loop for posts from real threads but never moves
// virtual time, so a timer cannot fire by accident while it waits.
TEST_F(DriverTest, WaitForTakesPostsFromRealThreadsWithoutMovingTime) {
    bool timerFired = false, replied = false;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_MSEC), dispatch_get_main_queue(),
                   [&] { timerFired = true; });
    std::promise<void> go;
    std::thread io([&, started = go.get_future().share()] {
        started.wait();
        busyWork();
        dispatch_async(dispatch_get_main_queue(), [&] { replied = true; });
    });
    go.set_value();
    EXPECT_TRUE(waitFor([&] { return replied; }));
    io.join();
    EXPECT_FALSE(timerFired);
    EXPECT_EQ(nowNs(), 0);

    EXPECT_FALSE(waitFor([] { return false; }, 0.05));
    EXPECT_FALSE(timerFired);
}

// With the cap lowered, runUntilIdle gives up and names what is pending.
TEST_F(DriverTest, IdleCapFailsTheTestNamingThePendingWork) {
    setIdleCap(0.2);
    struct Case {
        const char* name;
        const char* expectedInMessage;
    };
    const Case cases[] = {{"held activity", "upload avatar.jpg"},
                          {"stuck queue item", "com.test.stuck"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> release;
        auto released = release.get_future().share();
        platform::detail::ActivityToken token;
        if (std::string(c.name) == "held activity") {
            token = platform::detail::beginActivity("upload avatar.jpg");
        } else {
            auto stuck = dispatch_queue_create("com.test.stuck", DISPATCH_QUEUE_SERIAL);
            dispatch_async(stuck, [released] { released.wait(); });
        }
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            runUntilIdle();
        }
        ASSERT_EQ(results.size(), 1);
        const std::string message = results.GetTestPartResult(0).message();
        EXPECT_NE(message.find(c.expectedInMessage), std::string::npos) << message;

        token.end();
        release.set_value();
        setIdleCap(10);
        runUntilIdle();  // now quiet: no further failure
        setIdleCap(0.2);
    }
}

TEST_F(DriverTest, AdvanceWithoutTheVirtualClockFails) {
    platform::setClock(nullptr);
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        advance(1);
    }
    EXPECT_EQ(results.size(), 1);
}

}  // namespace
