/*
 * Checks that the Darwin time calls read the installed clock, by advancing a virtual one and
 * comparing the results.
 */
#include "Darwin/HostTime.h"

#include <gtest/gtest.h>

#include <memory>

#include "Core/Clock.h"

namespace {

// The host clocks read the installed clock, so virtual time moves them.
TEST(HostTimeTest, HostClocksFollowTheInstalledClock) {
    auto virt = std::make_shared<platform::VirtualClock>();
    platform::setClock(virt);
    virt->advanceNs(1500 * 1000000ll);

    // 1500 * 1,000,000 ns is 1.5 s here and 1,500,000,000 ticks on the next line; the 1/1 timebase
    // checked below makes one tick one nanosecond.
    EXPECT_DOUBLE_EQ(CACurrentMediaTime(), 1.5);
    EXPECT_EQ(mach_absolute_time(), 1500000000u);
    EXPECT_DOUBLE_EQ(CFAbsoluteTimeGetCurrent(),
                     platform::VirtualClock::kDefaultStartWallSeconds + 1.5 - 978307200.0);

    mach_timebase_info_data_t tb;
    EXPECT_EQ(mach_timebase_info(&tb), KERN_SUCCESS);
    EXPECT_EQ(tb.numer, 1u);
    EXPECT_EQ(tb.denom, 1u);
    EXPECT_NE(mach_timebase_info(nullptr), KERN_SUCCESS);

    platform::setClock(nullptr);
    const double before = CACurrentMediaTime();
    EXPECT_GE(CACurrentMediaTime(), before);
}

}  // namespace
