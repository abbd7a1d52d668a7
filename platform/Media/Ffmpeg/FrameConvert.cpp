/*
 * Turns a decoded video frame into a CGImage in two passes. convertFrame first asks fitFrameSize
 * for the size the picture has before the turn, and swscale converts and resizes to that size in
 * one call. The 32-bit pixels are then rearranged for the rotation, so width and height trade
 * places only at the very end. Both functions must agree on which angles count as a quarter turn.
 */
#include "Media/Ffmpeg/FrameConvert.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace platform::detail {

// The limit applies after the turn, so a quarter turn swaps its sides here. A 1920×1080 frame
// turned by 90 with a limit of 100×200 is measured against 200×100: the scale is 100/1080 and the
// result 178×100, shown as 100×178.
void fitFrameSize(int width, int height, const FrameLayout& layout, int& outWidth, int& outHeight) {
    double w = width * (layout.pixelAspect > 0 ? layout.pixelAspect : 1.0);
    double h = height;
    const bool turned = layout.rotationDegrees == 90 || layout.rotationDegrees == 270;
    double maxW = turned ? layout.maximumSize.height : layout.maximumSize.width;
    double maxH = turned ? layout.maximumSize.width : layout.maximumSize.height;
    double scale = 1;
    if (maxW > 0) scale = std::min(scale, maxW / w);
    if (maxH > 0) scale = std::min(scale, maxH / h);
    // A very flat picture could round to nothing: 1000×1 within 100×100 gives a height of 0.1,
    // which is raised to 1.
    outWidth = std::max(1, int(std::lround(w * scale)));
    outHeight = std::max(1, int(std::lround(h * scale)));
}

Ref<const CGImage> convertFrame(const AVFrame* frame, const FrameLayout& layout) {
    // Also keeps zero sides out of the divisions in fitFrameSize.
    if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
    int w = 0, h = 0;
    fitFrameSize(frame->width, frame->height, layout, w, h);
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w,
                                     h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
    // BGRA bytes are the surface's little-endian ARGB32 words; video is
    // opaque, so the alpha swscale writes (255) is already premultiplied.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    // Freed before the result is checked, so the failure return below does not leak the context.
    sws_freeContext(sws);
    if (rows <= 0) return nullptr;

    int outW = w, outH = h;
    std::vector<uint32_t> turned;
    switch (layout.rotationDegrees) {
        // Output row y is source column y read from the bottom up. With w = 3 and h = 2, the rows
        // abc, def become da, eb, fc.
        case 90:
            outW = h;
            outH = w;
            turned.resize(pixels.size());
            for (int y = 0; y < outH; ++y)
                for (int x = 0; x < outW; ++x)
                    turned[size_t(y) * outW + x] = pixels[size_t(h - 1 - x) * w + y];
            break;
        // Reversing the whole buffer mirrors rows and columns at once, which is a half turn.
        case 180:
            turned.assign(pixels.rbegin(), pixels.rend());
            break;
        // Output row y is source column w - 1 - y read from the top down: abc, def become cf, be,
        // ad.
        case 270:
            outW = h;
            outH = w;
            turned.resize(pixels.size());
            for (int y = 0; y < outH; ++y)
                for (int x = 0; x < outW; ++x)
                    turned[size_t(y) * outW + x] = pixels[size_t(x) * w + (w - 1 - y)];
            break;
        default:
            turned = std::move(pixels);
    }
    return CGImage::create(size_t(outW), size_t(outH), std::move(turned), PixelLayout::XRGB32);
}

}  // namespace platform::detail
