#pragma once
// Host clocks the design reads directly, all on platform::clock(), so a
// test's virtual clock moves them too.
#include <cstdint>

// Seconds on the monotonic base (animation and media time).
double CACurrentMediaTime();

// Seconds since 2001-01-01 00:00:00 UTC on the wall base.
using CFAbsoluteTime = double;
inline constexpr double kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
CFAbsoluteTime CFAbsoluteTimeGetCurrent();

// Ticks of the monotonic base; the timebase is {1, 1}, so a tick is 1 ns.
uint64_t mach_absolute_time();
struct mach_timebase_info_data_t {
    uint32_t numer = 0;
    uint32_t denom = 0;
};
using mach_timebase_info_t = mach_timebase_info_data_t*;
using kern_return_t = int;
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
kern_return_t mach_timebase_info(mach_timebase_info_t info);
