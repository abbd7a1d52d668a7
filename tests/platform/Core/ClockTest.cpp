/*
 * Checks that a virtual clock moves its monotonic and wall readings by the same amount, and that
 * installing one redirects the global clock until null is set.
 */
#include <gtest/gtest.h>

#include "Core/Clock.h"

namespace {
TEST(VirtualClock, BothBasesMoveTogetherAndNeverBackward) {
    platform::VirtualClock c;
    const double wall0 = c.wallSeconds();
    c.advanceNs(2'500'000'000);
    EXPECT_EQ(c.monotonicNs(), 2'500'000'000);
    // 2,500,000,000 ns is 2.5 s on the wall clock.
    EXPECT_DOUBLE_EQ(c.wallSeconds(), wall0 + 2.5);
    c.advanceToNs(1'000'000'000);  // in the past: ignored
    EXPECT_EQ(c.monotonicNs(), 2'500'000'000);
    c.advanceNs(-5);
    EXPECT_EQ(c.monotonicNs(), 2'500'000'000);
}

TEST(VirtualClock, InstalledClockIsTheOneEveryoneReads) {
    auto v = std::make_shared<platform::VirtualClock>();
    platform::setClock(v);
    EXPECT_EQ(platform::virtualClock(), v.get());
    EXPECT_DOUBLE_EQ(platform::clock().wallSeconds(),
                     platform::VirtualClock::kDefaultStartWallSeconds);
    // Also keeps the virtual clock from leaking into later tests.
    platform::setClock(nullptr);
    EXPECT_EQ(platform::virtualClock(), nullptr);
    EXPECT_FALSE(platform::clock().isVirtual());
}
}  // namespace
