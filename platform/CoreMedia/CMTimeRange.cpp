/*
 * Derives range ends and membership from CMTime arithmetic, so start, duration and tested time may
 * use different timescales.
 */
#include "CoreMedia/CMTimeRange.h"

CMTime CMTimeRangeGetEnd(CMTimeRange range) {
    return CMTimeAdd(range.start, range.duration);
}

bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time) {
    if (!CMTIME_IS_VALID(range.start) || !CMTIME_IS_VALID(range.duration) || !CMTIME_IS_VALID(time))
        return false;
    // The end is excluded, so a zero duration contains nothing.
    return CMTimeCompare(time, range.start) >= 0 &&
           CMTimeCompare(time, CMTimeRangeGetEnd(range)) < 0;
}
