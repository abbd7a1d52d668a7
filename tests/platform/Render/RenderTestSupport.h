#pragma once
// Fixtures of the renderer tests: a harness with the repository's
// resources (so text finds the pinned fonts), layers made in one call, and
// pixels read back from rendered surfaces.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "CoreText/TextLayout.h"
#include "QuartzCore/CALayer.h"
#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"

namespace rendertest {

inline std::filesystem::path repositoryRoot() {
    return (std::filesystem::path(__FILE__).parent_path() / "../../..").lexically_normal();
}

// Where tests leave pictures for people to look at (see GoldenImage.h).
inline std::string outputPath(const std::string& file) {
    return platform::testing::testOutputPath(file);
}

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

inline RGBA unpremultiply(uint32_t p) {
    const int a = int(p >> 24);
    auto un = [&](int c) { return a ? std::min(255, (c * 255 + a / 2) / a) : 0; };
    return {un(int((p >> 16) & 0xff)), un(int((p >> 8) & 0xff)), un(int(p & 0xff)), a};
}

inline RGBA pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return unpremultiply(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
}

inline bool near(const RGBA& x, const RGBA& y, int tolerance = 1) {
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance &&
           std::abs(x.b - y.b) <= tolerance && std::abs(x.a - y.a) <= tolerance;
}

inline CGColor colorOf(const RGBA& c) {
    return CGColor::rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

inline Ref<CALayer> makeLayer(CGRect frame, std::optional<RGBA> background = std::nullopt) {
    auto layer = alloc<CALayer>();
    layer->setFrame(frame);
    if (background) layer->setBackgroundColor(colorOf(*background));
    return layer;
}

template <class L>
Ref<L> make(CGRect frame) {
    auto layer = alloc<L>();
    layer->setFrame(frame);
    return layer;
}

// An opaque image of `width` × `height` pixels from rows of colours.
inline CGImageRef imageOf(const std::vector<std::vector<RGBA>>& rows) {
    const size_t h = rows.size(), w = rows.empty() ? 0 : rows[0].size();
    std::vector<uint32_t> argb;
    for (const auto& row : rows)
        for (const RGBA& c : row)
            argb.push_back(uint32_t(c.a) << 24 | uint32_t(c.r * c.a / 255) << 16 |
                           uint32_t(c.g * c.a / 255) << 8 | uint32_t(c.b * c.a / 255));
    return CGImage::create(w, h, std::move(argb), platform::detail::PixelLayout::ARGB32);
}

inline RenderedSurface render(const Ref<CALayer>& layer, CGFloat scale = 1) {
    RenderOptions options;
    options.scale = scale;
    return Renderer::renderLayerToSurface(layer, options);
}

// Picture tests that hold text are skipped without the pinned fonts, never
// passed.
using platform::testing::kFontsMissing;
using platform::testing::pinnedFontsPresent;

class RenderTest : public ::testing::Test {
  protected:
    RenderTest() { ::setenv("PHONECLIENT_RESOURCES", (repositoryRoot() / "resources").c_str(), 1); }

    platform::testing::Harness harness_;
};

}  // namespace rendertest
