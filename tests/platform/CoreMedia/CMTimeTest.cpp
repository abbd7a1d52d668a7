// Media time arithmetic: exact on shared timescales, ordered with the
// special times where callers compare against them, NaN where there is no
// number.
#include <gtest/gtest.h>

#include <cmath>

#include "CoreMedia/CMTime.h"
#include "CoreMedia/CMTimeRange.h"

namespace coremedia_test {
namespace {

TEST(CMTime, SecondsOfTheSpecialAndNumericTimes) {
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(6, 60)), 0.1);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(kCMTimeZero), 0);
    // Invalid and indefinite times both read as NaN, so the seconds alone cannot tell them apart;
    // callers need the flag macros checked below.
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
    EXPECT_TRUE(std::isinf(CMTimeGetSeconds(kCMTimePositiveInfinity)));
    // A zero timescale and a NaN second count both yield an invalid time, not a division by zero
    // or a garbage value.
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMake(1, 0)));
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMakeWithSeconds(NAN, 600)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(kCMTimeIndefinite));
    EXPECT_FALSE(CMTIME_IS_INDEFINITE(kCMTimeInvalid));
}

TEST(CMTime, MakeWithSecondsRoundsToTheNearestTick) {
    // Rounding, not truncation: 0.0166 s at 60 is 0.996 ticks and gives 1, 3.3333 at 3 is 9.9999
    // and gives 10. The half in 1.5 goes up to 2.
    const struct {
        double seconds;
        int32_t scale;
        int64_t value;
    } cases[] = {
        {1.5, 1, 2},    {2.4, 1, 2},     {0.1, 600, 60},  {-0.25, 4, -1},
        {6.0, 60, 360}, {1e-9, 1000, 0}, {3.3333, 3, 10}, {0.0166, 60, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        CMTime t = CMTimeMakeWithSeconds(c.seconds, c.scale);
        EXPECT_EQ(t.value, c.value);
        // The requested scale is kept unreduced, so 6 s at 60 stays 360/60.
        EXPECT_EQ(t.timescale, c.scale);
    }
}

TEST(CMTime, CompareOrdersAcrossTimescalesAndKinds) {
    // The flags alone carry the kind; value and timescale stay 0.
    const CMTime negInf{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
    // The table fixes one total order: invalid, negative infinity, numbers, indefinite, positive
    // infinity. For 1/3 against 333/1000 the cross products are 1000 and 999, hence 1.
    const struct {
        CMTime a, b;
        int32_t expected;
    } cases[] = {
        {CMTimeMake(1, 3), CMTimeMake(2, 6), 0},
        {CMTimeMake(1, 3), CMTimeMake(333, 1000), 1},
        {CMTimeMake(-1, 2), kCMTimeZero, -1},
        // Values whose cross products overflow 64 bits.
        {CMTimeMake(INT64_MAX / 2, 1000000000), CMTimeMake(INT64_MAX / 2 + 1, 1000000000), -1},
        {kCMTimeInvalid, negInf, -1},
        {negInf, CMTimeMake(-1000000, 1), -1},
        {CMTimeMake(1000000, 1), kCMTimeIndefinite, -1},
        {kCMTimeIndefinite, kCMTimePositiveInfinity, -1},
        {kCMTimeInvalid, kCMTimeInvalid, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMTimeCompare(c.a, c.b), c.expected);
        // Swapping the operands must flip the sign, and equal times stay 0.
        EXPECT_EQ(CMTimeCompare(c.b, c.a), -c.expected);
    }
}

TEST(CMTime, AddAndSubtractStayExact) {
    CMTime sum = CMTimeAdd(CMTimeMake(1, 3), CMTimeMake(1, 6));
    // 2/6 + 1/6 is left as 3/6, on the common scale and not reduced to 1/2.
    EXPECT_EQ(sum.value, 3);
    EXPECT_EQ(sum.timescale, 6);
    CMTime diff = CMTimeSubtract(CMTimeMake(1, 30), CMTimeMake(1, 1000));
    // 100/3000 - 3/3000 = 97/3000; comparing times instead of fields accepts any equivalent scale.
    EXPECT_EQ(CMTimeCompare(diff, CMTimeMake(97, 3000)), 0);
    // Sixty steps of 1/60 s make exactly one second.
    CMTime t = kCMTimeZero;
    for (int i = 0; i < 60; ++i) t = CMTimeAdd(t, CMTimeMake(1, 60));
    EXPECT_EQ(CMTimeCompare(t, CMTimeMake(1, 1)), 0);
    // Timescales whose common multiple does not fit still add correctly.
    CMTime odd = CMTimeAdd(CMTimeMake(1, 2147483647), CMTimeMake(1, 2147483629));
    // The sum is near 9.3e-10, so this tolerance allows about 0.1 percent.
    EXPECT_NEAR(CMTimeGetSeconds(odd), 2.0 / 2147483638.0, 1e-12);

    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeAdd(kCMTimeInvalid, kCMTimeZero)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeAdd(kCMTimeIndefinite, CMTimeMake(1, 1))));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeSubtract(kCMTimeZero, kCMTimePositiveInfinity)));
}

TEST(CMTimeRange, EndAndContainment) {
    CMTimeRange r = CMTimeRangeMake(CMTimeMake(1, 2), CMTimeMake(3, 2));
    // A range stores start and duration, so the end is 1/2 + 3/2 = 2 s.
    EXPECT_EQ(CMTimeCompare(CMTimeRangeGetEnd(r), CMTimeMake(2, 1)), 0);
    EXPECT_TRUE(CMTimeRangeContainsTime(r, CMTimeMake(1, 2)));
    EXPECT_TRUE(CMTimeRangeContainsTime(r, CMTimeMake(199, 100)));
    // The range is half open: the start at 0.5 s belongs to it, the end at 2 s does not, though
    // 1.99 s does.
    EXPECT_FALSE(CMTimeRangeContainsTime(r, CMTimeMake(2, 1)));
    EXPECT_FALSE(CMTimeRangeContainsTime(r, CMTimeMake(49, 100)));
    EXPECT_FALSE(CMTimeRangeContainsTime(kCMTimeRangeInvalid, kCMTimeZero));
}

}  // namespace
}  // namespace coremedia_test
