#pragma once
// Decoded images as the codecs hand them out. A frame's pixels are in the
// layout cairo calls CAIRO_FORMAT_ARGB32: one native-endian uint32 per
// pixel, (a << 24) | (r << 16) | (g << 8) | b, colour premultiplied by
// alpha, rows packed (stride = width * 4 bytes). A CGImage can wrap a frame
// without converting it.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class ImageFormat { Unknown, JPEG, PNG, GIF, WebP };

// EXIF orientation values (TIFF tag 0x0112): how the stored pixels must be
// turned to show the picture upright.
enum class ImageOrientation : uint8_t {
    Up = 1,
    UpMirrored = 2,
    Down = 3,
    DownMirrored = 4,
    LeftMirrored = 5,
    Right = 6,
    RightMirrored = 7,
    Left = 8,
};

struct ImageFrame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height, premultiplied ARGB32
    double delay = 0;              // seconds this frame shows (animations only)

    bool empty() const { return width <= 0 || height <= 0; }
    uint32_t pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    size_t bytesPerRow() const { return static_cast<size_t>(width) * 4; }
};

struct DecodedImage {
    std::vector<ImageFrame> frames;
    // Times the animation plays, as the file states it; 0 = forever. Stills
    // and animations without a loop count say 1.
    int loopCount = 1;
    ImageOrientation orientation = ImageOrientation::Up;
    ImageFormat format = ImageFormat::Unknown;

    bool isAnimated() const { return frames.size() > 1; }
    double duration() const {
        double total = 0;
        for (const auto& f : frames) total += f.delay;
        return total;
    }
};

// What a decoder accepts from outside input. Over a limit the result is
// empty and an error is logged; nothing over a limit is allocated.
struct ImageDecodeLimits {
    uint64_t maxPixelsPerFrame = 50'000'000;
    size_t maxFrames = 300;
    size_t maxInputBytes = 30u * 1024 * 1024;
    // All frames of an animation together: 300 frames at the per-frame limit
    // would need 60 GB, so the frames share one budget (1.6 GB of pixels).
    uint64_t maxTotalPixels = 400'000'000;
};

// ARGB32 helpers shared by the codecs and their tests.
namespace platform::imageio {

inline constexpr uint32_t packARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline constexpr uint8_t alphaOf(uint32_t p) {
    return static_cast<uint8_t>(p >> 24);
}
inline constexpr uint8_t redOf(uint32_t p) {
    return static_cast<uint8_t>(p >> 16);
}
inline constexpr uint8_t greenOf(uint32_t p) {
    return static_cast<uint8_t>(p >> 8);
}
inline constexpr uint8_t blueOf(uint32_t p) {
    return static_cast<uint8_t>(p);
}

// Straight (not premultiplied) RGBA to premultiplied ARGB32.
inline constexpr uint32_t premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (a == 255) return packARGB(255, r, g, b);
    if (a == 0) return 0;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return packARGB(a, mul(r), mul(g), mul(b));
}

struct RGBA {
    uint8_t r, g, b, a;
};
// Premultiplied ARGB32 back to straight RGBA.
inline constexpr RGBA unpremultiply(uint32_t p) {
    const uint32_t a = alphaOf(p);
    if (a == 255) return {redOf(p), greenOf(p), blueOf(p), 255};
    if (a == 0) return {0, 0, 0, 0};
    auto div = [a](uint32_t c) {
        const uint32_t v = (c * 255 + a / 2) / a;
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    };
    return {div(redOf(p)), div(greenOf(p)), div(blueOf(p)), static_cast<uint8_t>(a)};
}

}  // namespace platform::imageio
