// The format is told by the bytes; damaged input of every format gives no
// image or a consistent one, never a crash; input limits hold for all.
#include "Foundation/NSData.h"
#include "ImageIO/ImageDecoder.h"
#include "ImageIO/ImageEncoder.h"
#include "ImageTestSupport.h"

namespace imageio_test {
namespace {

using DecoderTest = ImageIOTest;

// Gives a well-formed file in the wanted format, built afresh on each call. A format without a
// case gives empty bytes.
Bytes sample(ImageFormat format) {
    // Noise, so that image data rather than tables makes most of each file.
    const ImageFrame f = noiseFrame(48, 40);
    switch (format) {
        case ImageFormat::JPEG:
            return ImageEncoder::encodeJPEG(f, 0.8)->vector();
        case ImageFormat::PNG:
            return ImageEncoder::encodePNG(f)->vector();
        case ImageFormat::WebP:
            return ImageEncoder::encodeWebP(f, 0.8)->vector();
        case ImageFormat::GIF: {
            GifRecipe s;
            s.width = 16;
            s.height = 16;
            s.loopCount = 0;
            // The fixed seed gives the same indices on every run, so a mutation hits the same data
            // each time.
            Lcg rng{1};
            for (int i = 0; i < 3; ++i) {
                // The disposal runs through 0, 1 and 2, so damaged files also reach the code that
                // keeps and clears frames.
                GifFrameRecipe fr{.width = 16, .height = 16, .disposal = i, .delayCs = 5};
                for (int p = 0; p < 256; ++p) fr.indices.push_back(rng.next() % 4);
                s.frames.push_back(fr);
            }
            return writeGif(s);
        }
        default:
            return {};
    }
}

TEST_F(DecoderTest, FormatIsToldByTheLeadingBytes) {
    // The length is given apart from the bytes because the RIFF cases contain zeros that would end
    // a C string. JPEG needs three bytes and PNG all eight, and one byte less gives Unknown. WAVE
    // shares the RIFF start with WebP, so the name at byte 8 has to be checked as well.
    const struct {
        const char* bytes;
        size_t length;
        ImageFormat format;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0", 4, ImageFormat::JPEG},
        {"\xFF\xD8\xFF", 3, ImageFormat::JPEG},
        {"\xFF\xD8", 2, ImageFormat::Unknown},
        {"\x89PNG\r\n\x1A\n", 8, ImageFormat::PNG},
        {"\x89PNG\r\n\x1A", 7, ImageFormat::Unknown},
        {"GIF87a", 6, ImageFormat::GIF},
        {"GIF89a", 6, ImageFormat::GIF},
        {"GIF88a", 6, ImageFormat::Unknown},
        {"RIFF\0\0\0\0WEBPVP8 ", 16, ImageFormat::WebP},
        {"RIFF\0\0\0\0WAVEfmt ", 16, ImageFormat::Unknown},
        {"<html>", 6, ImageFormat::Unknown},
        {"", 0, ImageFormat::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageDecoder::formatOf(reinterpret_cast<const uint8_t*>(c.bytes), c.length),
                  c.format)
            << c.bytes;
    }
    // A null pointer must be answered without reading, even when the length claims ten bytes.
    EXPECT_EQ(ImageDecoder::formatOf(nullptr, 10), ImageFormat::Unknown);
    // A PNG named .jpg is still a PNG.
    EXPECT_EQ(ImageDecoder::formatOf(NSData(sample(ImageFormat::PNG))), ImageFormat::PNG);
}

TEST_F(DecoderTest, NothingDecodesFromNothing) {
    EXPECT_FALSE(ImageDecoder::decode(nullptr, 100));
    EXPECT_FALSE(ImageDecoder::decode(NSData()));
    EXPECT_FALSE(ImageDecoder::decode(NSData::fromString("not an image at all")));
    // Input that is no image at all is an ordinary outcome and must not be logged as an error.
    EXPECT_TRUE(errors().empty());
}

// Every frame of a decoded image is complete and as large as it says.
void expectConsistent(const DecodedImage& image) {
    // A failed ASSERT leaves only this function; the test that called it goes on with its next
    // mutation.
    ASSERT_FALSE(image.frames.empty());
    for (const auto& f : image.frames) {
        ASSERT_GT(f.width, 0);
        ASSERT_GT(f.height, 0);
        // Width is widened before the multiplication, so the product is not computed in int.
        ASSERT_EQ(f.pixels.size(), static_cast<size_t>(f.width) * f.height);
        for (uint32_t p : f.pixels) {
            // Premultiplied: no channel above alpha.
            ASSERT_LE(redOf(p), alphaOf(p));
            ASSERT_LE(greenOf(p), alphaOf(p));
            ASSERT_LE(blueOf(p), alphaOf(p));
        }
    }
}

// Either still demands a consistent image if one comes back; it only leaves open whether one does.
enum class Expect { Nothing, Image, Either };

struct Mutation {
    const char* name;
    // Changes the bytes in place. As a plain function pointer it takes only lambdas that capture
    // nothing, so a mutation that needs state, such as a random source, creates it inside.
    void (*apply)(Bytes&);
    // What each format gives after the mutation: JPEG, PNG, GIF, WebP.
    Expect jpeg, png, gif, webp;
};

// Mutations that overwrite bytes start at 12 or later, which leaves the leading bytes intact: the
// file is still recognised and the damage reaches the decoder itself. PNG gives nothing for any of
// them, and only doubling, which adds bytes after a whole file, leaves it decodable.
const Mutation kMutations[] = {
    {"cut to the magic", [](Bytes& b) { b.resize(8); }, Expect::Nothing, Expect::Nothing,
     Expect::Nothing, Expect::Nothing},
    {"cut to 40 bytes", [](Bytes& b) { b.resize(40); }, Expect::Nothing, Expect::Nothing,
     Expect::Nothing, Expect::Nothing},
    // JPEG decodes what there is; GIF keeps its complete frames.
    {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }, Expect::Image, Expect::Nothing,
     Expect::Image, Expect::Nothing},
    {"last byte gone", [](Bytes& b) { b.pop_back(); }, Expect::Image, Expect::Nothing,
     Expect::Image, Expect::Nothing},
    {"middle zeroed",
     [](Bytes& b) { std::fill(b.begin() + b.size() / 3, b.begin() + b.size() / 2, 0); },
     Expect::Either, Expect::Nothing, Expect::Either, Expect::Either},
    {"middle flipped",
     [](Bytes& b) {
         // XOR with a nonzero value changes every byte in the range, whereas zeroing leaves bytes
         // that were already zero as they were.
         for (size_t i = b.size() / 3; i < b.size() / 2; ++i) b[i] ^= 0xA5;
     },
     Expect::Either, Expect::Nothing, Expect::Either, Expect::Either},
    {"header bytes 12-23 set", [](Bytes& b) { std::fill(b.begin() + 12, b.begin() + 24, 0xFF); },
     Expect::Either, Expect::Nothing, Expect::Either, Expect::Either},
    {"header bytes 12-23 zeroed", [](Bytes& b) { std::fill(b.begin() + 12, b.begin() + 24, 0); },
     Expect::Either, Expect::Nothing, Expect::Either, Expect::Either},
    {"random bytes after the magic",
     [](Bytes& b) {
         Lcg rng{99};
         for (size_t i = 12; i < b.size(); i += 7) b[i] = rng.next();
     },
     Expect::Either, Expect::Nothing, Expect::Either, Expect::Either},
    {"doubled", [](Bytes& b) { b.insert(b.end(), b.begin(), b.end()); }, Expect::Image,
     Expect::Image, Expect::Image, Expect::Either},
};

TEST_F(DecoderTest, DamagedInputNeverCrashes) {
    for (ImageFormat format :
         {ImageFormat::JPEG, ImageFormat::PNG, ImageFormat::GIF, ImageFormat::WebP}) {
        const Bytes original = sample(format);
        // The fixed cuts and fills reach no further than byte 40, so this makes sure that each one
        // lies inside the file and that resizing shortens it.
        ASSERT_GT(original.size(), 64u);
        for (const auto& m : kMutations) {
            SCOPED_TRACE(testing::Message()
                         << "format " << static_cast<int>(format) << ", " << m.name);
            // Each mutation works on a fresh copy, so damage does not add up from one to the next.
            Bytes bytes = original;
            m.apply(bytes);
            const Expect expect = format == ImageFormat::JPEG  ? m.jpeg
                                  : format == ImageFormat::PNG ? m.png
                                  : format == ImageFormat::GIF ? m.gif
                                                               : m.webp;
            auto image = ImageDecoder::decode(bytes.data(), bytes.size());
            // Runs whatever the table expects, so a partly decoded image must still have full
            // pixel buffers and premultiplied colours.
            if (image) expectConsistent(*image);
            if (expect == Expect::Nothing) {
                EXPECT_FALSE(image);
            } else if (expect == Expect::Image) {
                EXPECT_TRUE(image);
            }
        }
    }
    // Damage is not a limit: warnings only.
    EXPECT_TRUE(errors().empty());
}

TEST_F(DecoderTest, InputOverThirtyMegabytesIsRefusedUnread) {
    Bytes big = sample(ImageFormat::PNG);
    const size_t limit = ImageDecodeLimits{}.maxInputBytes;
    EXPECT_EQ(limit, 30u * 1024 * 1024);
    // Zeros follow a whole PNG, so the size alone, one byte over, can cause the refusal.
    big.resize(limit + 1, 0);
    EXPECT_FALSE(ImageDecoder::decode(big.data(), big.size()));
    ASSERT_EQ(errors().size(), 1u);
    // The message must name the size that was refused, 31457281 bytes, and not just the limit of
    // 31457280.
    EXPECT_NE(errors()[0].find(std::to_string(limit + 1)), std::string::npos) << errors()[0];
    // The same PNG with trailing bytes up to the limit decodes.
    big.resize(limit);
    EXPECT_TRUE(ImageDecoder::decode(big.data(), big.size()));
}

}  // namespace
}  // namespace imageio_test
