#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Core/Clock.h"
#include "Core/NSAssertionHandler.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Testing/Harness.h"

namespace {

using platform::detail::MainLoop;

class MainLoopTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    std::vector<std::string> log;
    void TearDown() override { MainLoop::instance().removeCommitHook("test"); }
};

// A block posted to main from main is queued, never run inline; one turn runs
// what was posted before it began, then the due timers, then the commit
// hooks; what a turn posts runs in the next turn.
TEST_F(MainLoopTest, TurnRunsPostsThenDueTimersThenCommit) {
    auto main = dispatch_get_main_queue();
    MainLoop::instance().setCommitHook("test", [this] { log.push_back("commit"); });

    dispatch_after(DISPATCH_TIME_NOW, main, [this] { log.push_back("timer"); });
    dispatch_async(main, [this, main] {
        log.push_back("A");
        dispatch_async(main, [this] { log.push_back("C"); });
    });
    dispatch_async(main, [this] { log.push_back("B"); });
    EXPECT_TRUE(log.empty()) << "posted blocks must not run inline";

    EXPECT_TRUE(MainLoop::instance().runTurn());
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "timer", "commit"}));

    log.clear();
    EXPECT_TRUE(MainLoop::instance().runTurn());
    EXPECT_EQ(log, (std::vector<std::string>{"C", "commit"}));

    log.clear();
    EXPECT_FALSE(MainLoop::instance().runTurn());
    EXPECT_EQ(log, (std::vector<std::string>{"commit"}));
}

// A post that turns the loop itself (a wait for a view) runs, from its own
// turns, what was queued behind it; each post runs once, in order.
TEST_F(MainLoopTest, ALoopTurnedInsideAPostRunsThePostsQueuedBehindIt) {
    auto main = dispatch_get_main_queue();
    auto& loop = MainLoop::instance();
    dispatch_async(main, [this, &loop] {
        log.push_back("wait starts");
        for (int i = 0; i < 10 && log.back() != "C"; ++i) loop.runTurn();
        log.push_back("wait ends");
    });
    dispatch_async(main, [this] { log.push_back("B"); });
    dispatch_async(main, [this] { log.push_back("C"); });
    loop.runTurn();
    EXPECT_EQ(log, (std::vector<std::string>{"wait starts", "B", "C", "wait ends"}));
    EXPECT_FALSE(loop.runTurn());
}

// Equal due times fire in the order they were scheduled; earlier due times
// first whatever the order of scheduling.
TEST_F(MainLoopTest, TimersFireInDueOrderAndFifoForEqualDueTimes) {
    auto main = dispatch_get_main_queue();
    const struct {
        int64_t dueMs;
        const char* name;
    } cases[] = {{300, "late"},
                 {100, "first-at-100"},
                 {100, "second-at-100"},
                 {50, "early"},
                 {100, "third-at-100"}};
    for (const auto& c : cases)
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, c.dueMs * NSEC_PER_MSEC), main,
                       [this, name = std::string(c.name)] { log.push_back(name); });
    platform::testing::advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "first-at-100", "second-at-100",
                                             "third-at-100", "late"}));
}

TEST_F(MainLoopTest, RunEndsOnTerminationRequestWithItsCode) {
    int turnsAfter = 0;
    dispatch_async(dispatch_get_main_queue(), [] { platform::requestTermination(3); });
    dispatch_async(dispatch_get_main_queue(), [&] { ++turnsAfter; });
    NSRunLoop::mainRunLoop()->run();
    EXPECT_EQ(platform::terminationCode(), 3);
    EXPECT_EQ(turnsAfter, 1);  // the rest of that turn still ran
}

TEST_F(MainLoopTest, RunUntilDateWithVirtualTimeRunsReadyWorkWithoutMovingTime) {
    bool posted = false, timer = false;
    dispatch_async(dispatch_get_main_queue(), [&] { posted = true; });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), dispatch_get_main_queue(),
                   [&] { timer = true; });
    NSRunLoop::mainRunLoop()->runUntilDate(platform::clock().wallSeconds() + 5);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(timer);
    EXPECT_EQ(platform::clock().monotonicNs(), 0);
}

TEST_F(MainLoopTest, CurrentRunLoopOffMainIsReported) {
    std::thread([] { EXPECT_EQ(NSRunLoop::currentRunLoop(), NSRunLoop::mainRunLoop()); }).join();
    auto failures = NSAssertionHandler::current().recordedFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].description.find("main thread"), std::string::npos);
    NSAssertionHandler::current().clearRecorded();

    EXPECT_EQ(NSRunLoop::currentRunLoop(), NSRunLoop::mainRunLoop());
    EXPECT_TRUE(NSAssertionHandler::current().recordedFailures().empty());
}

}  // namespace

namespace {
// With the real clock run() sleeps until the next timer or post: a timer and
// a post from another thread both wake it, and termination ends it.
TEST(MainLoopRealClockTest, RunSleepsUntilTimersAndPostsThenTerminates) {
    platform::testing::Harness harness;
    platform::setClock(nullptr);
    std::vector<std::string> log;
    std::thread poster;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_MSEC), dispatch_get_main_queue(), [&] {
        log.push_back("timer");
        poster = std::thread([] {
            dispatch_async(dispatch_get_main_queue(), [] { platform::requestTermination(0); });
        });
    });
    NSRunLoop::mainRunLoop()->run();
    poster.join();
    EXPECT_EQ(log, (std::vector<std::string>{"timer"}));
    EXPECT_EQ(platform::terminationCode(), 0);
}
}  // namespace
