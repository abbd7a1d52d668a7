/*
 * Checks when a timer fires, what keeps it alive and what stops it, on a clock the tests move by
 * hand with advance. A scheduled timer stays alive without an outside reference until it has fired
 * once or, if repeating, until it is invalidated. Repeating timers are therefore stopped before
 * the locals their closures capture go out of scope.
 */
#include "Vessa/Object/VSATimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Testing/Harness.h"

namespace {

using platform::testing::advance;
using platform::testing::runUntilIdle;

class VSATimerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(VSATimerTest, RepeatingTimerFiresEachIntervalWithItselfUntilInvalidated) {
    std::vector<VSATimer*> seen;
    auto timer = VSATimer::scheduledTimer(1.0, true, [&](VSATimer& t) { seen.push_back(&t); });
    EXPECT_TRUE(timer->isValid());
    advance(0.999);
    EXPECT_TRUE(seen.empty());
    advance(0.001);
    EXPECT_EQ(seen.size(), 1u);
    // Now at 3.0 s: the firings at 2.0 and 3.0 join the one at 1.0.
    advance(2.0);
    EXPECT_EQ(seen.size(), 3u);
    for (auto* t : seen) EXPECT_EQ(t, timer.get());

    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    advance(5.0);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(VSATimerTest, ScheduledTimerLivesWithoutAnOwnerUntilItEnds) {
    struct Case {
        const char* name;
        bool repeats;
        int firesIn3s;
    };
    const std::vector<Case> cases = {{"one-shot", false, 1}, {"repeating", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fires = 0;
        Weak<VSATimer> weak;
        {
            auto timer = VSATimer::scheduledTimer(1.0, c.repeats, [&](VSATimer&) { ++fires; });
            weak = timer;
        }
        EXPECT_FALSE(weak.expired());
        advance(3.0);
        EXPECT_EQ(fires, c.firesIn3s);
        // A one-shot has ended by now, so the lock succeeds for the repeating timer alone, which
        // has to be stopped by hand.
        if (auto t = weak.lock()) {
            EXPECT_TRUE(c.repeats);
            t->invalidate();
        }
        runUntilIdle();
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(VSATimerTest, SchedulingAgainReplacesTheEarlierTimer) {
    int first = 0, second = 0;
    auto timer = VSATimer::scheduledTimer(1.0, true, [&](VSATimer&) { ++first; });
    advance(1.0);
    timer->scheduledTimerWithTimeInterval(0.5, true, [&](VSATimer&) { ++second; });
    // 2.0 s at 0.5 s each gives 4 firings of the new closure, while first stays at 1 because the
    // old schedule is dropped.
    advance(2.0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 4);
    timer->invalidate();
}

TEST_F(VSATimerTest, AnUnscheduledTimerIsNotValidAndInvalidateIsHarmless) {
    auto timer = alloc<VSATimer>();
    EXPECT_FALSE(timer->isValid());
    timer->invalidate();
    auto empty = VSATimer::scheduledTimer(1.0, false, nullptr);
    advance(1.0);  // fires with no closure: nothing happens
    EXPECT_FALSE(empty->isValid());
}

}  // namespace
