/*
 * Does rational time arithmetic on integers, so that results stay exact where a common timescale
 * exists. Each operation first sorts out invalid, infinite and indefinite times by their flags,
 * because those carry a timescale of 0 and must not reach a division. Numeric times are then
 * brought to one scale by rescale, or compared by cross-multiplication. Range code and the minimum
 * and maximum rest on the same comparison.
 */
#include "CoreMedia/CMTime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Products of a 64-bit value and a 32-bit scale need more than 64 bits.
__extension__ typedef __int128 Wide;

// Rank of the non-numeric kinds for ordering; numeric times rank 2.
int rankOf(CMTime t) {
    if (!CMTIME_IS_VALID(t)) return 0;
    if (CMTIME_IS_NEGATIVE_INFINITY(t)) return 1;
    if (CMTIME_IS_INDEFINITE(t)) return 3;
    if (CMTIME_IS_POSITIVE_INFINITY(t)) return 4;
    return 2;
}

// A common timescale for two numeric times.
CMTimeScale commonScale(CMTimeScale a, CMTimeScale b) {
    if (a == b) return a;
    // Scales 24 and 30 meet at 120. Two 32-bit scales have a multiple that fits 64 bits, so the
    // check below sees the true value.
    int64_t l = std::lcm(int64_t(a), int64_t(b));
    // Too fine to represent: the finer of the two loses the least.
    if (l > std::numeric_limits<CMTimeScale>::max()) return std::max(a, b);
    return CMTimeScale(l);
}

// value * num / den, rounded to nearest, in 128-bit arithmetic.
int64_t rescale(int64_t value, int64_t num, int64_t den) {
    Wide v = Wide(value) * num;
    Wide half = den / 2;
    // Division truncates towards zero, so half is added with the sign of v and ties move away from
    // zero: 5/2 gives 3 and -5/2 gives -3.
    Wide r = v >= 0 ? (v + half) / den : (v - half) / den;
    // Saturates rather than wrapping when the result leaves 64 bits.
    if (r > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (r < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

// Order decides mixed cases: invalid beats indefinite, which beats infinity, and an infinite `a`
// wins over whatever `b` is. For numeric times, 1/2 + 1/3 becomes 3/6 + 2/6 = 5/6.
CMTime combine(CMTime a, CMTime b, bool subtract) {
    if (!CMTIME_IS_VALID(a) || !CMTIME_IS_VALID(b)) return kCMTimeInvalid;
    if (CMTIME_IS_INDEFINITE(a) || CMTIME_IS_INDEFINITE(b)) return kCMTimeIndefinite;
    if (!CMTIME_IS_NUMERIC(a)) return a;
    if (!CMTIME_IS_NUMERIC(b)) {
        if (!subtract) return b;
        // Subtracting an infinity gives the opposite one.
        CMTime flipped = b;
        flipped.flags =
            kCMTimeFlags_Valid | (CMTIME_IS_POSITIVE_INFINITY(b) ? kCMTimeFlags_NegativeInfinity
                                                                 : kCMTimeFlags_PositiveInfinity);
        return flipped;
    }
    CMTimeScale scale = commonScale(a.timescale, b.timescale);
    int64_t av = rescale(a.value, scale, a.timescale);
    int64_t bv = rescale(b.value, scale, b.timescale);
    CMTime out = CMTimeMake(subtract ? av - bv : av + bv, scale);
    out.epoch = a.epoch;
    return out;
}

}  // namespace

CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale) {
    if (timescale <= 0) return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale) {
    if (std::isnan(seconds) || preferredTimescale <= 0) return kCMTimeInvalid;
    if (std::isinf(seconds)) {
        CMTime t = kCMTimePositiveInfinity;
        if (seconds < 0) t.flags = kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity;
        return t;
    }
    double ticks = std::round(seconds * preferredTimescale);
    // The limit lies just under 2^63 (about 9.22e18), so the cast below stays in range; larger
    // counts become infinite.
    if (ticks >= 9.2e18 || ticks <= -9.2e18) {
        CMTime t = kCMTimePositiveInfinity;
        if (ticks < 0) t.flags = kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity;
        return t;
    }
    return CMTimeMake(CMTimeValue(ticks), preferredTimescale);
}

double CMTimeGetSeconds(CMTime time) {
    if (CMTIME_IS_POSITIVE_INFINITY(time)) return std::numeric_limits<double>::infinity();
    if (CMTIME_IS_NEGATIVE_INFINITY(time)) return -std::numeric_limits<double>::infinity();
    if (!CMTIME_IS_NUMERIC(time)) return std::numeric_limits<double>::quiet_NaN();
    return double(time.value) / double(time.timescale);
}

int32_t CMTimeCompare(CMTime a, CMTime b) {
    int ra = rankOf(a), rb = rankOf(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    // Two times of the same non-numeric kind are equal, so operator== holds for two invalid times,
    // unlike NaN.
    if (ra != 2) return 0;
    // Cross-multiplying avoids division: 1/2 and 2/4 both give 4. The direction holds because
    // timescales are positive; epochs play no part.
    Wide l = Wide(a.value) * b.timescale;
    Wide r = Wide(b.value) * a.timescale;
    return l < r ? -1 : (l > r ? 1 : 0);
}

CMTime CMTimeAdd(CMTime a, CMTime b) {
    return combine(a, b, false);
}

CMTime CMTimeSubtract(CMTime a, CMTime b) {
    return combine(a, b, true);
}

CMTime CMTimeConvertScale(CMTime time, CMTimeScale timescale) {
    if (!CMTIME_IS_NUMERIC(time) || timescale <= 0) return time;
    CMTime out = CMTimeMake(rescale(time.value, timescale, time.timescale), timescale);
    // 1/24 on scale 1000 becomes 42, which is not equal to the source and is flagged; 1/3 on scale
    // 600 is exactly 200 and is not.
    if (CMTimeCompare(out, time) != 0) out.flags |= kCMTimeFlags_HasBeenRounded;
    out.epoch = time.epoch;
    return out;
}

CMTime CMTimeMinimum(CMTime a, CMTime b) {
    // Ties return `a`. An invalid time sorts lowest, so it wins here and loses in CMTimeMaximum.
    return CMTimeCompare(a, b) <= 0 ? a : b;
}

CMTime CMTimeMaximum(CMTime a, CMTime b) {
    return CMTimeCompare(a, b) >= 0 ? a : b;
}
