#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/CoreGraphics/PixelTestSupport.h"

namespace {

using namespace cgtest;

// A 2 × 2 image: first row red, second row blue.
CGImageRef redOverBlue() {
    const uint8_t bytes[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    return CGImage::createWithBytes(2, 2, 8, 8, CGColorSpaceCreateDeviceRGB(),
                                    kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big,
                                    bytes);
}

TEST(CGBitmapContext, UnsupportedLayoutsGiveNull) {
    auto rgb = CGColorSpaceCreateDeviceRGB();
    auto gray = CGColorSpaceCreateDeviceGray();
    struct Case {
        const char* name;
        size_t w, h, bpc, bytesPerRow;
        CGColorSpaceRef space;
        CGBitmapInfo info;
    } cases[] = {
        {"rgb without alpha", 4, 4, 8, 0, rgb, kCGImageAlphaNone},
        {"grey with alpha", 4, 4, 8, 0, gray, kCGImageAlphaPremultipliedLast},
        {"16-bit components", 4, 4, 16, 0, rgb, kCGImageAlphaPremultipliedLast},
        {"rows too short", 4, 4, 8, 15, rgb, kCGImageAlphaPremultipliedLast},
        {"zero width", 0, 4, 8, 0, rgb, kCGImageAlphaPremultipliedLast},
        {"no colour space", 4, 4, 8, 0, nullptr, kCGImageAlphaPremultipliedLast},
        {"wider than a surface can be", 40000, 1, 8, 0, rgb, kCGImageAlphaPremultipliedLast},
        {"row length overflows", 4, 4, 8, SIZE_MAX / 2, rgb, kCGImageAlphaPremultipliedLast},
        {"little-endian premultiplied last", 4, 4, 8, 0, rgb,
         kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGBitmapContextCreate(nullptr, c.w, c.h, c.bpc, c.bytesPerRow, c.space, c.info),
                  nullptr)
            << c.name;
    // The default byte order of premultiplied-last is the big-endian one.
    CGContextRef plain =
        CGBitmapContextCreate(nullptr, 1, 1, 8, 0, rgb, kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(plain);
    CGContextSetFillColorWithColor(plain, CGColor::rgb(1, 0, 0, 1));
    CGContextFillRect(plain, CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(rgbaAt(plain, 0, 0), kRed);
}

TEST(CGBitmapContext, GreyLayoutBytes) {
    CGContextRef ctx = makeGray(3, 2);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(ctx), 3u);
    // A fresh context holds its zeroed buffer: black.
    EXPECT_EQ(grayAt(ctx, 0, 0), 0);
    CGContextSetFillColorWithColor(ctx, CGColor::gray(1, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, 3, 2));
    CGContextSetFillColorWithColor(ctx, CGColor::gray(0.2, 1));
    CGContextFillRect(ctx, CGRectMake(1, 0, 1, 1));  // bottom row
    EXPECT_EQ(grayAt(ctx, 1, 1), 51);
    EXPECT_EQ(grayAt(ctx, 1, 0), 255);
    // Colour drawn into grey becomes its luma; clearing gives black.
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 1));
    CGContextFillRect(ctx, CGRectMake(0, 1, 1, 1));
    EXPECT_EQ(grayAt(ctx, 0, 0), 76);
    CGContextClearRect(ctx, CGRectMake(2, 1, 1, 1));
    EXPECT_EQ(grayAt(ctx, 2, 0), 0);

    CGImageRef image = CGBitmapContextCreateImage(ctx);
    EXPECT_EQ(CGImageGetBitsPerPixel(image), 8u);
    EXPECT_EQ(CGImageGetBytesPerRow(image), 3u);
    EXPECT_EQ(CGColorSpaceGetModel(CGImageGetColorSpace(image)), CGColorSpaceModel::Monochrome);
    EXPECT_EQ(CGImageGetAlphaInfo(image), kCGImageAlphaNone);
    NSData bytes = CGDataProviderCopyData(CGImageGetDataProvider(image));
    ASSERT_EQ(bytes.length(), 6u);
    EXPECT_EQ(std::memcmp(bytes.bytes(), CGBitmapContextGetData(ctx), 6), 0);
}

TEST(CGBitmapContext, CallerBufferIsKeptCurrentWithPaddedRows) {
    // 3 pixels a row, 16 bytes a row: 4 bytes of padding the context leaves alone.
    std::vector<uint8_t> buffer(16 * 2, 0xEE);
    for (size_t row = 0; row < 2; ++row) std::memset(buffer.data() + row * 16, 0, 12);
    buffer[0] = 0;
    buffer[1] = 255;
    buffer[2] = 0;
    buffer[3] = 255;  // top-left pixel opaque green
    CGContextRef ctx = makeRGBA(3, 2, buffer.data(), 16);
    ASSERT_TRUE(ctx);
    // Drawing starts from the caller's pixels and lands in the caller's
    // buffer without asking for it.
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 0.5));
    CGContextFillRect(ctx, CGRectMake(0, 0, 3, 2));
    RGBA topLeft{buffer[0], buffer[1], buffer[2], buffer[3]};
    EXPECT_TRUE(near(topLeft, {128, 127, 0, 255})) << topLeft;
    RGBA bottomRight{buffer[16 + 8], buffer[16 + 9], buffer[16 + 10], buffer[16 + 11]};
    EXPECT_TRUE(near(bottomRight, {128, 0, 0, 128})) << bottomRight;
    for (size_t row = 0; row < 2; ++row)
        for (size_t i = 12; i < 16; ++i) EXPECT_EQ(buffer[row * 16 + i], 0xEE);
    EXPECT_EQ(CGBitmapContextGetData(ctx), buffer.data());
}

