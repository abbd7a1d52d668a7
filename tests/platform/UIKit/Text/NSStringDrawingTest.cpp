#include "UIKit/Text/NSStringDrawing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/CoreText/TextTestSupport.h"

namespace {
using texttest::Canvas;
using texttest::TextTest;

NSAttributes attrs(CGFloat size = 16) {
    return {{NSFontAttributeName, UIFont::systemFontOfSize(size)}};
}

constexpr NSStringDrawingOptions kWrap =
    NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading;

TEST_F(TextTest, BoundingRectOfPlainAndAttributedTextAgree) {
    const std::string text = "消息内容 message body that wraps 😀 across lines";
    for (CGFloat width : {80.0, 150.0, 400.0}) {
        const CGRect plain =
            boundingRectWithSize(text, CGSizeMake(width, CGFLOAT_MAX), kWrap, attrs());
        const CGRect attributed = boundingRectWithSize(NSAttributedString(text, attrs()),
                                                       CGSizeMake(width, CGFLOAT_MAX), kWrap);
        EXPECT_EQ(plain, attributed) << width;
        EXPECT_LE(plain.size.width, width + 1e-9) << width;
        EXPECT_EQ(plain.origin, CGPointZero);
    }
    // Narrower boxes need more lines.
    const CGFloat lineHeight = UIFont::systemFontOfSize(16).lineHeight();
    const CGFloat tall =
        boundingRectWithSize(text, CGSizeMake(80, CGFLOAT_MAX), kWrap, attrs()).size.height;
    const CGFloat low =
        boundingRectWithSize(text, CGSizeMake(400, CGFLOAT_MAX), kWrap, attrs()).size.height;
    EXPECT_GT(tall, low + lineHeight);
}

TEST_F(TextTest, UnlimitedSizesInEitherSpelling) {
    // The float maximum (as the callers write it) and the double maximum both
    // mean "no limit", as does anything Pango could not hold.
    const std::string text = "一段不会换行的文字 one line";
    const CGSize one = sizeWithAttributes(text, attrs());
    for (CGFloat unlimited : {3.4028234663852886e38, DBL_MAX, 1e7}) {
        const CGRect r =
            boundingRectWithSize(text, CGSizeMake(unlimited, unlimited), kWrap, attrs());
        EXPECT_DOUBLE_EQ(r.size.width, one.width) << unlimited;
        EXPECT_DOUBLE_EQ(r.size.height, one.height) << unlimited;
    }
}

TEST_F(TextTest, SizeWithAttributesIsOneLine) {
    const std::string text = "first line\nsecond line that is longer";
    const CGSize size = sizeWithAttributes(text, attrs());
    EXPECT_NEAR(size.height, UIFont::systemFontOfSize(16).lineHeight(), 0.01);
    EXPECT_DOUBLE_EQ(size.width, sizeWithAttributes("first line", attrs()).width);
    // Without the line fragment option a bounding box is the same one line.
    EXPECT_EQ(boundingRectWithSize(text, CGSizeMake(20, 20), 0, attrs()).size, size);
    EXPECT_EQ(::size(NSAttributedString(text, attrs())), size);
    EXPECT_EQ(sizeWithAttributes("", attrs()), CGSizeZero);
}

TEST_F(TextTest, DrawInRectStaysInsideTheRect) {
    const std::string text = "第一行文字 and some more words to fill several lines of the box";
    const CGRect rect = CGRectMake(10, 20, 120, 50);
    Canvas canvas(300, 200);
    drawInRect(text, canvas.cr, rect, attrs());
    auto ink = canvas.inkBounds();
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->origin.x, rect.origin.x);
    EXPECT_GE(ink->origin.y, rect.origin.y);
    EXPECT_LE(ink->origin.x + ink->size.width, rect.origin.x + rect.size.width);
    EXPECT_LE(ink->origin.y + ink->size.height, rect.origin.y + rect.size.height);
    // Two lines of about 23 points fit the 50 points; the first starts at the top.
    EXPECT_LT(ink->origin.y, rect.origin.y + 8);
    EXPECT_GT(ink->origin.y + ink->size.height, rect.origin.y + 30);
}

TEST_F(TextTest, DrawAtPointPutsTheLineBelowAndRightOfThePoint) {
    Canvas plain(300, 100), attributed(300, 100);
    drawAtPoint("Hello 你好", plain.cr, {30, 40}, attrs(20));
    drawAtPoint(NSAttributedString("Hello 你好", attrs(20)), attributed.cr, {30, 40});
    auto ink = plain.inkBounds();
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink, attributed.inkBounds());
    const CGSize size = sizeWithAttributes("Hello 你好", attrs(20));
    EXPECT_NEAR(ink->origin.x, 30, 3);
    EXPECT_GE(ink->origin.y, 40);
    EXPECT_NEAR(ink->origin.x + ink->size.width, 30 + size.width, 3);
    EXPECT_LE(ink->origin.y + ink->size.height, 40 + size.height);

    // No context, nothing drawn, no crash.
    drawAtPoint("x", nullptr, {0, 0}, attrs());
    drawInRect("x", nullptr, CGRectMake(0, 0, 10, 10), attrs());
}

TEST_F(TextTest, TextWidthAndHeightForAFixedWidth) {
    // The app measures a message's height at a fixed width with unlimited
    // height, and a single line's width with unlimited width.
    const std::string text = "这是一条比较长的聊天消息，用来测量在固定宽度下的高度。";
    const UIFont font = UIFont::systemFontOfSize(15);
    const NSAttributes a{{NSFontAttributeName, font}};
    const CGRect r = boundingRectWithSize(text, CGSizeMake(150, 3.4028234663852886e38),
                                          NSStringDrawingUsesLineFragmentOrigin, a);
    // 26 ideographs and punctuation of one em each, 10 to a 150-point line.
    EXPECT_NEAR(r.size.height, 3 * (font.ascender() - font.descender()), 0.05);
    EXPECT_LE(r.size.width, 150);
    EXPECT_NEAR(sizeWithAttributes("一二三", a).width, 45, 0.01);
}

TEST_F(TextTest, MeasuresFromSeveralThreadsAtOnce) {
    // The engine is shared; every thread gets the answer the main thread got.
    const std::string text = "并发测量 concurrent measuring 😀";
    const CGRect expected = boundingRectWithSize(text, CGSizeMake(90, CGFLOAT_MAX), kWrap, attrs());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // New weights on the way, so font matching runs concurrently too.
                UIFont::systemFontOfSize(16, -0.8 + 0.1 * ((t * 25 + i) % 15));
                if (boundingRectWithSize(text, CGSizeMake(90, CGFLOAT_MAX), kWrap, attrs()) !=
                    expected)
                    ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
