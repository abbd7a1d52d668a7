#pragma once
// Helpers for pixel-exact checks on small bitmap contexts. Buffer rows are
// counted from the top of the picture (the first row in memory).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstdint>
#include <ostream>

#include "CoreGraphics/CGBitmapContext.h"

namespace cgtest {

struct RGBA {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA&, const RGBA&) = default;
    friend std::ostream& operator<<(std::ostream& os, const RGBA& p) {
        return os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a)
                  << ")";
    }
};

inline CGContextRef makeRGBA(size_t w, size_t h, void* data = nullptr, size_t bytesPerRow = 0) {
    return CGBitmapContextCreate(data, w, h, 8, bytesPerRow, CGColorSpaceCreateDeviceRGB(),
                                 kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
}

inline CGContextRef makeGray(size_t w, size_t h, void* data = nullptr) {
    return CGBitmapContextCreate(data, w, h, 8, 0, CGColorSpaceCreateDeviceGray(),
                                 kCGImageAlphaNone);
}

// Pixel at column x, buffer row `row`, of an RGBA context.
inline RGBA rgbaAt(const CGContextRef& ctx, size_t x, size_t row) {
    auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(ctx));
    const uint8_t* p = bytes + row * CGBitmapContextGetBytesPerRow(ctx) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

inline uint8_t grayAt(const CGContextRef& ctx, size_t x, size_t row) {
    auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(ctx));
    return bytes[row * CGBitmapContextGetBytesPerRow(ctx) + x];
}

// Premultiplied RGBA of the image's pixel at (x, row).
inline RGBA imageRGBA(const CGImage& image, size_t x, size_t row) {
    uint32_t p = image.argb32()[row * image.width() + x];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
}

inline bool near(const RGBA& x, const RGBA& y, int tolerance = 1) {
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance &&
           std::abs(x.b - y.b) <= tolerance && std::abs(x.a - y.a) <= tolerance;
}

// Where tests leave pictures for people to look at: $PC_TEST_OUTPUT_DIR, else
// "test-output" under the working folder (the build's test folder).
inline std::string renderOutputPath(const std::string& file) {
    const char* dir = std::getenv("PC_TEST_OUTPUT_DIR");
    std::filesystem::path base =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "test-output";
    return (base / file).string();
}

constexpr RGBA kClear{0, 0, 0, 0};
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kGreen{0, 255, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};

}  // namespace cgtest
