/*
 * Makes PNG, JPEG and GIF files in memory for the image tests and gives them a common fixture and
 * pixel comparisons. Pixels come from the gradient and noise frames or from raw rows in a recipe;
 * the write functions pass them through libpng, libjpeg or giflib and return the encoded bytes, so
 * decoders can be tried on files their own encoders did not make. Where a test needs incomplete or
 * damaged content, such as a lone PNG header or a broken Exif block, the bytes are assembled by
 * hand. Random content comes from a seeded generator, so a failing test fails the same way again.
 */
#pragma once
// Test images, made at test time with the codec libraries themselves, and
// helpers to compare decoded pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "ImageIO/ImageTypes.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace imageio_test {

using Bytes = std::vector<uint8_t>;
using platform::imageio::alphaOf;
using platform::imageio::blueOf;
using platform::imageio::greenOf;
using platform::imageio::packARGB;
using platform::imageio::redOf;

// Every test runs in the harness: virtual clock, temporary home, and the
// log capture for the error lines of refused input.
class ImageIOTest : public ::testing::Test {
  protected:
    // Declared before log_, so it is constructed first and destroyed last: the log capture lives
    // entirely within the harness's lifetime.
    platform::testing::Harness harness_;
    kits::testing::LogCapture log_;

    // Reading does not empty the capture. Tests rely on the count growing, for example from 1 to 2
    // after a second refusal.
    std::vector<std::string> errors() const { return log_.texts(kits::LogFlag::Error); }
    std::vector<std::string> warnings() const { return log_.texts(kits::LogFlag::Warning); }
};

// A deterministic pseudo-random byte stream (noise compresses badly, so
// encoded sizes grow with the rows).
struct Lcg {
    uint32_t state;
    uint8_t next() {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same bytes on
        // every platform.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; with an
        // odd multiplier and increment the lowest bit merely alternates.
        return static_cast<uint8_t>(state >> 24);
    }
};

// A frame of opaque, smoothly varying colours (JPEG-friendly).
inline ImageFrame gradientFrame(int width, int height) {
    ImageFrame f;
    f.width = width;
    f.height = height;
    f.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red runs from 0 at the left to 255 at the right, green likewise from top to bottom:
            // with width 40, x = 39 gives 39 * 255 / 39 = 255. The max keeps a frame one pixel
            // wide or high from dividing by zero.
            f.pixels[static_cast<size_t>(y) * width + x] = packARGB(
                255, (x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), 128);
        }
    }
    return f;
}

// A frame of noise with every alpha level, premultiplied.
inline ImageFrame noiseFrame(int width, int height, uint32_t seed = 7) {
    Lcg rng{seed};
    ImageFrame f;
    f.width = width;
    f.height = height;
    for (int i = 0; i < width * height; ++i) {
        // Separate declarators are evaluated left to right, unlike function arguments, so the
        // channel order is fixed for a given seed.
        const uint8_t r = rng.next(), g = rng.next(), b = rng.next(), a = rng.next();
        f.pixels.push_back(platform::imageio::premultiply(r, g, b, a));
    }
    return f;
}

// Compares the four bytes separately, alpha included, and returns the largest gap: 0xFF000000
// against 0xFF030001 gives 3.
inline int channelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The bytes become int before the subtraction; as unsigned values a negative difference
        // would wrap to a huge number.
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return worst;
}

// The largest per-channel difference between two frames of the same size.
inline int maxDistance(const ImageFrame& a, const ImageFrame& b) {
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // 256 is one more than two bytes can differ, so every tolerance check fails, and the loop
    // below never indexes past the shorter frame.
    if (a.pixels.size() != b.pixels.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        worst = std::max(worst, channelDistance(a.pixels[i], b.pixels[i]));
    }
    return worst;
}

// A frame written as rows of letters, one per pixel: R, G, B, W(hite),
// K (black), and '.' for transparent. Rows separated by spaces.
inline uint32_t letterColour(char c) {
    switch (c) {
        case 'R':
            return packARGB(255, 255, 0, 0);
        case 'G':
            return packARGB(255, 0, 255, 0);
        case 'B':
            return packARGB(255, 0, 0, 255);
        case 'W':
            return packARGB(255, 255, 255, 255);
        case 'K':
            return packARGB(255, 0, 0, 0);
        // '.' lands here together with any letter not listed, so an unknown letter also means a
        // transparent pixel.
        default:
            return 0;
    }
}
inline std::string lettersOf(const ImageFrame& f) {
    std::string out;
    for (int y = 0; y < f.height; ++y) {
        if (y > 0) out += ' ';
        for (int x = 0; x < f.width; ++x) {
            const uint32_t p = f.pixel(x, y);
            // Stays '?' when no letter matches exactly. There is no tolerance, so this suits
            // lossless images only; a 2×2 frame may read "RG .K".
            char c = '?';
            for (char l : std::string("RGBWK.")) {
                if (letterColour(l) == p) c = l;
            }
            out += c;
        }
    }
    return out;
}

