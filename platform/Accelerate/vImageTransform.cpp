/*
 * Recolours an image pixel by pixel with a 4×4 integer matrix, optional biases and a common
 * divisor. Rows are stepped by rowBytes, so padding at their ends is neither read nor written.
 */
#include <algorithm>
#include <cstdint>

#include "Accelerate/vImage.h"

vImage_Error vImageMatrixMultiply_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                           const int16_t matrix[16], int32_t divisor,
                                           const int16_t* pre_bias, const int32_t* post_bias,
                                           vImage_Flags flags) {
    // Tiling is the one flag accepted, and it has no effect.
    if (flags & ~vImage_Flags(kvImageDoNotTile)) return kvImageUnknownFlagsBit;
    if (!src || !dest || !src->data || !dest->data || !matrix) return kvImageNullPointerArgument;
    if (src->width != dest->width || src->height != dest->height) return kvImageBufferSizeMismatch;
    if (src->width * 4 > src->rowBytes || dest->width * 4 > dest->rowBytes)
        return kvImageBufferSizeMismatch;
    if (divisor == 0) divisor = 1;
    for (vImagePixelCount y = 0; y < src->height; ++y) {
        const uint8_t* in = static_cast<const uint8_t*>(src->data) + y * src->rowBytes;
        uint8_t* out = static_cast<uint8_t*>(dest->data) + y * dest->rowBytes;
        for (vImagePixelCount x = 0; x < src->width; ++x, in += 4, out += 4) {
            // Read the whole pixel first: src and dest may be one buffer.
            int32_t v[4];
            for (int i = 0; i < 4; ++i) v[i] = int32_t(in[i]) + (pre_bias ? pre_bias[i] : 0);
            for (int j = 0; j < 4; ++j) {
                int32_t sum = post_bias ? post_bias[j] : 0;
                // The matrix is read down a column: output channel 2 uses entries 2, 6, 10 and 14.
                for (int i = 0; i < 4; ++i) sum += v[i] * int32_t(matrix[4 * i + j]);
                // Division comes before the clamp: with a divisor of 256, a sum of 511 gives 1,
                // and -300 gives -1, which clamps to 0.
                out[j] = uint8_t(std::clamp(sum / divisor, 0, 255));
            }
        }
    }
    return kvImageNoError;
}