TEST(CGBitmapContext, WritesThroughDataReachTheNextDraw) {
    CGContextRef ctx = makeRGBA(2, 2);
    auto* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(ctx));
    // Paint the top-left pixel green by hand.
    bytes[1] = 255;
    bytes[3] = 255;
    // A half-transparent red drawn over it blends with the written green.
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 0.5));
    CGContextFillRect(ctx, CGRectMake(0, 1, 1, 1));
    EXPECT_TRUE(near(rgbaAt(ctx, 0, 0), {128, 127, 0, 255})) << rgbaAt(ctx, 0, 0);
    // The same pointer shows the drawing without asking again.
    EXPECT_EQ(bytes[3], 255);
    EXPECT_TRUE(near({bytes[0], bytes[1], bytes[2], bytes[3]}, {128, 127, 0, 255}));

    // Bytes written after the last draw show in the next image too.
    bytes[4 * 3 + 2] = 255;
    bytes[4 * 3 + 3] = 255;
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    EXPECT_EQ(imageRGBA(*image, 1, 1), kBlue);
    // … and are not overwritten by a draw elsewhere.
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(rgbaAt(ctx, 1, 1), kBlue);
}

TEST(CGBitmapContext, DataIsProducedOnlyWhenAskedAndMatchesImage) {
    CGContextRef ctx = makeRGBA(2, 2);
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0, 0, 1, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    EXPECT_EQ(rgbaAt(ctx, 0, 1), kBlue);  // bottom-left
    EXPECT_EQ(CGImageGetAlphaInfo(image), kCGImageAlphaPremultipliedLast);
    EXPECT_EQ(CGImageGetBitsPerPixel(image), 32u);
    EXPECT_EQ(CGImageGetBitsPerComponent(image), 8u);
    NSData copied = CGDataProviderCopyData(CGImageGetDataProvider(image));
    EXPECT_EQ(std::memcmp(copied.bytes(), CGBitmapContextGetData(ctx), 16), 0);
    // The image is a snapshot.
    CGContextFillRect(ctx, CGRectMake(0, 0, 2, 2));
    EXPECT_EQ(imageRGBA(*image, 1, 1), kClear);
}

