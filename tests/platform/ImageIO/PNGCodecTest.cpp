// PNG decoding and encoding: every colour type and depth ends as
// premultiplied ARGB32; encoding un-premultiplies.
#include "ImageIO/ImageDecoder.h"
#include "ImageIO/ImageEncoder.h"
#include "ImageTestSupport.h"

namespace imageio_test {
namespace {

using PNGTest = ImageIOTest;

TEST_F(PNGTest, EncodedFrameDecodesToTheSamePixels) {
    // Noise with every alpha level: un-premultiplying and premultiplying
    // again may move a channel by the rounding of alpha.
    const ImageFrame original = noiseFrame(37, 23);
    auto png = ImageEncoder::encodePNG(original);
    ASSERT_TRUE(png);
    EXPECT_EQ(ImageDecoder::formatOf(*png), ImageFormat::PNG);
    auto decoded = ImageDecoder::decode(*png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 1u);
    EXPECT_EQ(decoded->format, ImageFormat::PNG);
    EXPECT_FALSE(decoded->isAnimated());
    EXPECT_LE(maxDistance(decoded->frames[0], original), 1);

    // Opaque pixels are exact.
    const ImageFrame opaque = gradientFrame(16, 9);
    auto again = ImageDecoder::decode(*ImageEncoder::encodePNG(opaque));
    ASSERT_TRUE(again);
    // With alpha 255 premultiplying changes nothing, and PNG is lossless, so no rounding is left
    // to allow for.
    EXPECT_EQ(again->frames[0].pixels, opaque.pixels);
}

TEST_F(PNGTest, EncoderWritesStraightAlpha) {
    ImageFrame f;
    f.width = 2;
    f.height = 1;
    // Dividing by alpha restores the colour: 64 * 255 / 128 = 127.5, rounded to 128, and 128 * 255
    // / 128 = 255.
    f.pixels = {packARGB(128, 64, 0, 128), 0};  // half-transparent (128, 0, 255)
    auto png = ImageEncoder::encodePNG(f);
    ASSERT_TRUE(png);
    // Read back with libpng itself, no transformation.
    png_image image{};
    // libpng's simplified API checks the version field first, and the remaining fields must start
    // at zero.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->bytes(), png->length()));
    // Chosen after the header is read and before PNG_IMAGE_SIZE, which works out the buffer size
    // from this format.
    image.format = PNG_FORMAT_RGBA;
    Bytes rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 4), (Bytes{128, 0, 255, 128}));
    // Byte 7 is the alpha of the second pixel. Its colour is left unchecked, since it cannot be
    // seen.
    EXPECT_EQ(rgba[7], 0);
}

TEST_F(PNGTest, EmptyFrameEncodesToNothing) {
    EXPECT_FALSE(ImageEncoder::encodePNG(ImageFrame{}));
    ImageFrame inconsistent;
    inconsistent.width = 4;
    inconsistent.height = 4;  // no pixels
    // The size promises 16 pixels but the vector is empty, so the encoder has to compare the two
    // before it reads.
    EXPECT_FALSE(ImageEncoder::encodePNG(inconsistent));
}

struct ColourTypeCase {
    const char* name;
    PngRecipe recipe;
    // Compared for exact equality, so these values also fix how premultiplication rounds.
    std::vector<uint32_t> expected;  // premultiplied ARGB32, row-major
};

