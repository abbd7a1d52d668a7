// WebP: stills (lossless exact, lossy within a tolerance) and animations
// made with libwebp's animation encoder.
#include <webp/encode.h>
#include <webp/mux.h>

#include "ImageIO/ImageDecoder.h"
#include "ImageIO/ImageEncoder.h"
#include "ImageTestSupport.h"

namespace imageio_test {
namespace {

using WebPTest = ImageIOTest;

// Builds animated WebP files in memory with libwebp's encoder and checks that the project's
// encoder and decoder handle stills, animations and limits. Still tests send a frame through
// encodeWebP and decode and compare pixels. Animation tests build AnimFrame lists from solid
// frames, let writeAnimatedWebP turn them into bytes, and compare the decoded canvases, delays and
// loop count with the input. Pixels in an ImageFrame are premultiplied, while libwebp takes them
// straight, so the helper converts on the way in.
struct AnimFrame {
    ImageFrame frame;
    int durationMs;
};

// An animated WebP of the given frames, lossless, every frame whole.
Bytes writeAnimatedWebP(const std::vector<AnimFrame>& frames, int loopCount) {
    const int w = frames.front().frame.width, h = frames.front().frame.height;
    WebPAnimEncoderOptions options;
    EXPECT_TRUE(WebPAnimEncoderOptionsInit(&options));
    options.anim_params.loop_count = loopCount;
    options.allow_mixed = 0;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const auto& f : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = w;
        picture.height = h;
        picture.use_argb = 1;
        WebPPictureAlloc(&picture);
        for (int i = 0; i < w * h; ++i) {
            // Undoes the premultiplication for libwebp: a stored (128, 0, 128, 0) is handed over
            // as alpha 128 with green 255.
            const auto c = platform::imageio::unpremultiply(f.frame.pixels[i]);
            picture.argb[i] = packARGB(c.a, c.r, c.g, c.b);
        }
        // The timestamp is when the frame starts, not how long it lasts. Durations of 5, 250 and
        // 1000 ms give starts at 0, 5 and 255.
        EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        timestamp += f.durationMs;
    }
    // A null picture closes the stream at the end time, 1255 in that example. Without it the
    // encoder would not know how long the last frame lasts.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    // The bytes are copied out first, since WebPDataClear frees the buffer they sit in.
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

ImageFrame solid(int w, int h, uint32_t argb) {
    ImageFrame f;
    f.width = w;
    f.height = h;
    // The cast comes before the multiplication, so the product is computed as size_t and not as
    // int.
    f.pixels.assign(static_cast<size_t>(w) * h, argb);
    return f;
}

TEST_F(WebPTest, LosslessStillRoundTripsExactlyWhereOpaque) {
    const ImageFrame original = gradientFrame(31, 17);
    auto webp = ImageEncoder::encodeWebP(original, 1.0, true);
    ASSERT_TRUE(webp);
    EXPECT_EQ(ImageDecoder::formatOf(*webp), ImageFormat::WebP);
    auto image = ImageDecoder::decode(*webp);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->frames.size(), 1u);
    EXPECT_EQ(image->format, ImageFormat::WebP);
    EXPECT_EQ(image->frames[0].pixels, original.pixels);

    // With alpha: premultiplied again by libwebp, within rounding.
    const ImageFrame noisy = noiseFrame(20, 20);
    // Pixels with alpha go through unpremultiplying and premultiplying, which rounds, so each may
    // be off by one step.
    auto alpha = ImageDecoder::decode(*ImageEncoder::encodeWebP(noisy, 1.0, true));
    ASSERT_TRUE(alpha);
    EXPECT_LE(maxDistance(alpha->frames[0], noisy), 1);
}

TEST_F(WebPTest, LossyStillDecodesWithinTolerance) {
    const ImageFrame original = gradientFrame(48, 32);
    auto webp = ImageEncoder::encodeWebP(original, 0.9);
    ASSERT_TRUE(webp);
    auto image = ImageDecoder::decode(*webp);
    ASSERT_TRUE(image);
    EXPECT_LE(maxDistance(image->frames[0], original), 16);
    // A frame with no pixels yields no data rather than an empty file.
    EXPECT_FALSE(ImageEncoder::encodeWebP(ImageFrame{}, 0.5));
}

TEST_F(WebPTest, AnimationGivesFramesDelaysAndLoopCount) {
    const uint32_t red = packARGB(255, 255, 0, 0), blue = packARGB(255, 0, 0, 255);
    ImageFrame second = solid(6, 4, red);
    second.pixels[0] = blue;  // only one pixel changes: the encoder writes a sub-frame
    ImageFrame third = solid(6, 4, 0);
    // The rest of this frame is transparent, so it matches only if the decoder clears the earlier
    // red instead of blending over it. Green equals alpha here, so the value survives the trip
    // through straight colour exactly.
    third.pixels[5] = packARGB(128, 0, 128, 0);
    const Bytes webp = writeAnimatedWebP({{solid(6, 4, red), 5}, {second, 250}, {third, 1000}}, 3);
    auto image = ImageDecoder::decode(webp.data(), webp.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->frames.size(), 3u);
    EXPECT_TRUE(image->isAnimated());
    EXPECT_EQ(image->loopCount, 3);
    EXPECT_EQ(image->frames[0].pixels, solid(6, 4, red).pixels);
    EXPECT_EQ(image->frames[1].pixels, second.pixels);
    EXPECT_EQ(image->frames[2].pixels, third.pixels);
    EXPECT_DOUBLE_EQ(image->frames[0].delay, 0.1);  // 5 ms shows for 100 ms
    EXPECT_DOUBLE_EQ(image->frames[1].delay, 0.25);
    EXPECT_DOUBLE_EQ(image->frames[2].delay, 1.0);
}

TEST_F(WebPTest, AnimationLoopsForeverWithZero) {
    const Bytes webp = writeAnimatedWebP({{solid(2, 2, packARGB(255, 255, 0, 0)), 100},
                                          {solid(2, 2, packARGB(255, 0, 255, 0)), 100}},
                                         0);
    auto image = ImageDecoder::decode(webp.data(), webp.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->loopCount, 0);
    EXPECT_EQ(lettersOf(image->frames[1]), "GG GG");
}

TEST_F(WebPTest, LimitsRefuseAnimations) {
    std::vector<AnimFrame> frames;
    // The blue value runs 0, 50, 100, 150, which keeps neighbouring frames different; libwebp
    // folds identical ones into a single longer frame.
    for (int i = 0; i < 4; ++i) frames.push_back({solid(2, 2, packARGB(255, 0, 0, i * 50)), 100});
    const Bytes webp = writeAnimatedWebP(frames, 0);
    // Four frames of 2×2 make 4 pixels each and 16 in total, so the limits of 3, 3 and 15 each
    // fall one short. Resetting between the checks leaves a single limit to cause each refusal.
    ImageDecodeLimits limits;
    limits.maxFrames = 3;
    EXPECT_FALSE(ImageDecoder::decode(webp.data(), webp.size(), limits));
    limits = {};
    limits.maxPixelsPerFrame = 3;
    EXPECT_FALSE(ImageDecoder::decode(webp.data(), webp.size(), limits));
    limits = {};
    limits.maxTotalPixels = 15;
    EXPECT_FALSE(ImageDecoder::decode(webp.data(), webp.size(), limits));
    // Each refusal reports one error, and the same bytes still decode under the default limits.
    EXPECT_EQ(errors().size(), 3u);
    EXPECT_TRUE(ImageDecoder::decode(webp.data(), webp.size()));
}

}  // namespace
}  // namespace imageio_test
