#pragma once
// Shared set-up of the text tests: the harness, and the resources folder of
// the repository as the main bundle, so the engine loads the pinned fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Testing/Harness.h"

namespace texttest {

inline std::string repositoryResources() {
    // __FILE__ may be relative to the build folder (the compiler cache
    // passes relative paths), where the tests run; fontconfig needs an
    // absolute path.
    return std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path() /
                                     "../../../resources")
        .lexically_normal()
        .string();
}

class TextTest : public ::testing::Test {
  protected:
    TextTest() { ::setenv("PHONECLIENT_RESOURCES", repositoryResources().c_str(), 1); }

    platform::testing::Harness harness_;
};

}  // namespace texttest

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <memory>
#include <optional>

#include "CoreGraphics/CGGeometry.h"

namespace texttest {

// A transparent ARGB surface with its context, freed together.
struct Canvas {
    Canvas(int w, int h)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
          cr(cairo_create(surface)) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The box of every pixel with some ink, or empty when nothing was drawn.
    std::optional<CGRect> inkBounds() {
        cairo_surface_flush(surface);
        const int w = cairo_image_surface_get_width(surface);
        const int h = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int minX = w, minY = h, maxX = -1, maxY = -1;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < w; ++x) {
                if ((row[x] >> 24) == 0) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        if (maxX < 0) return std::nullopt;
        return CGRectMake(minX, minY, maxX + 1 - minX, maxY + 1 - minY);
    }

    // The colour of the inked pixel with the highest alpha in a box
    // (un-premultiplied, 0–255 per channel as r, g, b, a).
    std::array<int, 4> strongestInk(CGRect box) {
        cairo_surface_flush(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        uint32_t best = 0;
        for (int y = int(box.origin.y); y < int(box.origin.y + box.size.height); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = int(box.origin.x); x < int(box.origin.x + box.size.width); ++x) {
                if ((row[x] >> 24) > (best >> 24)) best = row[x];
            }
        }
        const int a = int(best >> 24);
        auto un = [&](int c) { return a ? std::min(255, c * 255 / a) : 0; };
        return {un(int((best >> 16) & 0xff)), un(int((best >> 8) & 0xff)), un(int(best & 0xff)), a};
    }

    // One pixel, un-premultiplied, as r, g, b, a in 0–255.
    std::array<int, 4> pixel(int x, int y) {
        cairo_surface_flush(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
        const int a = int(p >> 24);
        auto un = [&](int c) { return a ? std::min(255, c * 255 / a) : 0; };
        return {un(int((p >> 16) & 0xff)), un(int((p >> 8) & 0xff)), un(int(p & 0xff)), a};
    }

    cairo_surface_t* surface;
    cairo_t* cr;
};

}  // namespace texttest
