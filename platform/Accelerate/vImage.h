#pragma once
// The two image routines the toolkit's frosted-glass effects use: a box
// blur and a 4×4 colour matrix, both on interleaved 8-bit four-channel
// pixels. Channels are taken in memory order, whatever the caller calls them
// (the effects draw premultiplied BGRA and say so in their matrix). Plain
// scalar code; the blur is run as two separable running-sum passes so large
// kernels stay cheap.
#include <cstddef>
#include <cstdint>

using vImagePixelCount = unsigned long;
using vImage_Error = long;
using vImage_Flags = uint32_t;
using Pixel_8888 = uint8_t[4];

struct vImage_Buffer {
    void* data = nullptr;
    vImagePixelCount height = 0;
    vImagePixelCount width = 0;
    size_t rowBytes = 0;
};

enum : vImage_Flags {
    kvImageNoFlags = 0,
    kvImageLeaveAlphaUnchanged = 1,
    kvImageCopyInPlace = 2,
    kvImageBackgroundColorFill = 4,
    kvImageEdgeExtend = 8,
    kvImageDoNotTile = 16,
    kvImageHighQualityResampling = 32,
    kvImageTruncateKernel = 64,
    kvImageGetTempBufferSize = 128,
};

enum : vImage_Error {
    kvImageNoError = 0,
    kvImageRoiLargerThanInputBuffer = -21766,
    kvImageInvalidKernelSize = -21767,
    kvImageInvalidEdgeStyle = -21768,
    kvImageInvalidOffset_X = -21769,
    kvImageInvalidOffset_Y = -21770,
    kvImageMemoryAllocationError = -21771,
    kvImageNullPointerArgument = -21772,
    kvImageInvalidParameter = -21773,
    kvImageBufferSizeMismatch = -21774,
    kvImageUnknownFlagsBit = -21775,
};

// Each destination pixel (x, y) is the mean, rounded to nearest, of the
// kernelWidth × kernelHeight source pixels centred on (x + srcOffsetToROI_X,
// y + srcOffsetToROI_Y). Both kernel sizes must be odd. Exactly one edge
// style: kvImageEdgeExtend (the nearest edge pixel stands in for those
// outside), kvImageBackgroundColorFill (backgroundColor does),
// kvImageTruncateKernel (only the pixels inside are averaged) or
// kvImageCopyInPlace (a pixel whose kernel leaves the image is copied).
// kvImageLeaveAlphaUnchanged keeps channel 0 of the source. No temporary
// buffer is needed: with kvImageGetTempBufferSize the answer is 0.
vImage_Error vImageBoxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                        void* tempBuffer, vImagePixelCount srcOffsetToROI_X,
                                        vImagePixelCount srcOffsetToROI_Y, uint32_t kernel_height,
                                        uint32_t kernel_width, const uint8_t* backgroundColor,
                                        vImage_Flags flags);

// dest[j] = clamp((Σᵢ (src[i] + pre_bias[i]) × matrix[4i + j] + post_bias[j]) / divisor)
// per pixel: row i of the row-major matrix is what source channel i gives
// each destination channel. Sums are 32-bit, the division truncates toward
// zero, results clamp to 0…255; a null bias is zero, a divisor of 0 is 1.
// src and dest may be the same buffer.
vImage_Error vImageMatrixMultiply_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                           const int16_t matrix[16], int32_t divisor,
                                           const int16_t* pre_bias, const int32_t* post_bias,
                                           vImage_Flags flags);
