// JPEG decoding and encoding: lossy round trips within a tolerance, grey
// files, EXIF orientation, quality mapping, transparency, truncation.
#include "ImageIO/ImageCodecs.h"
#include "ImageIO/ImageDecoder.h"
#include "ImageIO/ImageEncoder.h"
#include "ImageTestSupport.h"

namespace imageio_test {
namespace {

using JPEGTest = ImageIOTest;

// Returns empty bytes when encoding fails. The EXPECT records the failure but lets the caller go
// on, since a fatal assertion cannot be used in a function with a result.
Bytes jpegOf(const ImageFrame& f, double quality = 0.95) {
    auto data = ImageEncoder::encodeJPEG(f, quality);
    EXPECT_TRUE(data);
    return data ? data->vector() : Bytes{};
}

TEST_F(JPEGTest, EncodedFrameDecodesWithinTolerance) {
    const ImageFrame original = gradientFrame(40, 30);
    const Bytes jpeg = jpegOf(original);
    EXPECT_EQ(ImageDecoder::formatOf(jpeg.data(), jpeg.size()), ImageFormat::JPEG);
    auto image = ImageDecoder::decode(jpeg.data(), jpeg.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->frames.size(), 1u);
    EXPECT_EQ(image->format, ImageFormat::JPEG);
    EXPECT_EQ(image->orientation, ImageOrientation::Up);
    const ImageFrame& f = image->frames[0];
    // Quantisation and colour conversion move every channel a little, so the check allows 12
    // levels. The smooth gradient keeps the error small; noise would not fit such a bound.
    EXPECT_LE(maxDistance(f, original), 12);
    for (uint32_t p : f.pixels) ASSERT_EQ(alphaOf(p), 255);
}

TEST_F(JPEGTest, GreyFileDecodesToEqualChannels) {
    Bytes grey;
    for (int y = 0; y < 16; ++y) {
        // The values run from 0 to 23 * 10 = 230, so they fit a byte without wrapping. Rows are
        // identical, which lets the check below look at a single one.
        for (int x = 0; x < 24; ++x) grey.push_back(static_cast<uint8_t>(x * 10));
    }
    const Bytes jpeg = writeGreyJpeg(24, 16, grey);
    auto image = ImageDecoder::decode(jpeg.data(), jpeg.size());
    ASSERT_TRUE(image);
    const ImageFrame& f = image->frames[0];
    ASSERT_EQ(f.width, 24);
    ASSERT_EQ(f.height, 16);
    for (int x = 0; x < 24; ++x) {
        const uint32_t p = f.pixel(x, 8);
        EXPECT_EQ(redOf(p), greenOf(p));
        EXPECT_EQ(greenOf(p), blueOf(p));
        // The tolerance is below the step of 10 between columns, so a picture shifted by one
        // column would be noticed.
        EXPECT_NEAR(redOf(p), x * 10, 6) << "x=" << x;
        EXPECT_EQ(alphaOf(p), 255);
    }
}

TEST_F(JPEGTest, AdobeCmykIsReadInverted) {
    // libjpeg marks CMYK files with the Adobe segment, and files so marked
    // hold inverted ink values (255 = no ink), as Photoshop writes them.
    const struct {
        uint8_t c, m, y, k;
        // With inverted inks each channel is ink * k / 255: k = 128 with full values elsewhere
        // gives 255 * 128 / 255 = 128, and c = 0 leaves red at 0.
        uint32_t expected;
    } cases[] = {{255, 255, 255, 255, packARGB(255, 255, 255, 255)},
                 {255, 0, 255, 255, packARGB(255, 255, 0, 255)},
                 {0, 255, 255, 255, packARGB(255, 0, 255, 255)},
                 {255, 255, 255, 0, packARGB(255, 0, 0, 0)},
                 {255, 255, 255, 128, packARGB(255, 128, 128, 128)}};
    for (const auto& c : cases) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = 8;
        cinfo.image_height = 8;
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 100, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        Bytes row;
        // Every pixel is the same, so there is no detail for the compression to lose, and with
        // quality 100 a tolerance of 3 is enough.
        for (int x = 0; x < 8; ++x) row.insert(row.end(), {c.c, c.m, c.y, c.k});
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        const Bytes jpeg(buffer, buffer + size);
        std::free(buffer);

        auto image = ImageDecoder::decode(jpeg.data(), jpeg.size());
        ASSERT_TRUE(image);
        EXPECT_LE(channelDistance(image->frames[0].pixel(4, 4), c.expected), 3)
            << int(c.c) << "," << int(c.m) << "," << int(c.y) << "," << int(c.k);
    }
}

TEST_F(JPEGTest, QualityMapsToLibjpegScale) {
    const struct {
        double quality;
        int expected;
    } cases[] = {{0.0, 1},    {0.004, 1},   {0.005, 1}, {0.015, 2}, {0.5, 50}, {0.7, 70},
                 {0.994, 99}, {0.995, 100}, {1.0, 100}, {-3, 1},    {7, 100},  {std::nan(""), 1}};
    // The quality is multiplied by 100, rounded and held within 1 to 100: 0.015 gives 1.5 and so
    // 2, 0.994 gives 99. Values outside the range go to the nearer end, and NaN goes to 1.
    for (const auto& c : cases) {
        EXPECT_EQ(ImageEncoder::jpegQuality(c.quality), c.expected) << c.quality;
    }
    // And the mapping reaches the encoder: lower quality, fewer bytes.
    const ImageFrame f = noiseFrame(64, 64);
    EXPECT_LT(jpegOf(f, 0.1).size(), jpegOf(f, 0.9).size());
}

TEST_F(JPEGTest, TransparencyIsCompositedOntoBlack) {
    ImageFrame f;
    f.width = 16;
    f.height = 16;
    // Left half fully transparent, right half half-transparent white.
    for (int y = 0; y < 16; ++y) {
        // The pixels are premultiplied, so 128 in each channel at alpha 128 is white at half
        // strength. Over black nothing is added and the channels stay 128.
        for (int x = 0; x < 16; ++x) f.pixels.push_back(x < 8 ? 0u : packARGB(128, 128, 128, 128));
    }
    auto image = ImageDecoder::decode(ImageEncoder::encodeJPEG(f, 1.0).value());
    ASSERT_TRUE(image);
    // The edge at x = 8 falls on the border of the 8×8 blocks, so compression of one half does not
    // spill into the other, and columns 2 and 13 each show their own half.
    EXPECT_LE(channelDistance(image->frames[0].pixel(2, 8), packARGB(255, 0, 0, 0)), 4);
    EXPECT_LE(channelDistance(image->frames[0].pixel(13, 8), packARGB(255, 128, 128, 128)), 4);
}

TEST_F(JPEGTest, EmptyFrameEncodesToNothing) {
    // There are no pixels to encode, so the result is empty rather than a file of size zero by
    // zero.
    EXPECT_FALSE(ImageEncoder::encodeJPEG(ImageFrame{}, 0.8));
}

TEST_F(JPEGTest, ExifOrientationIsRead) {
    const Bytes jpeg = jpegOf(gradientFrame(8, 8));
    for (bool bigEndian : {false, true}) {
        for (uint16_t value = 1; value <= 8; ++value) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "MM " : "II ") << value);
            ExifRecipe recipe;
            recipe.bigEndian = bigEndian;
            recipe.orientation = value;
            const Bytes tagged = withSegment(jpeg, exifSegment(recipe));
            auto image = ImageDecoder::decode(tagged.data(), tagged.size());
            ASSERT_TRUE(image);
            // The enumerators carry the numbers of the Exif tag, which is why a plain cast can be
            // compared with the value written.
            EXPECT_EQ(static_cast<int>(image->orientation), value);
            EXPECT_EQ(image->frames[0].width, 8);
        }
    }
    // Pins the two quarter turns, which are easily swapped: the loop above compares numbers only
    // and would not notice exchanged names.
    EXPECT_EQ(ImageOrientation::Right, static_cast<ImageOrientation>(6));
    EXPECT_EQ(ImageOrientation::Left, static_cast<ImageOrientation>(8));
}