TEST(CGBitmapContext, DirectCairoDrawingReachesTheBuffer) {
    CGContextRef ctx = makeRGBA(2, 2);
    auto* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(ctx));
    bytes[3] = 255;  // top-left opaque black, written by hand
    ctx->withCairo([](cairo_t* cr) {
        // User space is the context's: bottom-left origin.
        cairo_rectangle(cr, 1, 0, 1, 1);
        cairo_set_source_rgba(cr, 0, 1, 0, 1);
        cairo_fill(cr);
    });
    EXPECT_EQ(rgbaAt(ctx, 1, 1), kGreen);
    EXPECT_EQ(rgbaAt(ctx, 0, 0), (RGBA{0, 0, 0, 255}));  // the hand-written pixel survived

    // The raw handle: the next call that reads pixels sees the drawing.
    cairo_t* cr = ctx->cairoContext();
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_set_source_rgba(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    EXPECT_EQ(imageRGBA(*image, 0, 1), kBlue);
    EXPECT_EQ(rgbaAt(ctx, 0, 1), kBlue);
}

TEST(CGBitmapContext, OrientationInBitmapContexts) {
    // Bottom-left origin: user y = 0 is the last buffer row.
    CGContextRef ctx = makeRGBA(2, 2);
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0, 1, 0, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, 2, 1));
    EXPECT_EQ(rgbaAt(ctx, 0, 1), kGreen);
    EXPECT_EQ(rgbaAt(ctx, 0, 0), kClear);

    // The image's first row goes to the rect's max-y, the top: upright.
    CGContextRef upright = makeRGBA(2, 2);
    CGContextDrawImage(upright, CGRectMake(0, 0, 2, 2), redOverBlue());
    EXPECT_EQ(rgbaAt(upright, 0, 0), kRed);
    EXPECT_EQ(rgbaAt(upright, 1, 1), kBlue);

    // Scaled into half the context: only the top half, still upright.
    CGContextRef scaled = makeRGBA(4, 4);
    CGContextSetInterpolationQuality(scaled, CGInterpolationQuality::None);
    CGContextDrawImage(scaled, CGRectMake(0, 2, 4, 2), redOverBlue());
    EXPECT_EQ(rgbaAt(scaled, 0, 0), kRed);
    EXPECT_EQ(rgbaAt(scaled, 3, 1), kBlue);
    EXPECT_EQ(rgbaAt(scaled, 0, 2), kClear);
}

TEST(CGBitmapContext, OrientationInFlippedContexts) {
    // A context flipped the way UIKit flips its own (top-left origin).
    CGContextRef flipped = makeRGBA(2, 2);
    CGContextTranslateCTM(flipped, 0, 2);
    CGContextScaleCTM(flipped, 1, -1);
    CGContextSetFillColorWithColor(flipped, CGColor::rgb(0, 1, 0, 1));
    CGContextFillRect(flipped, CGRectMake(0, 0, 2, 1));
    EXPECT_EQ(rgbaAt(flipped, 0, 0), kGreen);  // user y = 0 is now the top

    // First row at the rect's max-y, which is now the bottom: upside down.
    CGContextClearRect(flipped, CGRectMake(0, 0, 2, 2));
    CGContextDrawImage(flipped, CGRectMake(0, 0, 2, 2), redOverBlue());
    EXPECT_EQ(rgbaAt(flipped, 0, 0), kBlue);
    EXPECT_EQ(rgbaAt(flipped, 0, 1), kRed);

    // Flipping again before drawing, as callers do, gives the upright picture.
    CGContextSaveGState(flipped);
    CGContextTranslateCTM(flipped, 0, 2);
    CGContextScaleCTM(flipped, 1, -1);
    CGContextDrawImage(flipped, CGRectMake(0, 0, 2, 2), redOverBlue());
    CGContextRestoreGState(flipped);
    EXPECT_EQ(rgbaAt(flipped, 0, 0), kRed);
    EXPECT_EQ(rgbaAt(flipped, 0, 1), kBlue);
}

TEST(CGBitmapContext, DrawImageUsesAlphaAndBlendMode) {
    CGContextRef ctx = makeRGBA(2, 2);
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0, 1, 0, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, 2, 2));
    CGContextSetAlpha(ctx, 0.5);
    CGContextDrawImage(ctx, CGRectMake(0, 0, 2, 2), redOverBlue());
    EXPECT_TRUE(near(rgbaAt(ctx, 0, 0), {128, 127, 0, 255})) << rgbaAt(ctx, 0, 0);
    CGContextSetAlpha(ctx, 1);
    CGContextSetBlendMode(ctx, CGBlendMode::Clear);
    CGContextDrawImage(ctx, CGRectMake(0, 0, 1, 1), redOverBlue());
    EXPECT_EQ(rgbaAt(ctx, 0, 1), kClear);
    EXPECT_NE(rgbaAt(ctx, 1, 1), kClear);
}

