/*
 * Averages a box of pixels around each destination pixel in two passes. The first stores, for
 * every source row, the horizontal sum at each destination column; the second adds those sums over
 * the kernel's height and divides by the number of pixels counted. The edge style decides in both
 * passes what a position outside the source contributes, and the two must agree. Arguments are
 * checked before any pixel is touched, so an error leaves the destination unchanged.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Accelerate/vImage.h"

namespace {

constexpr vImage_Flags kEdgeStyles =
    kvImageCopyInPlace | kvImageBackgroundColorFill | kvImageEdgeExtend | kvImageTruncateKernel;
// The tiling and resampling flags are accepted but change nothing here; any flag outside this set
// is an error.
constexpr vImage_Flags kKnownFlags = kEdgeStyles | kvImageLeaveAlphaUnchanged | kvImageDoNotTile |
                                     kvImageHighQualityResampling | kvImageGetTempBufferSize;

const uint8_t* pixelAt(const vImage_Buffer& b, long x, long y) {
    return static_cast<const uint8_t*>(b.data) + size_t(y) * b.rowBytes + size_t(x) * 4;
}

}  // namespace

vImage_Error vImageBoxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                        void* /*tempBuffer*/, vImagePixelCount srcOffsetToROI_X,
                                        vImagePixelCount srcOffsetToROI_Y, uint32_t kernel_height,
                                        uint32_t kernel_width, const uint8_t* backgroundColor,
                                        vImage_Flags flags) {
    if (flags & ~kKnownFlags) return kvImageUnknownFlagsBit;
    if (kernel_width % 2 == 0 || kernel_height % 2 == 0) return kvImageInvalidKernelSize;
    const vImage_Flags edge = flags & kEdgeStyles;
    // edge & (edge - 1) clears the lowest set bit, so anything left means two styles were given: 8
    // | 2 = 10, and 10 & 9 = 8, which is refused.
    if (edge == 0 || (edge & (edge - 1)) != 0) return kvImageInvalidEdgeStyle;
    // Answered before the pointer checks, so a size query may pass null buffers, though its flags
    // and kernel must be valid.
    if (flags & kvImageGetTempBufferSize) return 0;
    if (!src || !dest || !src->data || !dest->data) return kvImageNullPointerArgument;
    if (edge == kvImageBackgroundColorFill && !backgroundColor) return kvImageNullPointerArgument;
    // The sizes are unsigned: without these two checks the subtractions below would wrap round to
    // huge values and let an oversized region through.
    if (srcOffsetToROI_X > src->width) return kvImageInvalidOffset_X;
    if (srcOffsetToROI_Y > src->height) return kvImageInvalidOffset_Y;
    if (dest->width > src->width - srcOffsetToROI_X ||
        dest->height > src->height - srcOffsetToROI_Y)
        return kvImageRoiLargerThanInputBuffer;
    if (src->width * 4 > src->rowBytes || dest->width * 4 > dest->rowBytes)
        return kvImageBufferSizeMismatch;
    if (dest->width == 0 || dest->height == 0) return kvImageNoError;

    const long W = long(src->width), H = long(src->height);
    const long w = long(dest->width), h = long(dest->height);
    const long ox = long(srcOffsetToROI_X), oy = long(srcOffsetToROI_Y);
    // The odd kernel reaches equally far on both sides: a width of 5 gives rx = 2, columns -2 to
    // 2.
    const long rx = kernel_width / 2, ry = kernel_height / 2;
    const uint8_t none[4] = {0, 0, 0, 0};
    const uint8_t* bg = backgroundColor ? backgroundColor : none;

    // The horizontal sums of every source row for each destination column;
    // the vertical pass then adds kernel_height of them. Separating the two
    // is exact for every edge style because each one treats a missing pixel
    // by its row and column alone.
    std::vector<int32_t> rows(size_t(H) * size_t(w) * 4);
    for (long y = 0; y < H; ++y) {
        for (long x = 0; x < w; ++x) {
            int32_t sum[4] = {0, 0, 0, 0};
            for (long k = -rx; k <= rx; ++k) {
                long sx = x + ox + k;
                const uint8_t* p;
                if (sx >= 0 && sx < W) {
                    p = pixelAt(*src, sx, y);
                } else if (edge == kvImageEdgeExtend) {
                    p = pixelAt(*src, std::clamp(sx, 0L, W - 1), y);
                } else if (edge == kvImageBackgroundColorFill) {
                    p = bg;
                } else {
                    continue;  // truncated, or copied later
                }
                for (int c = 0; c < 4; ++c) sum[c] += p[c];
            }
            std::copy(sum, sum + 4, &rows[(size_t(y) * size_t(w) + size_t(x)) * 4]);
        }
    }

    for (long y = 0; y < h; ++y) {
        uint8_t* out = static_cast<uint8_t*>(dest->data) + size_t(y) * dest->rowBytes;
        const long cy = y + oy;
        // How many kernel rows lie inside the source. With H = 10, ry = 2 and cy = 1 this is
        // min(3, 9) - max(-1, 0) + 1 = 4 of 5, so the kernel is not whole.
        const long validRows = std::min(cy + ry, H - 1) - std::max(cy - ry, 0L) + 1;
        for (long x = 0; x < w; ++x) {
            const long cx = x + ox;
            const long validCols = std::min(cx + rx, W - 1) - std::max(cx - rx, 0L) + 1;
            const bool whole = validRows == long(kernel_height) && validCols == long(kernel_width);
            uint8_t* o = out + size_t(x) * 4;
            if (edge == kvImageCopyInPlace && !whole) {
                std::copy_n(pixelAt(*src, cx, cy), 4, o);
                continue;
            }
            int64_t sum[4] = {0, 0, 0, 0};
            for (long k = -ry; k <= ry; ++k) {
                long sy = cy + k;
                if (sy < 0 || sy >= H) {
                    if (edge == kvImageEdgeExtend) {
                        sy = std::clamp(sy, 0L, H - 1);
                    } else {
                        // A row wholly outside the source has no stored sum; it counts as
                        // kernel_width background pixels, just as the first pass would have summed
                        // it.
                        if (edge == kvImageBackgroundColorFill)
                            for (int c = 0; c < 4; ++c) sum[c] += int64_t(bg[c]) * kernel_width;
                        continue;
                    }
                }
                // The sums are indexed by source row but destination column, hence sy with x and
                // not cx; the horizontal offset is already in them.
                const int32_t* r = &rows[(size_t(sy) * size_t(w) + size_t(x)) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += r[c];
            }
            // Truncation divides by the pixels that were really added, so edges do not darken; the
            // other styles fill the whole kernel.
            const int64_t count = edge == kvImageTruncateKernel
                                      ? int64_t(validRows) * validCols
                                      : int64_t(kernel_height) * kernel_width;
            // Adding half the count rounds to nearest: with a count of 9, a sum of 13 gives 17 / 9
            // = 1 and 14 gives 18 / 9 = 2.
            for (int c = 0; c < 4; ++c) o[c] = uint8_t((sum[c] + count / 2) / count);
            if (flags & kvImageLeaveAlphaUnchanged) o[0] = pixelAt(*src, cx, cy)[0];
        }
    }
    return kvImageNoError;
}
