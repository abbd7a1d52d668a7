#pragma once
// Media time as a rational number of seconds (value / timescale), with the
// flags that mark invalid and indefinite times. Arithmetic keeps exact
// values where it can: sums of times on one timescale stay on it, mixed
// timescales meet on their least common multiple when that fits, else on a
// fine common scale.
#include <cstdint>

using CMTimeValue = int64_t;
using CMTimeScale = int32_t;
using CMTimeEpoch = int64_t;

enum CMTimeFlags : uint32_t {
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
};

struct CMTime {
    CMTimeValue value = 0;
    CMTimeScale timescale = 0;
    uint32_t flags = 0;
    CMTimeEpoch epoch = 0;
};

inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimeInvalid{0, 0, 0, 0};
inline constexpr CMTime kCMTimeIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
inline constexpr CMTime kCMTimePositiveInfinity{
    0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};

// A valid time; a timescale of 0 or below gives an invalid one.
CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale);
// `seconds` rounded to the nearest tick of `preferredTimescale`; NaN gives an
// invalid time and infinities the matching infinite times.
CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale);
// Seconds; NaN for invalid and indefinite times, ±infinity for infinite ones.
double CMTimeGetSeconds(CMTime time);
// -1, 0 or 1. Invalid sorts below everything, then negative infinity, the
// numeric times, indefinite and positive infinity.
int32_t CMTimeCompare(CMTime a, CMTime b);
// Invalid when either is invalid; indefinite when either is indefinite.
CMTime CMTimeAdd(CMTime a, CMTime b);
CMTime CMTimeSubtract(CMTime a, CMTime b);
// `time` on `timescale`, rounded to the nearest tick.
CMTime CMTimeConvertScale(CMTime time, CMTimeScale timescale);
CMTime CMTimeMinimum(CMTime a, CMTime b);
CMTime CMTimeMaximum(CMTime a, CMTime b);

constexpr bool CMTIME_IS_VALID(CMTime t) {
    return (t.flags & kCMTimeFlags_Valid) != 0;
}
constexpr bool CMTIME_IS_INVALID(CMTime t) {
    return !CMTIME_IS_VALID(t);
}
constexpr bool CMTIME_IS_INDEFINITE(CMTime t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_Indefinite) != 0;
}
constexpr bool CMTIME_IS_POSITIVE_INFINITY(CMTime t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
constexpr bool CMTIME_IS_NEGATIVE_INFINITY(CMTime t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
constexpr bool CMTIME_IS_NUMERIC(CMTime t) {
    return CMTIME_IS_VALID(t) &&
           (t.flags & (kCMTimeFlags_Indefinite | kCMTimeFlags_PositiveInfinity |
                       kCMTimeFlags_NegativeInfinity)) == 0;
}

inline bool operator==(CMTime a, CMTime b) {
    return CMTimeCompare(a, b) == 0;
}