TEST_F(JPEGTest, MalformedExifMeansUpAndStillDecodes) {
    const Bytes jpeg = jpegOf(gradientFrame(8, 8));
    const struct {
        const char* name;
        // An uncut payload has 32 bytes. Cutting 8 ends it just before the orientation value, and
        // cutting 24 leaves the 6-byte Exif prefix and the two byte-order letters. The offset
        // 0xFFFFFFFF plus the 2 bytes of the entry count wraps to 1 in 32 bits, which would pass a
        // bounds check done in that width.
        ExifRecipe recipe;
    } cases[] = {
        {"value 0", {.orientation = 0}},
        {"value 9", {.orientation = 9}},
        {"LONG type", {.orientation = 6, .type = 4}},
        {"IFD past the end", {.orientation = 6, .ifdOffset = 0xFFFFFFF0u}},
        {"IFD offset wraps", {.orientation = 6, .ifdOffset = 0xFFFFFFFFu}},
        {"entry count past the end", {.orientation = 6, .entryCount = 0xFFFF, .cut = 6}},
        {"entry cut short", {.orientation = 6, .cut = 8}},
        {"not Exif", {.orientation = 6, .magic = "Exix"}},
        {"header only", {.orientation = 6, .cut = 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tagged = withSegment(jpeg, exifSegment(c.recipe));
        auto image = ImageDecoder::decode(tagged.data(), tagged.size());
        // Damaged metadata costs only the orientation; the picture itself must still come out.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->orientation, ImageOrientation::Up);
    }
    // Byte-order marks other than II and MM are not TIFF.
    Bytes bad = exifSegment({.orientation = 6});
    bad[10] = 'X';  // after FF E1, length, "Exif\0\0"
    // The function takes the segment's payload, so the marker and the length, 4 bytes together,
    // are skipped.
    EXPECT_EQ(platform::detail::exifOrientation(bad.data() + 4, bad.size() - 4),
              ImageOrientation::Up);
    // A null pointer must give Up even with a nonzero length beside it.
    EXPECT_EQ(platform::detail::exifOrientation(nullptr, 100), ImageOrientation::Up);
}

TEST_F(JPEGTest, TruncatedFileDecodesWhatThereIs) {
    const ImageFrame original = gradientFrame(64, 64);
    const Bytes jpeg = jpegOf(original);
    // Cuts within the scan data and leaves no end-of-image marker, as in an interrupted download.
    const Bytes head(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3));
    auto image = ImageDecoder::decode(head.data(), head.size());
    ASSERT_TRUE(image);
    const ImageFrame& f = image->frames[0];
    ASSERT_EQ(f.width, 64);
    ASSERT_EQ(f.height, 64);
    // The top rows arrived; the bottom row did not and is filled.
    EXPECT_LE(channelDistance(f.pixel(10, 0), original.pixel(10, 0)), 12);
    // The original corner is (255, 255, 128). A difference over 40 is far beyond the tolerance of
    // 12, so it shows filler and not compression loss.
    EXPECT_GT(channelDistance(f.pixel(63, 63), original.pixel(63, 63)), 40);
}

// A progressive JPEG of 8×8 noise with the given number of scans (up to
// 2080): a DC scan, then each AC coefficient of each component alone, first
// at its coarsest bit and refined one bit per scan.
Bytes progressiveJpeg(size_t maxScans) {
    std::vector<jpeg_scan_info> script;
    // One scan holds the DC values of all three components. AC scans may hold only one component
    // each, so the loops below give every coefficient its own.
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int component = 0; component < 3; ++component) {
        for (int k = 1; k < 64; ++k) {
            // The first scan leaves out the 10 lowest bits and the inner loop adds them back one
            // by one, 11 scans per coefficient: 1 + 3 * 63 * 11 = 2080.
            script.push_back({1, {component, 0, 0, 0}, k, k, 0, 10});
            for (int al = 9; al >= 0; --al) {
                script.push_back({1, {component, 0, 0, 0}, k, k, al + 1, al});
            }
        }
    }
    // Scans dropped from the end leave a valid, coarser picture.
    while (script.size() > maxScans) script.pop_back();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Set after jpeg_set_defaults, which clears the scan script. libjpeg keeps only the pointer,
    // so `script` must live until compression is finished.
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&cinfo, TRUE);
    Lcg rng{17};
    // One row is 8 pixels of 3 bytes. It is refilled with new noise for each scanline.
    Bytes row(24);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (auto& b : row) b = rng.next();
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST_F(JPEGTest, ProgressiveFilesDecodeUpToAThousandScans) {
    // Each scan costs a pass over the coefficients; a file of a few bytes
    // per scan could otherwise keep the decoder busy for a long time.
    const struct {
        size_t scans;
        bool decodes;
    } cases[] = {{10, true}, {1000, true}, {1001, false}, {2080, false}};
    for (const auto& c : cases) {
        const Bytes jpeg = progressiveJpeg(c.scans);
        // 1000 and 1001 scans lie on either side of the limit, so a change of it by one shows
        // here.
        EXPECT_EQ(ImageDecoder::decode(jpeg.data(), jpeg.size()).has_value(), c.decodes) << c.scans;
    }
}

TEST_F(JPEGTest, HeaderOverThePixelLimitIsRefused) {
    Bytes jpeg = jpegOf(gradientFrame(8, 8));
    // Baseline frame header FF C0: length(2) precision(1) height(2) width(2).
    const uint8_t marker[] = {0xFF, 0xC0};
    auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
    // Fatal, because the writes below would go past the end if the marker were not found.
    ASSERT_NE(sof, jpeg.end());
    const size_t at = static_cast<size_t>(sof - jpeg.begin());
    jpeg[at + 5] = 0xFF, jpeg[at + 6] = 0xDC;  // 65500 rows, libjpeg's largest
    jpeg[at + 7] = 0x03, jpeg[at + 8] = 0x20;  // 800 columns: 52.4 megapixels
    // The data behind the header still describes 8×8 pixels, so the refusal has to come from the
    // stated size alone.
    EXPECT_FALSE(ImageDecoder::decode(jpeg.data(), jpeg.size()));
    ASSERT_EQ(errors().size(), 1u);
    // The message gives width before height, the reverse of their order in the frame header.
    EXPECT_NE(errors()[0].find("800x65500"), std::string::npos) << errors()[0];
}

}  // namespace
}  // namespace imageio_test
