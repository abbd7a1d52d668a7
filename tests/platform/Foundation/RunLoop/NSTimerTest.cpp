#include "Foundation/RunLoop/NSTimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/Clock.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;

class NSTimerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    std::vector<double> fires;  // virtual seconds of each fire
    double now() const { return double(platform::clock().monotonicNs()) / 1e9; }
    std::function<void()> record() {
        return [this] { fires.push_back(now()); };
    }
};

// Stepping through time fires every interval; a jump of the clock fires once
// and resumes on the original grid (previous due + interval), skipping the
// fires missed in between.
TEST_F(NSTimerTest, RepeatingTimerSkipsMissedFiresWhenTimeJumps) {
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, record());
    advance(3);
    EXPECT_EQ(fires, (std::vector<double>{1, 2, 3}));

    platform::virtualClock()->advanceNs(int64_t(10.5e9));  // now 13.5
    runUntilIdle();
    EXPECT_EQ(fires, (std::vector<double>{1, 2, 3, 13.5}));
    EXPECT_DOUBLE_EQ(timer->fireDate() - platform::clock().wallSeconds(), 0.5);  // due at 14

    advance(1);
    EXPECT_EQ(fires, (std::vector<double>{1, 2, 3, 13.5, 14}));
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    advance(5);
    EXPECT_EQ(fires.size(), 5u);
}

TEST_F(NSTimerTest, OneShotTimerFiresOnceAtItsDueTimeThenIsInvalid) {
    auto timer = NSTimer::scheduledTimerWithTimeInterval(2.5, false, record());
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 2.5);
    advance(2.4);
    EXPECT_TRUE(fires.empty());
    advance(10);
    EXPECT_EQ(fires, (std::vector<double>{2.5}));
    EXPECT_FALSE(timer->isValid());
}

// The block may invalidate its own timer; the run loop then drops it and the
// block's captures are released.
TEST_F(NSTimerTest, InvalidateFromItsOwnBlockStopsAndReleasesTheBlock) {
    auto token = std::make_shared<int>(0);
    int count = 0;
    Weak<NSTimer> weak;
    {
        auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&, token](NSTimer& t) {
            if (++count == 2) t.invalidate();
        });
        weak = timer;
    }
    EXPECT_FALSE(weak.expired()) << "the run loop holds a scheduled timer";
    advance(5);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(NSTimerTest, UnscheduledTimerWaitsForAddTimerAndFireRunsItNow) {
    auto timer = NSTimer::timerWithTimeInterval(1.0, false, record());
    advance(2);
    EXPECT_TRUE(fires.empty()) << "not scheduled yet";
    NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    advance(0);  // its fire date (1 s after creation) has passed: it fires now
    EXPECT_EQ(fires, (std::vector<double>{2}));

    auto repeating = NSTimer::scheduledTimerWithTimeInterval(10.0, true, record());
    repeating->fire();
    EXPECT_EQ(fires.size(), 2u);
    EXPECT_TRUE(repeating->isValid()) << "fire() keeps a repeating timer's schedule";
    advance(10);
    EXPECT_EQ(fires.back(), 12);

    auto oneShot = NSTimer::scheduledTimerWithTimeInterval(10.0, false, record());
    oneShot->fire();
    EXPECT_FALSE(oneShot->isValid());
    advance(20);
    // The invalidated one-shot stays silent at 22; the repeating one fires.
    EXPECT_EQ(fires, (std::vector<double>{2, 2, 12, 12, 22, 32}));
    repeating->invalidate();
}

}  // namespace
