/*
 * Checks the stack of current contexts and the image contexts built on it. Pushing and popping are
 * tested for nesting, for null and empty cases and for separation between threads. Beginning an
 * image context makes it current, its image is taken while it is open, and ending it restores what
 * was there before. The remaining tests cover pixel size, layout, the flipped coordinate system
 * and opacity.
 */
#include <gtest/gtest.h>

#include <thread>

#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "Core/Runtime.h"
#include "platform/CoreGraphics/PixelTestSupport.h"

namespace {

using namespace cgtest;

TEST(UIGraphics, ContextStackIsPerThread) {
    CGContextRef a = makeRGBA(1, 1), b = makeRGBA(1, 1);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    UIGraphicsPushContext(a);
    UIGraphicsPushContext(nullptr);  // ignored
    UIGraphicsPushContext(b);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), b);
    // Starts as a non-null context, so the null seen later must have been written by the thread.
    // The join ensures that write is finished before the check.
    CGContextRef seenElsewhere = a;
    std::thread([&] { seenElsewhere = UIGraphicsGetCurrentContext(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), a);
    // A pushed context is not an image context.
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    // The top of the stack was pushed by hand, so ending an image context must leave it in place.
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), a);
    UIGraphicsPopContext();
    UIGraphicsPopContext();  // empty: ignored
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST(UIGraphics, ImageContextSizesAndLayouts) {
    struct Case {
        CGSize size;
        bool opaque;
        CGFloat scale;
        // Expected size in pixels, with part pixels rounded up: 2.5 by 1.2 points at scale 2 is 5
        // by 2.4, so 5 by 3.
        size_t w, h;
        CGImageAlphaInfo alpha;
    } cases[] = {
        {{10, 5}, false, 1, 10, 5, kCGImageAlphaPremultipliedFirst},
        {{10, 5}, false, 3, 30, 15, kCGImageAlphaPremultipliedFirst},
        {{10, 5}, true, 2, 20, 10, kCGImageAlphaNoneSkipFirst},
        {{10, 5}, false, 0, 20, 10, kCGImageAlphaPremultipliedFirst},  // screen scale 2
        {{2.5, 1.2}, false, 2, 5, 3, kCGImageAlphaPremultipliedFirst},
    };
    for (const auto& c : cases) {
        UIGraphicsBeginImageContextWithOptions(c.size, c.opaque, c.scale);
        CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_TRUE(image);
        EXPECT_EQ(CGImageGetWidth(image), c.w);
        EXPECT_EQ(CGImageGetHeight(image), c.h);
        EXPECT_EQ(CGImageGetAlphaInfo(image), c.alpha);
        EXPECT_EQ(CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask, kCGBitmapByteOrder32Little);
    }
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    // Scale 0 follows the screen's scale.
    platform::detail::setImageContextScreenScale(3);
    UIGraphicsBeginImageContextWithOptions({10, 5}, false, 0);
    EXPECT_EQ(CGBitmapContextGetWidth(UIGraphicsGetCurrentContext()), 30u);
    UIGraphicsEndImageContext();
    // Puts back the default, so that later contexts with scale 0 in the same runtime are not made
    // at 3.
    platform::detail::setImageContextScreenScale(2);
    // No pixels, no context.
    UIGraphicsBeginImageContextWithOptions({0, 10}, false, 1);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

// The scale belongs to the runtime, like the screen preset it follows: one
// run that showed a scale-3 screen leaves the next at its default of 2.
TEST(UIGraphics, ScreenScaleIsPerRuntime) {
    {
        platform::RuntimeScope run;
        platform::detail::setImageContextScreenScale(3);
        // Confirms the change took hold; otherwise finding 2 in the next runtime would show
        // nothing.
        EXPECT_EQ(platform::detail::imageContextScreenScale(), 3);
    }
    platform::RuntimeScope next;
    EXPECT_EQ(platform::detail::imageContextScreenScale(), 2);
}

TEST(UIGraphics, ImageContextsAreFlippedAndScaled) {
    UIGraphicsBeginImageContextWithOptions({4, 2}, false, 2);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    // Maps a point (x, y) to (2x, 4 - 2y). User (0, 0) lands at height 4, the top edge, because
    // the bitmap's own origin is at the bottom left.
    EXPECT_EQ(CGContextGetCTM(ctx), CGAffineTransformMake(2, 0, 0, -2, 0, 4));
    // User (0, 0) is the top left, in points.
    UIColor::redColor().setFill();
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // One point at scale 2 fills pixels 0 and 1 each way, so index 2 is the first one outside.
    EXPECT_EQ(imageRGBA(*image, 0, 0), kRed);
    EXPECT_EQ(imageRGBA(*image, 1, 1), kRed);
    EXPECT_EQ(imageRGBA(*image, 2, 0), kClear);
    EXPECT_EQ(imageRGBA(*image, 0, 2), kClear);
}

TEST(UIGraphics, DrawImageInAnImageContextIsUpsideDown) {
    // First row red, second blue.
    const uint8_t bytes[] = {255, 0, 0, 255, 0, 0, 255, 255};
    CGImageRef picture =
        CGImage::createWithBytes(1, 2, 8, 4, CGColorSpaceCreateDeviceRGB(),
                                 kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big, bytes);
    UIGraphicsBeginImageContextWithOptions({1, 2}, false, 1);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    // An image's first row goes to the larger y of its rectangle. In this flipped context larger y
    // is lower down, so red ends up at the bottom.
    CGContextDrawImage(ctx, CGRectMake(0, 0, 1, 2), picture);
    CGImageRef flipped = UIGraphicsGetImageFromCurrentImageContext();
    // Flip first, as drawing code does to get the picture upright.
    CGContextClearRect(ctx, CGRectMake(0, 0, 1, 2));
    // Move by the height, then mirror: y becomes 2 - y, which cancels the context's own flip. The
    // other order would put the picture outside the bitmap.
    CGContextTranslateCTM(ctx, 0, 2);
    CGContextScaleCTM(ctx, 1, -1);
    CGContextDrawImage(ctx, CGRectMake(0, 0, 1, 2), picture);
    CGImageRef upright = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Read after the context was cleared and drawn over, so this also shows that an image taken
    // earlier keeps its own pixels.
    EXPECT_EQ(imageRGBA(*flipped, 0, 0), kBlue);
    EXPECT_EQ(imageRGBA(*flipped, 0, 1), kRed);
    EXPECT_EQ(imageRGBA(*upright, 0, 0), kRed);
    EXPECT_EQ(imageRGBA(*upright, 0, 1), kBlue);
}

TEST(UIGraphics, OpaqueImageContextsHaveNoTransparency) {
    UIGraphicsBeginImageContextWithOptions({2, 1}, true, 1);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    UIColor::colorWithRed(1, 0, 0, 0.5).setFill();
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Half-transparent red over the opaque black an opaque context starts with gives about half of
    // 255 in red, while alpha stays at 255.
    EXPECT_TRUE(near(imageRGBA(*image, 0, 0), {128, 0, 0, 255})) << imageRGBA(*image, 0, 0);
    EXPECT_EQ(imageRGBA(*image, 1, 0), (RGBA{0, 0, 0, 255}));
}

}  // namespace
