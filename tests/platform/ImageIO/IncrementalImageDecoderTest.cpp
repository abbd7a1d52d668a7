// Progressive decoding on the virtual clock: JPEG and PNG re-decoded at
// most every 100 ms, GIF and WebP show their first frame once complete, the
// last bytes always give the whole image.
#include <webp/encode.h>
#include <webp/mux.h>

#include "ImageIO/ImageDecoder.h"
#include "ImageIO/ImageEncoder.h"
#include "ImageIO/IncrementalImageDecoder.h"
#include "ImageTestSupport.h"

namespace imageio_test {
namespace {

using IncrementalTest = ImageIOTest;
using platform::testing::advance;

struct Feed {
    IncrementalImageDecoder& decoder;
    const Bytes& bytes;
    size_t offset = 0;

    // Appends the next `n` bytes (the rest when n reaches the end).
    std::optional<DecodedImage> next(size_t n) {
        n = std::min(n, bytes.size() - offset);
        const bool last = offset + n == bytes.size();
        auto image = decoder.appendData(bytes.data() + offset, n, last);
        offset += n;
        return image;
    }
};

TEST_F(IncrementalTest, PngShowsArrivedRowsAtMostEveryTenthOfASecond) {
    const ImageFrame original = noiseFrame(32, 32);  // noise: bytes grow with rows
    const Bytes png = ImageEncoder::encodePNG(original)->vector();
    IncrementalImageDecoder decoder;
    Feed feed{decoder, png};

    auto first = feed.next(png.size() / 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(decoder.format(), ImageFormat::PNG);
    const ImageFrame& partial = first->frames[0];
    ASSERT_EQ(partial.width, 32);
    ASSERT_EQ(partial.height, 32);
    EXPECT_EQ(partial.pixel(5, 0), original.pixel(5, 0));
    EXPECT_EQ(partial.pixel(5, 31), 0u);  // not arrived: transparent

    EXPECT_FALSE(feed.next(10));  // too soon
    advance(0.099);
    EXPECT_FALSE(feed.next(10));
    advance(0.001);
    auto second = feed.next(10);
    ASSERT_TRUE(second);
    EXPECT_FALSE(feed.next(10));

    // The end comes within the interval and still gives the whole image.
    auto last = feed.next(png.size());
    ASSERT_TRUE(last);
    EXPECT_TRUE(decoder.isFinished());
    EXPECT_LE(maxDistance(last->frames[0], original), 1);
    EXPECT_FALSE(decoder.appendData(png.data(), 1, true));
}

TEST_F(IncrementalTest, JpegShowsWhatArrivedFromTheFirstScan) {
    // Noise: the scan data, not the tables, makes most of the file.
    const Bytes jpeg = ImageEncoder::encodeJPEG(noiseFrame(64, 64), 0.9)->vector();
    const ImageFrame whole = ImageDecoder::decode(jpeg.data(), jpeg.size())->frames[0];
    IncrementalImageDecoder decoder;
    Feed feed{decoder, jpeg};

    // Not even a header yet: nothing, and the interval starts anyway.
    EXPECT_FALSE(feed.next(20));
    advance(0.1);
    auto partial = feed.next(jpeg.size() * 2 / 3 - 20);
    ASSERT_TRUE(partial);
    const ImageFrame& f = partial->frames[0];
    ASSERT_EQ(f.width, 64);
    ASSERT_EQ(f.height, 64);
    // The first rows are final; the last ones have not arrived.
    for (int x = 0; x < 64; ++x) ASSERT_EQ(f.pixel(x, 0), whole.pixel(x, 0)) << x;
    EXPECT_NE(std::vector<uint32_t>(f.pixels.end() - 64, f.pixels.end()),
              std::vector<uint32_t>(whole.pixels.end() - 64, whole.pixels.end()));
    auto last = feed.next(jpeg.size());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->frames[0].pixels, whole.pixels);
}

TEST_F(IncrementalTest, GifGivesItsFirstFrameOnceComplete) {
    GifRecipe s;
    s.width = 8;
    s.height = 8;
    s.loopCount = 0;
    Lcg rng{5};
    for (int i = 0; i < 3; ++i) {
        GifFrameRecipe f{.width = 8, .height = 8, .delayCs = 20};
        for (int p = 0; p < 64; ++p) f.indices.push_back(rng.next() % 4);
        s.frames.push_back(f);
    }
    const Bytes gif = writeGif(s);
    auto full = ImageDecoder::decode(gif.data(), gif.size());
    ASSERT_TRUE(full);

    IncrementalImageDecoder decoder;
    Feed feed{decoder, gif};
    int shown = 0;
    size_t shownAt = 0;
    while (feed.offset + 1 < gif.size()) {
        if (auto image = feed.next(1)) {
            ++shown;
            shownAt = feed.offset;
            ASSERT_EQ(image->frames.size(), 1u);
            EXPECT_EQ(image->frames[0].pixels, full->frames[0].pixels);
        }
    }
    EXPECT_EQ(shown, 1);
    // Well before the end: frames 2 and 3 were still to come.
    EXPECT_LT(shownAt, gif.size() * 2 / 3);
    auto last = feed.next(1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->frames.size(), 3u);
}

TEST_F(IncrementalTest, WebPGivesItsFirstFrameOnceComplete) {
    // Two lossless frames of noise, made with the animation encoder.
    const int w = 16, h = 16;
    WebPAnimEncoderOptions options;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&options));
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    Lcg rng{11};
    for (int i = 0; i < 2; ++i) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = w;
        picture.height = h;
        picture.use_argb = 1;
        WebPPictureAlloc(&picture);
        for (int p = 0; p < w * h; ++p) {
            picture.argb[p] = packARGB(255, rng.next(), rng.next(), rng.next());
        }
        ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &picture, i * 200, &config));
        WebPPictureFree(&picture);
    }
    WebPAnimEncoderAdd(encoder, nullptr, 400, nullptr);
    WebPData data;
    WebPDataInit(&data);
    ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    const Bytes webp(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);

    auto full = ImageDecoder::decode(webp.data(), webp.size());
    ASSERT_TRUE(full);
    ASSERT_EQ(full->frames.size(), 2u);

    IncrementalImageDecoder decoder;
    Feed feed{decoder, webp};
    int shown = 0;
    while (feed.offset + 16 < webp.size()) {
        if (auto image = feed.next(16)) {
            ++shown;
            EXPECT_LT(feed.offset, webp.size() * 3 / 4);
            EXPECT_EQ(image->frames[0].pixels, full->frames[0].pixels);
            EXPECT_DOUBLE_EQ(image->frames[0].delay, 0.2);
        }
    }
    EXPECT_EQ(shown, 1);
    auto last = feed.next(webp.size());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->frames.size(), 2u);
}

TEST_F(IncrementalTest, InputOverTheLimitStopsTheDecoder) {
    const Bytes png = ImageEncoder::encodePNG(noiseFrame(16, 16))->vector();
    ImageDecodeLimits limits;
    limits.maxInputBytes = png.size() - 1;
    IncrementalImageDecoder decoder(limits);
    Feed feed{decoder, png};
    EXPECT_TRUE(feed.next(png.size() / 2));
    EXPECT_FALSE(feed.next(png.size()));
    EXPECT_TRUE(decoder.hasFailed());
    EXPECT_EQ(decoder.length(), 0u);
    EXPECT_FALSE(decoder.appendData(png.data(), 1, true));
    EXPECT_EQ(errors().size(), 1u);

    // A header over the pixel limit stops it too, before the pixels.
    IncrementalImageDecoder huge;
    const Bytes header = pngHeaderOnly(20000, 20000);
    EXPECT_FALSE(huge.appendData(header.data(), header.size(), false));
    EXPECT_TRUE(huge.hasFailed());
    EXPECT_EQ(errors().size(), 2u);
}

}  // namespace
}  // namespace imageio_test
