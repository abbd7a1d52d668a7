#include <gtest/gtest.h>

#include "tests/ui/Image/ImageTestSupport.h"
#include "ui/Image/NSStringImage.h"

namespace {

using namespace imagetest;

class NSStringImageTest : public ImageTest {};

TEST_F(NSStringImageTest, TextIsDrawnOnATransparentImageWithinThe33PointBox) {
    struct Case {
        const char* text;
        bool colourful;  // emoji keep their colours; letters are black
    };
    for (const Case c : {Case{"😀", true}, Case{"A", false}, Case{"WWWWWWWW", false}}) {
        const UIImageRef image = imgaeForSting(c.text);
        ASSERT_TRUE(image) << c.text;
        EXPECT_EQ(image->scale(), 2) << c.text;
        EXPECT_GT(image->size().width, 0) << c.text;

        const CGImageRef& cg = image->CGImage();
        size_t inked = 0, coloured = 0;
        for (size_t y = 0; y < cg->height(); ++y) {
            for (size_t x = 0; x < cg->width(); ++x) {
                const RGBA p = pixel(image, x, y);
                if (p.a == 0) {
                    EXPECT_EQ(p, kClear);
                    continue;
                }
                ++inked;
                if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 40) ++coloured;
            }
        }
        EXPECT_GT(inked, 0u) << c.text;
        // Only the glyphs are inked: the background stays transparent.
        EXPECT_LT(inked, cg->width() * cg->height()) << c.text;
        EXPECT_EQ(coloured > 0, c.colourful) << c.text;
    }
    // The box is 33 points wide: a long text wraps to it, and only its
    // first line shows (a second would not fit 33 points).
    const UIImageRef one = imgaeForSting("A"), many = imgaeForSting("WWWWWWWW");
    ASSERT_TRUE(one && many);
    EXPECT_LE(many->size().width, 33);
    EXPECT_EQ(many->size().height, one->size().height);
    EXPECT_FALSE(imgaeForSting(""));
}

}  // namespace