TEST(CGImage, CropIsClampedToTheImage) {
    // 4 × 4 image whose pixel (x, row) has red = 16·row + x.
    std::vector<uint8_t> bytes(4 * 4 * 4);
    for (size_t row = 0; row < 4; ++row)
        for (size_t x = 0; x < 4; ++x) {
            uint8_t* p = &bytes[(row * 4 + x) * 4];
            p[0] = static_cast<uint8_t>(16 * row + x);
            p[3] = 255;
        }
    CGImageRef image = CGImage::createWithBytes(
        4, 4, 8, 16, CGColorSpaceCreateDeviceRGB(),
        kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big, bytes.data());
    ASSERT_TRUE(image);
    struct Case {
        const char* name;
        CGRect rect;
        size_t w, h;
        uint8_t firstRed;
    } cases[] = {
        {"inside", CGRectMake(1, 1, 2, 2), 2, 2, 17},
        {"past the far edges", CGRectMake(2, 2, 4, 4), 2, 2, 34},
        {"before the origin", CGRectMake(-1, -1, 2, 2), 1, 1, 0},
        {"fractional rounds out", CGRectMake(1.5, 0.5, 1, 1), 2, 2, 1},
        {"negative size", CGRectMake(3, 3, -2, -2), 2, 2, 17},
        {"whole", CGRectMake(0, 0, 4, 4), 4, 4, 0},
    };
    for (const auto& c : cases) {
        CGImageRef part = CGImageCreateWithImageInRect(image, c.rect);
        ASSERT_TRUE(part) << c.name;
        EXPECT_EQ(CGImageGetWidth(part), c.w) << c.name;
        EXPECT_EQ(CGImageGetHeight(part), c.h) << c.name;
        EXPECT_EQ(imageRGBA(*part, 0, 0).r, c.firstRed) << c.name;
        EXPECT_EQ(CGImageGetBytesPerRow(part), c.w * 4) << c.name;
        EXPECT_EQ(CGImageGetAlphaInfo(part), kCGImageAlphaPremultipliedLast) << c.name;
    }
    EXPECT_EQ(CGImageCreateWithImageInRect(image, CGRectMake(4, 0, 2, 2)), nullptr);
    EXPECT_EQ(CGImageCreateWithImageInRect(image, CGRectNull), nullptr);
    EXPECT_EQ(CGImageCreateWithImageInRect(nullptr, CGRectMake(0, 0, 1, 1)), nullptr);
}

TEST(CGImage, BytesRoundTripThroughDeclaredLayouts) {
    struct Case {
        const char* name;
        CGColorSpaceRef space;
        CGBitmapInfo info;
        std::vector<uint8_t> bytes;  // one row of two pixels
    } cases[] = {
        {"grey", CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone, {0, 200}},
        {"rgba",
         CGColorSpaceCreateDeviceRGB(),
         kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big,
         {10, 20, 30, 40, 255, 0, 128, 255}},
        {"bgra",
         CGColorSpaceCreateDeviceRGB(),
         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
         {30, 20, 10, 40, 128, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        size_t bpr = c.bytes.size();
        CGImageRef image = CGImage::createWithBytes(2, 1, 8, bpr, c.space, c.info, c.bytes.data());
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(CGImageGetBitmapInfo(image), c.info) << c.name;
        NSData out = CGDataProviderCopyData(CGImageGetDataProvider(image));
        EXPECT_EQ(out.vector(), c.bytes) << c.name;
    }
    // Colour never exceeds alpha in premultiplied pixels: hand-made bytes
    // that break that are clamped.
    const uint8_t bad[] = {200, 0, 0, 100};
    CGImageRef image =
        CGImage::createWithBytes(1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(),
                                 kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big, bad);
    EXPECT_EQ(imageRGBA(*image, 0, 0), (RGBA{100, 0, 0, 100}));
}

}  // namespace
