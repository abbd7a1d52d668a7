// Volume scaling of 16-bit samples: widen, multiply, narrow rounding toward
// zero, so a half volume never makes a quiet sample louder in magnitude.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Accelerate/vDSP.h"

namespace {

int16_t scaled(int16_t sample, float volume) {
    float wide = 0, product = 0;
    int16_t out = 0;
    vDSP_vflt16(&sample, 1, &wide, 1, 1);
    vDSP_vsmul(&wide, 1, &volume, &product, 1, 1);
    vDSP_vfix16(&product, 1, &out, 1, 1);
    return out;
}

struct Case {
    int16_t sample;
    float volume;
    int16_t expected;
};

TEST(VolumeScaling, RoundsTowardZero) {
    const Case cases[] = {
        {3, 0.5f, 1},         {-3, 0.5f, -1},         {1, 0.5f, 0},           {-1, 0.5f, 0},
        {32767, 0.5f, 16383}, {-32768, 0.5f, -16384}, {7, 0.9f, 6},           {-7, 0.9f, -6},
        {1000, 1.0f, 1000},   {20000, 2.0f, 32767},   {-20000, 2.0f, -32768}, {12345, 0.0f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scaled(c.sample, c.volume), c.expected) << c.sample << " × " << c.volume;
    }
}

TEST(VolumeScaling, StridesTouchOnlyTheirLane) {
    // Left channel of an interleaved stereo buffer scaled in place.
    std::vector<int16_t> stereo = {100, 5, -100, 5, 33, 5};
    std::vector<float> wide(3);
    const float half = 0.5f;
    vDSP_vflt16(stereo.data(), 2, wide.data(), 1, 3);
    vDSP_vsmul(wide.data(), 1, &half, wide.data(), 1, 3);
    vDSP_vfix16(wide.data(), 1, stereo.data(), 2, 3);
    EXPECT_EQ(stereo, (std::vector<int16_t>{50, 5, -50, 5, 16, 5}));
}

TEST(VolumeScaling, NotANumberBecomesSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int16_t out = 99;
    vDSP_vfix16(&nan, 1, &out, 1, 1);
    EXPECT_EQ(out, 0);
}

}  // namespace
