#pragma once
// A span of media time: where it starts and how long it lasts.
#include "CoreMedia/CMTime.h"

struct CMTimeRange {
    CMTime start = kCMTimeInvalid;
    CMTime duration = kCMTimeInvalid;
};

inline constexpr CMTimeRange kCMTimeRangeZero{kCMTimeZero, kCMTimeZero};
inline constexpr CMTimeRange kCMTimeRangeInvalid{kCMTimeInvalid, kCMTimeInvalid};

inline CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) {
    return {start, duration};
}
// start + duration (invalid when either is).
CMTime CMTimeRangeGetEnd(CMTimeRange range);
// True when `time` lies in [start, end).
bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time);
