// The box blur and the colour matrix against pixels worked out by hand, on
// buffers with padded rows so a stride mistake shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Accelerate/vImage.h"

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr uint8_t kPad = 0xAB;  // the bytes past each row, never written

// An image of `width` × `height` pixels whose rows are 4 bytes longer than
// the pixels need.
struct Image {
    // The whole byte vector starts as kPad and only the pixels are then overwritten, so the last 4
    // bytes of each row still hold 0xAB. A 3-pixel row has 12 pixel bytes and a stride of 16.
    Image(size_t width, size_t height, Pixel fill = {0, 0, 0, 0})
        : bytes((width * 4 + 4) * height, kPad) {
        buffer.width = width;
        buffer.height = height;
        buffer.rowBytes = width * 4 + 4;
        // This points into the heap storage of `bytes`. Moving an Image keeps it valid, because
        // the storage moves along with the vector, but a copy would still point at the original's
        // pixels. `bytes` must not be resized after this line either.
        buffer.data = bytes.data();
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x) set(x, y, fill);
    }
    Pixel at(size_t x, size_t y) const {
        const uint8_t* p = &bytes[y * buffer.rowBytes + x * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void set(size_t x, size_t y, Pixel p) {
        std::copy(p.begin(), p.end(), &bytes[y * buffer.rowBytes + x * 4]);
    }
    // Checks only the bytes between the last pixel and the stride, in each row. For a width of 3
    // those are bytes 12 to 15, so a routine that treats the rows as tightly packed overwrites
    // some of them and is caught here.
    bool paddingIntact() const {
        for (size_t y = 0; y < buffer.height; ++y)
            for (size_t i = buffer.width * 4; i < buffer.rowBytes; ++i)
                if (bytes[y * buffer.rowBytes + i] != kPad) return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    vImage_Buffer buffer;
};

// 3 × 2 pixels. Channel 0 is opaque, channel 1 a ramp, channel 2 two bright
// opposite corners, channel 3 constant:
//   channel 1:   0  90 180     channel 2:   0   0 255
//               30 120 210                255   0   0
Image sample() {
    Image img(3, 2);
    const uint8_t c1[2][3] = {{0, 90, 180}, {30, 120, 210}};
    const uint8_t c2[2][3] = {{0, 0, 255}, {255, 0, 0}};
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 3; ++x) img.set(x, y, {255, c1[y][x], c2[y][x], 7});
    return img;
}

TEST(vImageBoxConvolve, AveragesWithEachEdgeStyle) {
    // `width` and `height` are the size of the destination, which is also the size of the region
    // computed. The offsets say where in the source that region begins. The kernel height comes
    // before the width, as in the call, and the 1×3 cases would show the two swapped.
    struct Case {
        const char* name;
        vImage_Flags flags;
        uint32_t kernelHeight, kernelWidth;
        vImagePixelCount offsetX, offsetY, width, height;
        // Matters only to the background fill case. The others leave it zeroed, yet its address is
        // still passed to the call.
        Pixel background;
        std::vector<uint8_t> channel1, channel2;  // row by row
    };
    const Case cases[] = {
        // (0,0) sees rows 0,0,1 and columns 0,0,1: (0+0+90)×2 + (30+30+120) = 360 → 40.
        {"3×3, edges extended",
         kvImageEdgeExtend,
         3,
         3,
         0,
         0,
         3,
         2,
         {},
         {40, 100, 160, 50, 110, 170},
         {57, 85, 113, 113, 85, 57}},
        // (0,0): five background pixels of 9 and 0+90+30+120 → 285 / 9 → 32 (31.67 rounded).
        {"3×3, background fill",
         kvImageBackgroundColorFill,
         3,
         3,
         0,
         0,
         3,
         2,
         {0, 9, 0, 0},
         {32, 73, 72, 32, 73, 72},
         {28, 57, 28, 28, 57, 28}},
        // (0,0): only the four pixels inside: 240 / 4; 255 / 4 → 64.
        {"3×3, kernel truncated",
         kvImageTruncateKernel,
         3,
         3,
         0,
         0,
         3,
         2,
         {},
         {60, 105, 150, 60, 105, 150},
         {64, 85, 64, 64, 85, 64}},
        // Only the middle column has its whole 1×3 kernel inside.
        {"1×3, edge pixels copied",
         kvImageCopyInPlace,
         1,
         3,
         0,
         0,
         3,
         2,
         {},
         {0, 90, 180, 30, 120, 210},
         {0, 85, 255, 255, 85, 0}},
        {"1×3, edges extended",
         kvImageEdgeExtend,
         1,
         3,
         0,
         0,
         3,
         2,
         {},
         {30, 90, 150, 60, 120, 180},
         {0, 85, 170, 170, 85, 0}},
        {"1×1 changes nothing",
         kvImageEdgeExtend,
         1,
         1,
         0,
         0,
         3,
         2,
         {},
         {0, 90, 180, 30, 120, 210},
         {0, 0, 255, 255, 0, 0}},
        // A region of one pixel at (1,1) reads its neighbours outside the region.
        {"3×3 over a one-pixel region", kvImageEdgeExtend, 3, 3, 1, 1, 1, 1, {}, {110}, {85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image src = sample();
        // The fill differs from every constant the source holds, so a pixel the blur skipped shows
        // up as 1 in channel 0 or 4 in channel 3 instead of 255 and 7.
        Image dest(c.width, c.height, {1, 2, 3, 4});
        ASSERT_EQ(
            vImageBoxConvolve_ARGB8888(&src.buffer, &dest.buffer, nullptr, c.offsetX, c.offsetY,
                                       c.kernelHeight, c.kernelWidth, c.background.data(), c.flags),
            kvImageNoError);
        std::vector<uint8_t> got1, got2;
        for (size_t y = 0; y < c.height; ++y)
            for (size_t x = 0; x < c.width; ++x) {
                got1.push_back(dest.at(x, y)[1]);
                got2.push_back(dest.at(x, y)[2]);
                // The background is 0 in channels 0 and 3, and a 3×3 window on an image of two
                // rows always reaches outside it. At (0,0) channel 0 would be 4 × 255 / 9, about
                // 113, so the constant check cannot hold for this style.
                if (c.flags != kvImageBackgroundColorFill) {
                    // Constant channels stay as they are.
                    EXPECT_EQ(dest.at(x, y)[0], 255);
                    EXPECT_EQ(dest.at(x, y)[3], 7);
                }
            }
        EXPECT_EQ(got1, c.channel1);
        EXPECT_EQ(got2, c.channel2);
        EXPECT_TRUE(dest.paddingIntact());
    }
}

TEST(vImageBoxConvolve, MeansRoundToNearestAndAlphaCanBeKept) {
    // One pixel of 50 in the middle of black: every 3×3 window holds it once,
    // 50 / 9 = 5.56 → 6.
    Image src(3, 3, {200, 0, 0, 0});
    // Channel 0 differs here too, 20 among 200s. Every window also holds this pixel once, so
    // averaging channel 0 would give (8 × 200 + 20) / 9 = 180 everywhere, and a blur that ignored
    // the flag could not pass.
    src.set(1, 1, {20, 50, 50, 50});
    Image dest(3, 3);
    ASSERT_EQ(vImageBoxConvolve_ARGB8888(&src.buffer, &dest.buffer, nullptr, 0, 0, 3, 3, nullptr,
                                         kvImageEdgeExtend | kvImageLeaveAlphaUnchanged),
              kvImageNoError);
    for (size_t y = 0; y < 3; ++y)
        for (size_t x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << "," << y << ")");
            // Channel 0 is compared with the source pixel at the same place, the other three with
            // the rounded mean. Cutting off the fraction of 5.56 would give 5 and fail.
            EXPECT_EQ(dest.at(x, y), (Pixel{src.at(x, y)[0], 6, 6, 6}));
        }
}

TEST(vImageBoxConvolve, RefusesWhatItCannotDo) {
    struct Case {
        const char* name;
        vImage_Flags flags;
        uint32_t kernelHeight, kernelWidth;
        vImagePixelCount offsetX, destWidth;
        // The return value carries more than errors: with kvImageGetTempBufferSize it is a byte
        // count, and the last case expects 0, meaning that no temporary buffer is needed.
        vImage_Error want;
    };
    const Case cases[] = {
        {"even kernel width", kvImageEdgeExtend, 3, 4, 0, 3, kvImageInvalidKernelSize},
        {"even kernel height", kvImageEdgeExtend, 2, 3, 0, 3, kvImageInvalidKernelSize},
        {"no edge style", kvImageNoFlags, 3, 3, 0, 3, kvImageInvalidEdgeStyle},
        {"two edge styles", kvImageEdgeExtend | kvImageTruncateKernel, 3, 3, 0, 3,
         kvImageInvalidEdgeStyle},
        {"region past the source", kvImageEdgeExtend, 3, 3, 1, 3, kvImageRoiLargerThanInputBuffer},
        {"unknown flag", kvImageEdgeExtend | (1u << 20), 3, 3, 0, 3, kvImageUnknownFlagsBit},
        {"background fill without a colour", kvImageBackgroundColorFill, 3, 3, 0, 3,
         kvImageNullPointerArgument},
        {"temporary buffer size", kvImageEdgeExtend | kvImageGetTempBufferSize, 3, 3, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image src = sample();
        // The source is 3 pixels wide, so a destination of 3 fits only at offset 0. The region
        // case starts at 1 and would need columns 1 to 3, one more than there are.
        Image dest(c.destWidth, 2, {1, 2, 3, 4});
        // The background is null for every case. Only the background fill style may object to
        // that; the other cases must reach their own result in spite of it.
        EXPECT_EQ(vImageBoxConvolve_ARGB8888(&src.buffer, &dest.buffer, nullptr, c.offsetX, 0,
                                             c.kernelHeight, c.kernelWidth, nullptr, c.flags),
                  c.want);
        // Looks at the first pixel only, which still has its fill if the call returned before
        // starting on the image. This holds for the size query as well, which succeeds without
        // blurring.
        EXPECT_EQ(dest.at(0, 0), (Pixel{1, 2, 3, 4})) << "nothing written";
    }
}

TEST(vImageMatrixMultiply, MapsEachPixelThroughTheMatrix) {
    // Rows are source channels, columns destination channels, as the
    // toolkit's saturation matrix (BGRA in memory) is written: each entry
    // is the float coefficient × 256, rounded.
    using Matrix = std::array<int16_t, 16>;
    const Matrix identity{256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256};
    // Saturation 0: 0.0722, 0.7152, 0.2126 → 18, 183, 54.
    const Matrix grey{18, 18, 18, 0, 183, 183, 183, 0, 54, 54, 54, 0, 0, 0, 0, 256};
    // Saturation 2: 0.0722 + 0.9278·2 → 494, 0.0722 − 0.0722·2 → −18, …
    const Matrix vivid{494, -18, -18, 0, -183, 329, -183, 0, -54, -54, 458, 0, 0, 0, 0, 256};
    // Used with a divisor of 1, so the biases can be read straight from the result: 10 − 10 + 5 =
    // 5 and 255 − 10 + 5 = 250.
    const Matrix unit{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int16_t preBias[4] = {-10, -10, -10, -10};
    const int32_t postBias[4] = {5, 5, 5, 5};

    struct Case {
        const char* name;
        Matrix matrix;
        int32_t divisor;
        const int16_t* pre;
        const int32_t* post;
        bool inPlace;
        // Quotients are cut towards zero here, unlike the box blur's rounded means: 85.6 is
        // expected as 85.
        Pixel want;  // for the source pixel {10, 100, 200, 255}
    };
    const Case cases[] = {
        {"identity", identity, 256, nullptr, nullptr, false, {10, 100, 200, 255}},
        // (10·18 + 100·183 + 200·54) / 256 = 29280 / 256 = 114.4 → 114.
        {"grey", grey, 256, nullptr, nullptr, false, {114, 114, 114, 255}},
        // −24160 / 256 clamps to 0, 21920 / 256 = 85.6 → 85, 73120 / 256 clamps to 255.
        {"vivid clamps both ways", vivid, 256, nullptr, nullptr, false, {0, 85, 255, 255}},
        {"grey in place", grey, 256, nullptr, nullptr, true, {114, 114, 114, 255}},
        {"biases before and after", unit, 1, preBias, postBias, false, {5, 95, 195, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image src(2, 2, {10, 100, 200, 255});
        Image other(2, 2);
        // In place, source and destination are the same memory, so all four channels of a pixel
        // must be read before one is written. If the first result, 114, were fed into the second
        // sum, that would be (114·18 + 100·183 + 200·54) / 256 = 121 instead of 114.
        Image& dest = c.inPlace ? src : other;
        ASSERT_EQ(vImageMatrixMultiply_ARGB8888(&src.buffer, &dest.buffer, c.matrix.data(),
                                                c.divisor, c.pre, c.post, kvImageNoFlags),
                  kvImageNoError);
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 2; ++x) EXPECT_EQ(dest.at(x, y), c.want);
        EXPECT_TRUE(dest.paddingIntact());
    }
}

TEST(vImageMatrixMultiply, RefusesBuffersOfAnotherSize) {
    const int16_t matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The destination is one column wider than the source. The blur accepts a destination of
    // another size, as it describes a region; the matrix call maps pixel to pixel and needs equal
    // sizes.
    Image src(2, 2), dest(3, 2, {1, 2, 3, 4});
    EXPECT_EQ(vImageMatrixMultiply_ARGB8888(&src.buffer, &dest.buffer, matrix, 1, nullptr, nullptr,
                                            kvImageNoFlags),
              kvImageBufferSizeMismatch);
    EXPECT_EQ(dest.at(0, 0), (Pixel{1, 2, 3, 4}));
}

}  // namespace
