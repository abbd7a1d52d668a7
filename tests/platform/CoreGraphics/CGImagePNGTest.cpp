/*
 * Checks that a bitmap context can be saved as a PNG and that failure is reported as false. The
 * file is loaded again with cairo and compared pixel by pixel with an image taken from the same
 * context.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>

#include "CoreGraphics/CGImagePNG.h"
#include "Testing/Harness.h"
#include "platform/CoreGraphics/PixelTestSupport.h"

namespace {

using namespace cgtest;

TEST(CGImagePNG, WritesAFileThatReadsBackTheSamePixels) {
    platform::testing::Harness harness;
    CGContextRef ctx = makeRGBA(3, 2);
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 1));
    CGContextFillRect(ctx, CGRectMake(0, 1, 1, 1));  // top-left
    // PNG stores colour without premultiplied alpha, so the translucent pixel checks the
    // conversion both ways.
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0, 0, 1, 0.4));
    CGContextFillRect(ctx, CGRectMake(2, 0, 1, 1));  // bottom-right, translucent
    // The test does not create these nested directories itself.
    std::string path = harness.home() + "/renders/nested/out.png";
    ASSERT_TRUE(CGBitmapContextWritePNG(ctx, path));

    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the surface's status, not a null pointer.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 3);
    EXPECT_EQ(cairo_image_surface_get_height(png), 2);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png));
    // Cairo gives the stride in bytes and may pad rows, whereas argb32() is indexed with exactly 3
    // pixels per row.
    int stride = cairo_image_surface_get_stride(png) / 4;
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(data[row * stride + x], image->argb32()[row * 3 + x]) << x << "," << row;
    cairo_surface_destroy(png);
}

TEST(CGImagePNG, ReportsFailure) {
    platform::testing::Harness harness;
    std::string blocker = harness.home() + "/file";
    std::ofstream(blocker) << "x";
    CGContextRef ctx = makeGray(2, 2);
    // A regular file stands where a directory is needed, so the path cannot be created.
    EXPECT_FALSE(CGBitmapContextWritePNG(ctx, blocker + "/out.png"));
    EXPECT_FALSE(CGBitmapContextWritePNG(nullptr, harness.home() + "/none.png"));
    // Grey images are written as opaque pictures.
    std::string path = harness.home() + "/grey.png";
    ASSERT_TRUE(CGBitmapContextWritePNG(ctx, path));
    EXPECT_TRUE(std::filesystem::file_size(path) > 0);
}

}  // namespace