std::vector<ColourTypeCase> colourTypeCases() {
    std::vector<ColourTypeCase> cases;
    {
        PngRecipe s;
        s.width = 3;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        s.trnsAlpha = {255, 0, 128};  // green transparent, blue half
        s.rows = {0, 1, 2};
        // Blue 255 at alpha 128 becomes 128. An entry with alpha 0 becomes 0 as a whole, so its
        // green disappears too.
        cases.push_back(
            {"palette with tRNS", s, {packARGB(255, 255, 0, 0), 0, packARGB(128, 0, 0, 128)}});
    }
    {
        PngRecipe s;
        s.width = 4;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.bitDepth = 2;
        s.palette = {{0, 0, 0}, {10, 20, 30}, {40, 50, 60}, {255, 255, 255}};
        // Pixels are packed from the highest bits down: 00, 01, 10, 11 are the indices 0 to 3.
        s.rows = {0b00011011};
        cases.push_back({"2-bit palette",
                         s,
                         {packARGB(255, 0, 0, 0), packARGB(255, 10, 20, 30),
                          packARGB(255, 40, 50, 60), packARGB(255, 255, 255, 255)}});
    }
    {
        PngRecipe s;
        s.width = 2;
        s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        s.bitDepth = 16;
        // (0xFFFF, 0x8080, 0, 0xFFFF) and (0xFFFF, 0xFFFF, 0xFFFF, 0x8080)
        s.rows = {0xFF, 0xFF, 0x80, 0x80, 0,    0,    0xFF, 0xFF,
                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80};
        // The 16-bit value 0x8080 comes down to 0x80 = 128, and white at that alpha is
        // premultiplied to 128 in every channel.
        cases.push_back(
            {"16-bit RGBA", s, {packARGB(255, 255, 128, 0), packARGB(128, 128, 128, 128)}});
    }
    {
        PngRecipe s;
        s.width = 2;
        s.colorType = PNG_COLOR_TYPE_RGB;
        s.bitDepth = 16;
        // Three 16-bit samples per pixel, high byte first: 0x1234 comes down to 0x12 and 0xABCD to
        // 0xAB.
        s.rows = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
        cases.push_back(
            {"16-bit RGB", s, {packARGB(255, 0x12, 0xAB, 0), packARGB(255, 255, 0, 0)}});
    }
    {
        PngRecipe s;
        s.width = 8;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.bitDepth = 1;
        // The leftmost pixel is the highest bit, and 1 means white.
        s.rows = {0b10100000};
        const uint32_t w = packARGB(255, 255, 255, 255), k = packARGB(255, 0, 0, 0);
        cases.push_back({"1-bit grey", s, {w, k, w, k, k, k, k, k}});
    }
    {
        PngRecipe s;
        s.width = 2;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.rows = {200, 7};
        s.greyTrns = true;
        // Equals the second sample, so that pixel turns transparent while 200 stays opaque.
        s.greyTrnsValue = 7;
        cases.push_back({"grey with tRNS", s, {packARGB(255, 200, 200, 200), 0}});
    }
    {
        PngRecipe s;
        s.width = 2;
        s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        // Pairs of grey and alpha: 200 at 255 stays, 200 at 0 becomes 0.
        s.rows = {200, 255, 200, 0};
        cases.push_back({"grey with alpha", s, {packARGB(255, 200, 200, 200), 0}});
    }
    return cases;
}

TEST_F(PNGTest, EveryColourTypeDecodesToPremultipliedARGB) {
    for (const auto& c : colourTypeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes png = writePng(c.recipe);
        auto image = ImageDecoder::decode(png.data(), png.size());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->frames.size(), 1u);
        EXPECT_EQ(image->frames[0].width, c.recipe.width);
        EXPECT_EQ(image->frames[0].height, c.recipe.height);
        EXPECT_EQ(image->frames[0].pixels, c.expected);
    }
}

TEST_F(PNGTest, InterlacedDecodesLikeSequential) {
    PngRecipe s;
    s.width = 13;
    s.height = 11;  // not a multiple of the 8×8 pass grid
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    Lcg rng{3};
    // 13 * 11 * 4 = 572 random bytes. Both files use the same rows, as writePng expects whole rows
    // in either mode.
    for (int i = 0; i < s.width * s.height * 4; ++i) s.rows.push_back(rng.next());
    const Bytes sequential = writePng(s);
    s.interlaced = true;
    const Bytes interlaced = writePng(s);
    // Proves that the interlace flag reached the file; otherwise the comparison below would set a
    // picture against itself.
    ASSERT_NE(sequential, interlaced);

    auto a = ImageDecoder::decode(sequential.data(), sequential.size());
    auto b = ImageDecoder::decode(interlaced.data(), interlaced.size());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->frames[0].pixels, b->frames[0].pixels);
}

TEST_F(PNGTest, HeaderOverThePixelLimitIsRefusedBeforeReadingPixels) {
    // Only the header exists: a decoder that allocated first would fail
    // later as damaged data, with a warning instead of the limit's error.
    const Bytes png = pngHeaderOnly(10000, 10000);
    EXPECT_FALSE(ImageDecoder::decode(png.data(), png.size()));
    const auto errs = errors();
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_NE(errs[0].find("10000x10000"), std::string::npos) << errs[0];

    // Just within the limit the same header is merely incomplete.
    const Bytes fits = pngHeaderOnly(10000, 5000);
    EXPECT_FALSE(ImageDecoder::decode(fits.data(), fits.size()));
    // The count is still the one error from the larger header: 10000 * 5000 = 50 million pixels
    // raise no new one.
    EXPECT_EQ(errors().size(), 1u);
    // The incomplete file is reported as a warning, which tells damaged data apart from a refused
    // size.
    EXPECT_FALSE(warnings().empty());
}

}  // namespace
}  // namespace imageio_test
