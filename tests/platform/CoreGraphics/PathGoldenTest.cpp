// A small path drawing, pixel for pixel: a filled circle, a stroked rounded
// rectangle, and a Bézier lens with a square inside it, filled even-odd and
// stroked. Antialiasing is left on, so the edges' coverage values are part
// of what is compared. PC_UPDATE_GOLDENS=1 rewrites the golden picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "CoreGraphics/CGImagePNG.h"
#include "CoreGraphics/CGPath.h"
#include "Testing/Harness.h"
#include "platform/CoreGraphics/PixelTestSupport.h"

namespace {

using namespace cgtest;

constexpr size_t kWidth = 48, kHeight = 32;
constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kLensGreen{0, 153, 51, 255};

std::filesystem::path goldenPath() {
    return (std::filesystem::path(__FILE__).parent_path() /
            "../../golden/coregraphics/path_drawing.png")
        .lexically_normal();
}

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

Surface readPNG(const std::string& path) {
    Surface s(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return s;
}

// Premultiplied, as cairo decodes it; the drawing is opaque throughout, so
// that equals the straight colour.
RGBA decodedAt(cairo_surface_t* s, int x, int y) {
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
}

// Draws in Core Graphics' user space: y grows upwards from the bottom row.
// Colour components are whole 1/255 steps, so solid areas are exact.
CGContextRef drawPaths() {
    CGContextRef ctx = makeRGBA(kWidth, kHeight);
    CGContextSetFillColorWithColor(ctx, CGColor::gray(1, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, kWidth, kHeight));

    // A circle, bottom left.
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0.8, 0.2, 0.2, 1));
    CGContextAddPath(ctx, CGPathCreateWithEllipseInRect(CGRectMake(2, 2, 12, 12), nullptr));
    CGContextFillPath(ctx);

    // A rounded rectangle's outline, bottom right.
    CGContextSetStrokeColorWithColor(ctx, CGColor::rgb(0.2, 0.2, 0.8, 1));
    CGContextSetLineWidth(ctx, 1.5);
    CGContextAddPath(ctx,
                     CGPathCreateWithRoundedRect(CGRectMake(17.5, 2.5, 27, 11), 4, 4, nullptr));
    CGContextStrokePath(ctx);

    // A lens of two cubic curves around a square, both clockwise: the
    // square's winding number is 2, so the even-odd rule leaves it open
    // where the nonzero rule would fill it.
    CGMutablePathRef lens = CGPathCreateMutable();
    CGPathMoveToPoint(lens, nullptr, 3, 24);
    CGPathAddCurveToPoint(lens, nullptr, 14, 32, 34, 32, 45, 24);
    CGPathAddCurveToPoint(lens, nullptr, 34, 16, 14, 16, 3, 24);
    CGPathCloseSubpath(lens);
    CGPathMoveToPoint(lens, nullptr, 20, 27);
    CGPathAddLineToPoint(lens, nullptr, 28, 27);
    CGPathAddLineToPoint(lens, nullptr, 28, 21);
    CGPathAddLineToPoint(lens, nullptr, 20, 21);
    CGPathCloseSubpath(lens);
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0, 0.6, 0.2, 1));
    CGContextSetStrokeColorWithColor(ctx, CGColor::gray(0.2, 1));
    CGContextSetLineWidth(ctx, 1);
    CGContextAddPath(ctx, lens);
    CGContextDrawPath(ctx, CGPathDrawingMode::EOFillStroke);
    return ctx;
}

TEST(PathGolden, PathDrawingMatchesTheGoldenExactly) {
    platform::testing::Harness harness;
    CGContextRef ctx = drawPaths();
    ASSERT_TRUE(ctx);

    // What the drawing must show, whatever the golden holds (buffer rows
    // count from the top: row = kHeight - 1 - y).
    auto at = [&](size_t x, size_t y) { return rgbaAt(ctx, x, kHeight - 1 - y); };
    EXPECT_EQ(at(8, 8), (RGBA{204, 51, 51, 255})) << "inside the circle";
    EXPECT_EQ(at(1, 8), kWhite) << "left of the circle";
    EXPECT_EQ(at(30, 8), kWhite) << "the rounded rectangle is only stroked";
    EXPECT_EQ(at(17, 7), (RGBA{51, 51, 204, 255})) << "its left edge";
    EXPECT_EQ(at(17, 2), kWhite) << "its corner is rounded off";
    EXPECT_EQ(at(10, 24), kLensGreen) << "the lens";
    EXPECT_EQ(at(24, 24), kWhite) << "the even-odd hole";
    EXPECT_EQ(at(24, 16), kWhite) << "below the lens";

    const std::string written = harness.home() + "/path_drawing.png";
    ASSERT_TRUE(CGBitmapContextWritePNG(ctx, written));
    (void)CGBitmapContextWritePNG(ctx, renderOutputPath("path_drawing.png"));  // for people only
    Surface png = readPNG(written);
    ASSERT_TRUE(png);
    ASSERT_EQ(cairo_image_surface_get_width(png.get()), int(kWidth));
    ASSERT_EQ(cairo_image_surface_get_height(png.get()), int(kHeight));
    cairo_surface_flush(png.get());
    for (size_t y = 0; y < kHeight; ++y)
        for (size_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(decodedAt(png.get(), int(x), int(y)), rgbaAt(ctx, x, y))
                << "the PNG holds the context's pixels; differs at " << x << "," << y;

    const char* update = std::getenv("PC_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(goldenPath().parent_path());
        std::filesystem::copy_file(written, goldenPath(),
                                   std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "golden rewritten: " << goldenPath();
    }
    Surface golden = readPNG(goldenPath().string());
    ASSERT_TRUE(golden) << "no golden at " << goldenPath() << "; run with PC_UPDATE_GOLDENS=1";
    ASSERT_EQ(cairo_image_surface_get_width(golden.get()), int(kWidth));
    ASSERT_EQ(cairo_image_surface_get_height(golden.get()), int(kHeight));
    cairo_surface_flush(golden.get());
    size_t differing = 0;
    std::ostringstream first;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const RGBA got = decodedAt(png.get(), x, y), want = decodedAt(golden.get(), x, y);
            if (got == want) continue;
            if (differing++ == 0)
                first << "first at " << x << "," << y << ": " << got << " instead of " << want;
        }
    EXPECT_EQ(differing, 0u) << first.str();
}

}  // namespace