// --- PNG through libpng ------------------------------------------------------

struct PngRecipe {
    int width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    // Entry i is the alpha of palette colour i. The list may be shorter than the palette; the
    // remaining colours are then opaque.
    std::vector<uint8_t> trnsAlpha;  // palette alpha
    // A separate flag, since 0 is itself a valid grey value to make transparent.
    bool greyTrns = false;           // tRNS for a grey image
    uint16_t greyTrnsValue = 0;
    Bytes rows;  // packed rows as libpng expects them (16-bit big-endian)
};

inline Bytes writePng(const PngRecipe& s) {
    Bytes out;
    // The null handlers leave libpng's defaults, which abort the process on an error when no
    // setjmp is in place, so a recipe must be one that libpng accepts.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The lambdas capture nothing so that they convert to C function pointers; `out` travels as
    // the io pointer instead. The empty flush function is needed because libpng's default one
    // would treat that pointer as a FILE.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    }
    if (!s.trnsAlpha.empty()) {
        png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
    }
    // For grey images tRNS names one sample value instead of a list of alphas, hence the null
    // array and the count of 0.
    if (s.greyTrns) {
        png_color_16 grey{};
        grey.gray = s.greyTrnsValue;
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // Rows are rounded up to whole bytes: four 2-bit pixels take 1 byte, two 16-bit RGBA pixels
    // take 16. The recipe's rows must hold this many bytes times the height, also when interlaced,
    // as libpng picks out the passes itself.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows;
    for (int y = 0; y < s.height; ++y) {
        rows.push_back(const_cast<png_bytep>(s.rows.data() + rowBytes * y));
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline uint32_t crc32Of(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBE32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A PNG signature and one IHDR with a correct CRC, nothing after it.
inline Bytes pngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length counts the data alone: 4 + 4 bytes of size and 5 single-byte fields. Type and CRC
    // are left out.
    putBE32(b, 13);
    // The CRC covers type and data but not the length, here 4 + 13 = 17 bytes. An index is kept
    // because growing the vector may move its storage.
    const size_t typeAt = b.size();
    for (char c : std::string("IHDR")) b.push_back(static_cast<uint8_t>(c));
    putBE32(b, width);
    putBE32(b, height);
    // Bit depth 8, colour type 6 (RGBA), then the standard compression and filter methods and no
    // interlacing.
    b.insert(b.end(), {8, 6, 0, 0, 0});
    putBE32(b, crc32Of(b.data() + typeAt, b.size() - typeAt));
    return b;
}

// --- JPEG through libjpeg ------------------------------------------------------

// A greyscale JPEG (one component) of the given luminance rows.
inline Bytes writeGreyJpeg(int width, int height, const Bytes& grey, int quality = 95) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it while writing; pointer and size are final
    // only after jpeg_finish_compress. The caller frees it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first, and the quality follows because
    // this call resets the tables.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(grey.data() + cinfo.next_scanline * width);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// An APP1 "Exif" segment whose IFD0 holds one orientation entry.
struct ExifRecipe {
    bool bigEndian = false;
    uint16_t orientation = 1;
    uint16_t type = 3;       // SHORT
    // The IFD is always written at 8, right after the 8-byte TIFF header; another value makes the
    // offset point elsewhere.
    uint32_t ifdOffset = 8;  // from the byte-order mark
    // Only the stated count changes; a single entry is written whatever it says.
    uint16_t entryCount = 1;
    const char* magic = "Exif";
    // The segment length is computed after the cut, so the JPEG around it stays well formed and
    // only the Exif content is short.
    size_t cut = 0;  // drop this many bytes from the segment's end
};

inline Bytes exifSegment(const ExifRecipe& s) {
    Bytes tiff;
    auto u16 = [&](uint16_t v) {
        if (s.bigEndian) {
            tiff.push_back(v >> 8), tiff.push_back(v & 0xFF);
        } else {
            tiff.push_back(v & 0xFF), tiff.push_back(v >> 8);
        }
    };
    auto u32 = [&](uint32_t v) {
        if (s.bigEndian) {
            u16(v >> 16), u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF), u16(v >> 16);
        }
    };
    tiff.push_back(s.bigEndian ? 'M' : 'I');
    tiff.push_back(s.bigEndian ? 'M' : 'I');
    u16(42);
    u32(s.ifdOffset);
    u16(s.entryCount);
    // One unrelated entry first would be as valid; the orientation entry:
    u16(0x0112);
    u16(s.type);
    u32(1);
    // A SHORT fills the first two of the four value bytes in either byte order; the zero after it
    // pads the rest.
    u16(s.orientation);
    u16(0);
    u32(0);  // no next IFD
    Bytes payload(s.magic, s.magic + std::strlen(s.magic));
    payload.push_back(0);
    payload.push_back(0);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    payload.resize(payload.size() - std::min(s.cut, payload.size()));
    Bytes seg = {0xFF, 0xE1};
    // The length includes its own two bytes but not the marker: an uncut payload of 6 + 26 = 32
    // bytes gives 34.
    const size_t len = payload.size() + 2;
    seg.push_back(static_cast<uint8_t>(len >> 8));
    seg.push_back(static_cast<uint8_t>(len & 0xFF));
    seg.insert(seg.end(), payload.begin(), payload.end());
    return seg;
}

// The JPEG with `segment` placed right after its start-of-image marker.
inline Bytes withSegment(const Bytes& jpeg, const Bytes& segment) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// --- GIF through giflib ------------------------------------------------------

struct GifFrameRecipe {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> indices;  // width * height, rows top to bottom
    int disposal = 0;
    int delayCs = 0;
    int transparentIndex = -1;
    bool interlaced = false;
    // When false, disposal, delay and transparentIndex are not written at all.
    bool control = true;  // write a graphic control extension
};

struct GifRecipe {
    int width = 1, height = 1;
    std::vector<GifColorType> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    int loopCount = -1;  // -1: no NETSCAPE2.0 extension
    std::vector<GifFrameRecipe> frames;
};

inline Bytes writeGif(const GifRecipe& s) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* d, int n) {
            auto* o = static_cast<Bytes*>(g->UserData);
            o->insert(o->end(), d, d + n);
            return n;
        },
        &error);
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours = s.colours;
    // giflib accepts only colour tables whose size is a power of two, so 5 colours are padded with
    // black to 8.
    size_t size = 2;
    while (size < colours.size()) size *= 2;
    colours.resize(size, GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifPutScreenDesc(gif, s.width, s.height, 8, 0, map);
    if (s.loopCount >= 0) {
        // The loop count is stored low byte first: 300 becomes 1, 44, 1. A count of 0 means
        // endless repetition.
        const uint8_t loop[3] = {1, static_cast<uint8_t>(s.loopCount & 0xFF),
                                 static_cast<uint8_t>(s.loopCount >> 8)};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const auto& f : s.frames) {
        if (f.control) {
            // Disposal sits above the two lowest bits and bit 0 announces a transparent index:
            // disposal 2 with transparency gives 9.
            const uint8_t gce[4] = {
                static_cast<uint8_t>((f.disposal << 2) | (f.transparentIndex >= 0 ? 1 : 0)),
                static_cast<uint8_t>(f.delayCs & 0xFF), static_cast<uint8_t>(f.delayCs >> 8),
                static_cast<uint8_t>(f.transparentIndex >= 0 ? f.transparentIndex : 0)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        std::vector<int> order;
        if (f.interlaced) {
            // giflib writes lines in the order given, so the four passes are laid out here: for 8
            // rows 0, 4, 2, 6, 1, 3, 5, 7.
            for (int pass = 0; pass < 4; ++pass) {
                static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
            }
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            EGifPutLine(gif,
                        const_cast<GifPixelType*>(&f.indices[static_cast<size_t>(y) * f.width]),
                        f.width);
        }
    }
    // Writes the trailer and frees the handle, so `out` is a complete file only from here on.
    EGifCloseFile(gif, &error);
    // The screen descriptor took its own copy of the colours, so this map is still ours to free.
    GifFreeMapObject(map);
    return out;
}

}  // namespace imageio_test
