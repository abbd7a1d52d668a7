/*
 * Renders into small bitmap contexts and reads single pixels back to check the CGContext drawing
 * calls. The usual path is to make a context, set state such as colour, clip, blend mode or CTM,
 * fill or stroke, then compare bytes. Drawing coordinates have y growing upwards while rgbaAt
 * counts rows from the top, so reads flip the row. State stays on a context between calls, so call
 * order matters and a clean start needs a new context. Bytes read back are premultiplied by alpha,
 * and near() is used where rounding may shift a value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "platform/CoreGraphics/PixelTestSupport.h"

namespace {

using namespace cgtest;

// 4 × 4 RGBA context; user space y grows upwards, so user row y is buffer
// row 3 - y.
class CGContextDrawing : public ::testing::Test {
  protected:
    // GoogleTest constructs a new fixture for each test, so no colour, clip or path leaks from one
    // test to the next.
    CGContextRef ctx = makeRGBA(4, 4);

    // userY must be 0 to 3: the subtraction is unsigned, so 4 would wrap round to a huge row. The
    // 3 is tied to the context height of 4.
    RGBA at(size_t x, size_t userY) { return rgbaAt(ctx, x, 3 - userY); }
    // Goes through whatever clip, CTM, blend mode and global alpha are set at the time, and leaves
    // its colour behind as the current fill colour.
    void fill(CGRect r, CGColor color) {
        CGContextSetFillColorWithColor(ctx, color);
        CGContextFillRect(ctx, r);
    }
};

TEST_F(CGContextDrawing, FillRectGivesExactBytes) {
    fill(CGRectMake(0, 0, 2, 2), CGColor::rgb(1, 0, 0, 1));
    // Walks all 16 pixels, so paint spilling past the 2 × 2 square fails as well as paint missing
    // inside it.
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x)
            EXPECT_EQ(at(x, y), (x < 2 && y < 2) ? kRed : kClear) << x << "," << y;
    // Components in 1/255 steps come out exactly.
    fill(CGRectMake(2, 2, 2, 2), CGColor::rgb(0.2, 0.6, 1, 1));
    // 0.2 · 255 = 51 and 0.6 · 255 = 153, both whole numbers, so no tolerance is needed.
    EXPECT_EQ(at(3, 3), (RGBA{51, 153, 255, 255}));
    fill(CGRectMake(2, 0, 1, 1), CGColor::gray(0.2, 1));
    // A grey level fills all three colour channels with the same byte.
    EXPECT_EQ(at(2, 0), (RGBA{51, 51, 51, 255}));
}

TEST_F(CGContextDrawing, AlphaIsPremultipliedAndCombines) {
    fill(CGRectMake(0, 0, 4, 4), CGColor::rgb(1, 1, 1, 0.5));
    // 0.5 · 255 = 127.5 has no exact byte, and white premultiplied by 0.5 gives that same value in
    // all four channels.
    EXPECT_TRUE(near(at(0, 0), {128, 128, 128, 128})) << at(0, 0);
    // Global alpha multiplies the colour's alpha.
    CGContextSetAlpha(ctx, 0.5);
    // The sums come to 0.75 · 255 = 191.25 and 0.25 · 255 = 63.75. The second blend starts from
    // bytes that were already rounded, hence the wider tolerance of 2.
    fill(CGRectMake(0, 0, 1, 1), CGColor::rgb(1, 0, 0, 1));
    // red at 0.5 over half-transparent white: r = 1·.5 + .5·.5, a = .5 + .5·.5
    EXPECT_TRUE(near(at(0, 0), {191, 64, 64, 191}, 2)) << at(0, 0);
    // Alpha is clamped.
    CGContextSetAlpha(ctx, 7);
    EXPECT_EQ(ctx->alpha(), 1);
}

TEST_F(CGContextDrawing, BlendModesStayInsideTheShape) {
    // Each source is painted once over opaque red and once over transparent pixels. Expected bytes
    // are premultiplied: copying blue at alpha 0.4 stores 0.4 · 255 = 102 in both blue and alpha.
    // Multiply over red keeps 0.2 · 1 · 255 = 51 in red and zero elsewhere, while over a
    // transparent pixel the source comes through unchanged.
    struct Case {
        const char* name;
        CGBlendMode mode;
        CGColor source;
        RGBA insideOverRed;
        RGBA insideOverClear;
    } cases[] = {
        {"normal", CGBlendMode::Normal, CGColor::rgb(0, 0, 1, 1), kBlue, kBlue},
        {"copy", CGBlendMode::Copy, CGColor::rgb(0, 0, 1, 0.4), {0, 0, 102, 102}, {0, 0, 102, 102}},
        {"clear", CGBlendMode::Clear, CGColor::rgb(0, 0, 1, 1), kClear, kClear},
        {"source in", CGBlendMode::SourceIn, CGColor::rgb(0, 0, 1, 1), kBlue, kClear},
        {"destination in",
         CGBlendMode::DestinationIn,
         CGColor::rgb(0, 0, 1, 0.4),
         {102, 0, 0, 102},
         kClear},
        {"multiply",
         CGBlendMode::Multiply,
         CGColor::rgb(0.2, 0.2, 1, 1),
         {51, 0, 0, 255},
         {51, 51, 255, 255}},
    };
    for (const auto& c : cases) {
        // The blend mode persists, so reusing the last case's context would draw the red base with
        // that case's mode instead of the normal one.
        ctx = makeRGBA(4, 4);
        // Left half red, right half transparent.
        fill(CGRectMake(0, 0, 2, 4), CGColor::rgb(1, 0, 0, 1));
        CGContextSetBlendMode(ctx, c.mode);
        // The shape covers columns 1 and 2 of the bottom two rows.
        fill(CGRectMake(1, 0, 2, 2), c.source);
        // Column 1 is the part of the shape over red, column 2 the part over transparent pixels.
        EXPECT_TRUE(near(at(1, 0), c.insideOverRed)) << c.name << " " << at(1, 0);
        EXPECT_TRUE(near(at(2, 0), c.insideOverClear)) << c.name << " " << at(2, 0);
        // Outside the shape nothing changes.
        EXPECT_EQ(at(0, 0), kRed) << c.name;
        // Modes such as copy, source in and destination in can also alter pixels where the source
        // is empty. Probing beside and above the shape shows that the effect stops at its edge.
        EXPECT_EQ(at(1, 3), kRed) << c.name;
        EXPECT_EQ(at(3, 0), kClear) << c.name;
        EXPECT_EQ(at(2, 3), kClear) << c.name;
    }
}

TEST(CGContextLines, StrokeWidthCoversRows) {
    // A stroke is centred on its path and covers y - width/2 to y + width/2. Width 1 at 4.5 covers
    // 4 to 5, which is row 4; width 4 at 4 covers 2 to 6, which is rows 2 to 5.
    struct Case {
        CGFloat width;
        CGFloat y;
        std::vector<int> fullRows;  // user rows fully covered
    } cases[] = {
        {1, 4.5, {4}},
        {2, 4, {3, 4}},
        {4, 4, {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        CGContextRef ctx = makeRGBA(8, 8);
        CGContextSetStrokeColorWithColor(ctx, CGColor::rgb(0, 1, 0, 1));
        CGContextSetLineWidth(ctx, c.width);
        CGContextMoveToPoint(ctx, 0, c.y);
        CGContextAddLineToPoint(ctx, 8, c.y);
        CGContextStrokePath(ctx);
        // One column in the middle of the line is enough, as the line spans the full width; 7 - y
        // turns the user row into a buffer row.
        for (int y = 0; y < 8; ++y) {
            bool full = std::find(c.fullRows.begin(), c.fullRows.end(), y) != c.fullRows.end();
            EXPECT_EQ(rgbaAt(ctx, 4, 7 - y), full ? kGreen : kClear)
                << "width " << c.width << " row " << y;
        }
    }
    // A half-pixel-aligned 1-wide line is shared by two rows.
    CGContextRef ctx = makeRGBA(8, 8);
    // No width is set here, so the default of 1 is relied on. The line covers y 3.5 to 4.5, half
    // of each row, and half coverage gives about 128 in green and alpha.
    CGContextSetStrokeColorWithColor(ctx, CGColor::rgb(0, 1, 0, 1));
    CGContextMoveToPoint(ctx, 0, 4);
    CGContextAddLineToPoint(ctx, 8, 4);
    CGContextStrokePath(ctx);
    EXPECT_TRUE(near(rgbaAt(ctx, 4, 3), {0, 128, 0, 128}));
    EXPECT_TRUE(near(rgbaAt(ctx, 4, 4), {0, 128, 0, 128}));
}

TEST(CGContextLines, CapsExtendTheEnds) {
    // Turns one pixel row of the stroke into text, '#' for full coverage and '.' for anything
    // else. The line covers user rows 3 and 4, and buffer row 3 is user row 4.
    auto columns = [](CGLineCap cap) {
        CGContextRef ctx = makeRGBA(8, 8);
        CGContextSetStrokeColorWithColor(ctx, CGColor::rgb(0, 1, 0, 1));
        CGContextSetLineWidth(ctx, 2);
        CGContextSetLineCap(ctx, cap);
        CGContextMoveToPoint(ctx, 2, 4);
        CGContextAddLineToPoint(ctx, 6, 4);
        CGContextStrokePath(ctx);
        std::string s;
        for (size_t x = 0; x < 8; ++x) s += rgbaAt(ctx, x, 3) == kGreen ? '#' : '.';
        return s;
    };
    // Butt ends stop at the path's ends, x 2 to 6. Square ends add half the line width, 1, on each
    // side and cover x 1 to 7.
    EXPECT_EQ(columns(CGLineCap::Butt), "..####..");
    EXPECT_EQ(columns(CGLineCap::Square), ".######.");
}

TEST(CGContextLines, JoinsShapeTheOuterCorner) {
    // An L from the top down to the bottom left and right, 4 wide; the outer
    // corner pixel at the bottom left is full only with a mitre join.
    auto corner = [](CGLineJoin join) {
        CGContextRef ctx = makeRGBA(12, 12);
        CGContextSetStrokeColorWithColor(ctx, CGColor::rgb(0, 1, 0, 1));
        CGContextSetLineWidth(ctx, 4);
        CGContextSetLineJoin(ctx, join);
        // With half the width being 2, the two legs cover x 2 to 6 and y 2 to 6, so their outer
        // edges would meet at (2, 2).
        CGContextMoveToPoint(ctx, 4, 12);
        CGContextAddLineToPoint(ctx, 4, 4);
        CGContextAddLineToPoint(ctx, 12, 4);
        CGContextStrokePath(ctx);
        return rgbaAt(ctx, 2, 12 - 1 - 2);  // user pixel (2, 2)
    };
    EXPECT_EQ(corner(CGLineJoin::Miter), kGreen);
    // The bevel cuts along x + y = 6, which leaves this pixel outside. The round join has radius 2
    // about (4, 4) and covers it only in part. So the check is just that it is not full green.
    EXPECT_NE(corner(CGLineJoin::Bevel), kGreen);
    EXPECT_NE(corner(CGLineJoin::Round), kGreen);
}

TEST_F(CGContextDrawing, ClippingAndStateStack) {
    CGContextSaveGState(ctx);
    CGContextClipToRect(ctx, CGRectMake(0, 0, 2, 4));
    // The colour is set after the save, so the restore below has to undo it along with the clip.
    fill(CGRectMake(0, 0, 4, 4), CGColor::rgb(1, 0, 0, 1));
    EXPECT_EQ(at(1, 2), kRed);
    EXPECT_EQ(at(2, 2), kClear);
    CGContextRestoreGState(ctx);
    // Restoring drops the clip and the fill colour.
    EXPECT_EQ(ctx->fillColor(), CGColor::gray(0, 1));
    fill(CGRectMake(3, 3, 1, 1), CGColor::rgb(0, 0, 1, 1));
    EXPECT_EQ(at(3, 3), kBlue);
    // An unmatched restore is ignored.
    CGContextRestoreGState(ctx);
    CGContextRestoreGState(ctx);

    // Even-odd clip of nested squares leaves a ring.
    CGContextRef ring = makeRGBA(4, 4);
    // Points in the inner square lie inside both rectangles. A count of two is even, so the
    // even-odd rule leaves them out; the non-zero rule would keep them, as both rectangles wind
    // the same way.
    CGContextAddRect(ring, CGRectMake(0, 0, 4, 4));
    CGContextAddRect(ring, CGRectMake(1, 1, 2, 2));
    CGContextEOClip(ring);
    CGContextSetFillColorWithColor(ring, CGColor::rgb(1, 0, 0, 1));
    CGContextFillRect(ring, CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(rgbaAt(ring, 0, 0), kRed);
    EXPECT_EQ(rgbaAt(ring, 1, 1), kClear);
    EXPECT_EQ(rgbaAt(ring, 2, 2), kClear);
    EXPECT_EQ(rgbaAt(ring, 3, 2), kRed);
}

TEST_F(CGContextDrawing, ClipToMaskWeightsByGreyLevel) {
    // A 2 × 1 grey mask: white (paint) then black (masked).
    uint8_t maskBytes[2] = {255, 0};
    CGImageRef mask = CGImage::createWithBytes(2, 1, 8, 2, CGColorSpaceCreateDeviceGray(),
                                               kCGImageAlphaNone, maskBytes);
    ASSERT_TRUE(mask);
    // Without smoothing, the edge between the white and black mask pixels stays sharp when 2 × 1
    // is stretched to 4 × 2. Each mask pixel then covers two whole columns and exact comparison
    // works.
    CGContextSetInterpolationQuality(ctx, CGInterpolationQuality::None);
    CGContextClipToMask(ctx, CGRectMake(0, 0, 4, 2), mask);
    fill(CGRectMake(0, 0, 4, 4), CGColor::rgb(1, 0, 0, 1));
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(1, 1), kRed);
    EXPECT_EQ(at(2, 0), kClear);
    EXPECT_EQ(at(0, 2), kClear);  // outside the mask's rect

    // Masks combine with each other and go with the saved state.
    CGContextRef twice = makeRGBA(4, 4);
    CGContextSetInterpolationQuality(twice, CGInterpolationQuality::None);
    CGContextSaveGState(twice);
    CGContextClipToMask(twice, CGRectMake(0, 0, 4, 4), mask);  // left half
    // 128 / 255 is about half. Combined with the first mask this gives 1 · 0.5 on the left, so red
    // and alpha are both near 128, and 0 · 0.5 = 0 on the right.
    uint8_t half[1] = {128};
    CGContextClipToMask(twice, CGRectMake(0, 0, 4, 4),
                        CGImage::createWithBytes(1, 1, 8, 1, CGColorSpaceCreateDeviceGray(),
                                                 kCGImageAlphaNone, half));
    CGContextSetFillColorWithColor(twice, CGColor::rgb(1, 0, 0, 1));
    CGContextFillRect(twice, CGRectMake(0, 0, 4, 4));
    EXPECT_TRUE(near(rgbaAt(twice, 0, 0), {128, 0, 0, 128})) << rgbaAt(twice, 0, 0);
    EXPECT_EQ(rgbaAt(twice, 3, 0), kClear);
    CGContextRestoreGState(twice);
    CGContextSetFillColorWithColor(twice, CGColor::rgb(0, 0, 1, 1));
    // User pixel (3, 3) is buffer pixel (3, 0), the one both masks had just kept clear, so blue
    // there proves they are gone.
    CGContextFillRect(twice, CGRectMake(3, 3, 1, 1));
    EXPECT_EQ(rgbaAt(twice, 3, 0), kBlue);
}

TEST_F(CGContextDrawing, PathIsConsumedButRectHelpersKeepIt) {
    CGContextAddRect(ctx, CGRectMake(0, 0, 1, 1));
    // Filling a rectangle while a path is pending must neither paint that path nor discard it.
    fill(CGRectMake(3, 3, 1, 1), CGColor::rgb(0, 0, 1, 1));
    EXPECT_FALSE(CGContextIsPathEmpty(ctx));
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 1));
    CGContextFillPath(ctx);
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_TRUE(CGContextIsPathEmpty(ctx));
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0, 1, 0, 1));
    // The colour is now green, so a path that had survived the first fill would turn the pixel
    // green.
    CGContextFillPath(ctx);  // nothing left to fill
    EXPECT_EQ(at(0, 0), kRed);
}

TEST_F(CGContextDrawing, DrawPathFillsAndStrokes) {
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 1));
    CGContextSetStrokeColorWithColor(ctx, CGColor::rgb(0, 0, 1, 1));
    CGContextSetLineWidth(ctx, 2);
    // The path runs along the bitmap's border, so half of the 2-wide stroke falls outside and the
    // other half covers a one-pixel frame. Blue at (0, 0) also shows that the stroke is painted
    // after the fill, which covers that pixel too.
    CGContextAddRect(ctx, CGRectMake(0, 0, 4, 4));
    CGContextDrawPath(ctx, CGPathDrawingMode::FillStroke);
    EXPECT_EQ(at(0, 0), kBlue);  // the stroke's inner half covers the border
    EXPECT_EQ(at(1, 1), kRed);
    EXPECT_TRUE(CGContextIsPathEmpty(ctx));
}

TEST_F(CGContextDrawing, CTMMovesDrawingAndIsReported) {
    CGContextTranslateCTM(ctx, 2, 1);
    EXPECT_EQ(CGContextGetCTM(ctx), CGAffineTransformMakeTranslation(2, 1));
    fill(CGRectMake(0, 0, 1, 1), CGColor::rgb(1, 0, 0, 1));
    EXPECT_EQ(at(2, 1), kRed);
    // The scale applies inside the earlier translation, so the origin stays at (2, 1). The unit
    // square now covers x 2 to 4 and y 1 to 3, which includes pixel (3, 2).
    CGContextScaleCTM(ctx, 2, 2);
    fill(CGRectMake(0, 0, 1, 1), CGColor::rgb(0, 0, 1, 1));
    EXPECT_EQ(at(3, 2), kBlue);
    EXPECT_EQ(CGContextGetCTM(ctx), CGAffineTransformMake(2, 0, 0, 2, 2, 1));
}

TEST(CGContextPaths, ArcsRunCounterclockwiseInYUpSpace) {
    // A pie slice from 0 to π/2, not clockwise: the upper-right quadrant,
    // which in a bitmap context is up and to the right on the picture.
    auto pie = [](bool clockwise) {
        CGContextRef ctx = makeRGBA(8, 8);
        CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 1));
        // Starting at the centre makes the arc a wedge: a line joins the centre to the arc's start
        // at (8, 4), and closing the path leads back to the centre.
        CGContextMoveToPoint(ctx, 4, 4);
        CGContextAddArc(ctx, 4, 4, 4, 0, std::numbers::pi / 2, clockwise);
        CGContextClosePath(ctx);
        CGContextFillPath(ctx);
        return ctx;
    };
    CGContextRef quarter = pie(false);
    EXPECT_EQ(rgbaAt(quarter, 5, 2), kRed);    // user (5, 5)
    EXPECT_EQ(rgbaAt(quarter, 5, 5), kClear);  // user (5, 2)
    EXPECT_EQ(rgbaAt(quarter, 2, 2), kClear);  // user (2, 5)
    // Going clockwise from 0 to π/2 takes the long way round, the other three quarters, so all
    // three probes swap their results.
    CGContextRef rest = pie(true);
    EXPECT_EQ(rgbaAt(rest, 5, 2), kClear);
    EXPECT_EQ(rgbaAt(rest, 5, 5), kRed);
    EXPECT_EQ(rgbaAt(rest, 2, 2), kRed);

    // A path object drawn through the context lands where it says.
    CGContextRef ctx = makeRGBA(8, 8);
    // The ellipse is a circle of radius 4 about (4, 4). The nearest point of the corner pixel, (1,
    // 1), is about 4.24 away, so that pixel stays exactly clear.
    CGContextAddPath(ctx, CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 8, 8), nullptr));
    CGContextSetFillColorWithColor(ctx, CGColor::rgb(0, 0, 1, 1));
    CGContextFillPath(ctx);
    EXPECT_EQ(rgbaAt(ctx, 4, 4), kBlue);
    EXPECT_EQ(rgbaAt(ctx, 0, 0), kClear);
}

TEST(CGContextCTM, ReportedTransformPredictsWherePixelsLand) {
    // Each case pairs a series of CTM calls with the matrix they should add up to, where x' = a·x
    // + c·y + tx and y' = b·x + d·y + ty. For translate then scale, the square from (1, 1) to (2,
    // 2) lands on x 6 to 8 and y 5 to 8.
    struct Case {
        const char* name;
        std::function<void(const CGContextRef&)> apply;
        CGAffineTransform expected;
    } cases[] = {
        {"translate then scale",
         [](const CGContextRef& c) {
             CGContextTranslateCTM(c, 4, 2);
             CGContextScaleCTM(c, 2, 3);
         },
         CGAffineTransformMake(2, 0, 0, 3, 4, 2)},
        {"rotate a quarter about a point",
         [](const CGContextRef& c) {
             CGContextTranslateCTM(c, 8, 8);
             CGContextRotateCTM(c, std::numbers::pi / 2);
         },
         CGAffineTransformMake(0, 1, -1, 0, 8, 8)},
        {"concat a mirror",
         [](const CGContextRef& c) {
             CGContextConcatCTM(c, CGAffineTransformMake(-1, 0, 0, 1, 15, 0));
         },
         CGAffineTransformMake(-1, 0, 0, 1, 15, 0)},
    };
    for (const auto& c : cases) {
        CGContextRef ctx = makeRGBA(16, 16);
        c.apply(ctx);
        CGAffineTransform ctm = CGContextGetCTM(ctx);
        // Compared with a tolerance because the cosine of a floating-point π/2 is not exactly
        // zero.
        EXPECT_NEAR(ctm.a, c.expected.a, 1e-9) << c.name;
        EXPECT_NEAR(ctm.b, c.expected.b, 1e-9) << c.name;
        EXPECT_NEAR(ctm.c, c.expected.c, 1e-9) << c.name;
        EXPECT_NEAR(ctm.d, c.expected.d, 1e-9) << c.name;
        EXPECT_NEAR(ctm.tx, c.expected.tx, 1e-9) << c.name;
        EXPECT_NEAR(ctm.ty, c.expected.ty, 1e-9) << c.name;
        // A unit square at user (1, 1) lands on the device pixel the CTM
        // names (bottom-left origin).
        CGContextSetFillColorWithColor(ctx, CGColor::rgb(1, 0, 0, 1));
        CGContextFillRect(ctx, CGRectMake(1, 1, 1, 1));
        CGRect device = CGRectApplyAffineTransform(CGRectMake(1, 1, 1, 1), ctm);
        // The midpoint lies well inside the rectangle, so truncating it names a covered pixel even
        // if rotation moves an edge by a tiny amount. The quarter turn gives x 6 to 7 and y 9 to
        // 10, so the pixel is (6, 9).
        auto x = static_cast<size_t>(CGRectGetMidX(device));
        auto y = static_cast<size_t>(CGRectGetMidY(device));
        EXPECT_EQ(rgbaAt(ctx, x, 15 - y), kRed) << c.name;
    }
}

TEST_F(CGContextDrawing, AntialiasingOffSnapsToPixels) {
    // The square covers 0.75 · 0.75 = 0.5625 of pixel (0, 0), so its value must lie between clear
    // and full red.
    fill(CGRectMake(0.25, 0.25, 1, 1), CGColor::rgb(1, 0, 0, 1));
    EXPECT_NE(at(0, 0), kRed);  // partly covered
    EXPECT_NE(at(0, 0), kClear);
    CGContextRef sharp = makeRGBA(4, 4);
    CGContextSetShouldAntialias(sharp, false);
    CGContextSetFillColorWithColor(sharp, CGColor::rgb(1, 0, 0, 1));
    CGContextFillRect(sharp, CGRectMake(0.25, 0.25, 1, 1));
    // Counts pixels instead of naming one, so the test does not fix which way the square snaps.
    // One red and fifteen clear account for all 16, which leaves no partly covered pixel.
    int red = 0, clear = 0;
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x) {
            RGBA p = rgbaAt(sharp, x, y);
            red += p == kRed;
            clear += p == kClear;
        }
    EXPECT_EQ(red, 1);
    EXPECT_EQ(clear, 15);
}

TEST_F(CGContextDrawing, ClearRectIgnoresBlendModeButHonoursClip) {
    fill(CGRectMake(0, 0, 4, 4), CGColor::rgb(1, 0, 0, 1));
    CGContextSetBlendMode(ctx, CGBlendMode::Multiply);
    CGContextClipToRect(ctx, CGRectMake(0, 0, 2, 4));
    // The rectangle spans the whole bottom row, but the clip limits clearing to columns 0 and 1.
    CGContextClearRect(ctx, CGRectMake(0, 0, 4, 1));
    EXPECT_EQ(at(0, 0), kClear);
    EXPECT_EQ(at(3, 0), kRed);
    EXPECT_EQ(at(0, 1), kRed);
    EXPECT_EQ(ctx->blendMode(), CGBlendMode::Multiply);
}

TEST(CGContextNull, CNamesAcceptNull) {
    // A default-constructed reference is null. The drawing calls pass by simply returning, and the
    // queries must give neutral answers: an empty path, the identity matrix and null pointers.
    CGContextRef none;
    CGContextFillRect(none, CGRectMake(0, 0, 1, 1));
    CGContextDrawImage(none, CGRectMake(0, 0, 1, 1), nullptr);
    CGContextSaveGState(none);
    EXPECT_TRUE(CGContextIsPathEmpty(none));
    EXPECT_EQ(CGContextGetCTM(none), CGAffineTransformIdentity);
    EXPECT_EQ(CGBitmapContextGetData(none), nullptr);
    EXPECT_EQ(CGBitmapContextCreateImage(none), nullptr);
    // Drawing a null image into a real context changes nothing.
    CGContextRef ctx = makeRGBA(1, 1);
    CGContextDrawImage(ctx, CGRectMake(0, 0, 1, 1), nullptr);
    EXPECT_EQ(rgbaAt(ctx, 0, 0), kClear);
}

}  // namespace
