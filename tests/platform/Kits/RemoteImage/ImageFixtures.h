/*
 * Produces small images in memory and returns them encoded, as PNG, JPEG, GIF or animated WebP,
 * for tests to store or serve. solidFrame fills the pixel buffer that pngOf and jpegOf encode,
 * while gifOf and animatedWebPOf build their frames themselves. The results are strings used as
 * byte buffers and may contain zero bytes, so their length has to be kept with them. The functions
 * are inline so that several test sources can include this header.
 */
#pragma once
// Test images made at test time with the codec libraries: PNG, JPEG, GIF
// (through the ImageIO tests' GIF writer) and animated WebP.
#include <string>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

#include "../../ImageIO/ImageTestSupport.h"
#include "Foundation/NSData.h"
#include "ImageIO/ImageEncoder.h"

namespace remoteimage_test {

using Bytes = std::vector<uint8_t>;

inline ImageFrame solidFrame(int w, int h, uint32_t argb) {
    ImageFrame f;
    f.width = w;
    f.height = h;
    // The cast comes before the multiplication, so the product is computed as size_t and not as
    // int.
    f.pixels.assign(static_cast<size_t>(w) * h, argb);
    return f;
}

inline std::string text(const NSData& d) {
    // The length is passed explicitly because encoded images contain zero bytes, at which a plain
    // C string would end.
    return std::string(reinterpret_cast<const char*>(d.bytes()), d.length());
}

inline std::string pngOf(const ImageFrame& f) {
    return text(*ImageEncoder::encodePNG(f));
}

inline std::string jpegOf(const ImageFrame& f) {
    return text(*ImageEncoder::encodeJPEG(f, 0.9));
}

// A GIF of `frames` solid frames (colours 1, 2, 3, … of the default
// palette), each shown `delayCs` hundredths of a second.
inline std::string gifOf(int frames, int w = 4, int h = 4, int delayCs = 10, int loopCount = 0) {
    imageio_test::GifRecipe r;
    r.width = w;
    r.height = h;
    // A single frame has nothing to repeat, so loopCount is ignored and -1 goes into the recipe
    // instead.
    r.loopCount = frames > 1 ? loopCount : -1;
    for (int i = 0; i < frames; ++i) {
        imageio_test::GifFrameRecipe f;
        f.width = w;
        f.height = h;
        f.delayCs = delayCs;
        // The index cycles 1, 2, 3, 1, …, so neighbouring frames differ in colour, but the fourth
        // frame looks like the first.
        f.indices.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(1 + i % 3));
        r.frames.push_back(f);
    }
    auto bytes = imageio_test::writeGif(r);
    return std::string(bytes.begin(), bytes.end());
}

// An animated WebP, lossless, one solid colour per frame.
inline std::string animatedWebPOf(const std::vector<uint32_t>& colours, int durationMs,
                                  int loopCount = 0, int w = 4, int h = 4) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    options.anim_params.loop_count = loopCount;
    // Together with lossless below, this keeps the encoder from choosing lossy coding for a frame,
    // which could shift the solid colours.
    options.allow_mixed = 0;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (uint32_t c : colours) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = w;
        picture.height = h;
        // Has to be set before the allocation, which uses it to decide between an ARGB buffer and
        // YUV planes. The loop below writes to the ARGB one.
        picture.use_argb = 1;
        WebPPictureAlloc(&picture);
        for (int i = 0; i < w * h; ++i) picture.argb[i] = c;
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += durationMs;
    }
    // Each frame was added with its start time, so the last one has no duration yet. The null
    // frame supplies the end: two colours at 100 ms start at 0 and 100, and this call passes 200.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    // Copied out before the clear below frees the assembled bytes.
    std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

}  // namespace remoteimage_test
