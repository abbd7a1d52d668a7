#pragma once
// Fixtures of the image extension tests: a harness with the repository's
// resources (fonts for text images), images painted pixel by pixel, and
// pixels read back un-premultiplied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIScreen.h"

namespace imagetest {

// Un-premultiplied, 0–255 per channel.
struct RGBA {
    int r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA&, const RGBA&) = default;
    friend std::ostream& operator<<(std::ostream& os, const RGBA& p) {
        return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
    }
};

constexpr RGBA kClear{0, 0, 0, 0};
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kGreen{0, 255, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kBlack{0, 0, 0, 255};

inline uint32_t premultiplied(RGBA c) {
    auto pm = [&](int v) { return uint32_t((v * c.a + 127) / 255); };
    return uint32_t(c.a) << 24 | pm(c.r) << 16 | pm(c.g) << 8 | pm(c.b);
}

inline RGBA unpremultiply(uint32_t p) {
    const int a = int(p >> 24);
    auto un = [&](int c) { return a ? std::min(255, (c * 255 + a / 2) / a) : 0; };
    return {un(int((p >> 16) & 0xff)), un(int((p >> 8) & 0xff)), un(int(p & 0xff)), a};
}

// An image of `width` × `height` pixels at `scale`, each pixel from `paint`.
inline UIImageRef paintedImage(size_t width, size_t height, CGFloat scale,
                               const std::function<RGBA(size_t x, size_t y)>& paint) {
    std::vector<uint32_t> argb(width * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) argb[y * width + x] = premultiplied(paint(x, y));
    return UIImage::imageWithCGImage(
        CGImage::create(width, height, std::move(argb), platform::detail::PixelLayout::ARGB32),
        scale);
}

inline UIImageRef solidImage(size_t width, size_t height, RGBA color, CGFloat scale = 1) {
    return paintedImage(width, height, scale, [&](size_t, size_t) { return color; });
}

// Red top-left, green top-right, blue bottom-left, white bottom-right.
inline UIImageRef quadrantImage(size_t width, size_t height, CGFloat scale = 1) {
    return paintedImage(width, height, scale, [&](size_t x, size_t y) {
        const bool right = x >= width / 2, bottom = y >= height / 2;
        return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
    });
}

// The stored pixel at (x, y) (pixels, first row at the top).
inline RGBA pixel(const UIImageRef& image, size_t x, size_t y) {
    const CGImageRef& cg = image->CGImage();
    return unpremultiply(cg->argb32().at(y * cg->width() + x));
}

// The pixel under the point (x, y) of the image (points).
inline RGBA pointPixel(const UIImageRef& image, CGFloat x, CGFloat y) {
    return pixel(image, size_t(x * image->scale()), size_t(y * image->scale()));
}

inline bool near(RGBA a, RGBA b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline std::filesystem::path repositoryRoot() {
    return (std::filesystem::path(__FILE__).parent_path() / "../../..").lexically_normal();
}

class ImageTest : public ::testing::Test {
  protected:
    ImageTest() {
        ::setenv("PHONECLIENT_RESOURCES", (repositoryRoot() / "resources").c_str(), 1);
        // The scale of scale-0 image contexts outlives a test's screen
        // preset: choose the default screen so it is 2 again.
        platform::testing::setScreen(platform::Screen375x667);
    }
    platform::testing::Harness harness_;
};

}  // namespace imagetest
