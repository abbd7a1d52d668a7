/*
 * Converts the shared clock's readings to the unit and epoch of each Apple time call, keeping no
 * state here.
 */
#include "Darwin/HostTime.h"

#include "Core/Clock.h"

double CACurrentMediaTime() {
    return double(platform::clock().monotonicNs()) / 1e9;
}

CFAbsoluteTime CFAbsoluteTimeGetCurrent() {
    return platform::clock().wallSeconds() - kCFAbsoluteTimeIntervalSince1970;
}

uint64_t mach_absolute_time() {
    const int64_t ns = platform::clock().monotonicNs();
    // A negative reading would wrap to a huge unsigned value.
    return ns > 0 ? uint64_t(ns) : 0;
}

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
    if (!info) return KERN_INVALID_ARGUMENT;
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}
