/*
 * Checks that a colour keeps its grey or RGB model through its accessors, its CGColor and a change
 * of alpha, and that setting it affects only the current graphics context. The first two tests
 * compare plain values. The last pushes a bitmap context, sets colours on it and reads back both
 * its state and a painted pixel.
 */
#include <gtest/gtest.h>

#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "platform/CoreGraphics/PixelTestSupport.h"

namespace {

using namespace cgtest;

TEST(UIColor, NamedColoursKeepTheirModel) {
    struct Case {
        const char* name;
        UIColor color;
        size_t components;  // of the CGColor, alpha included
        CGFloat r, g, b, a;
    } cases[] = {
        {"black", UIColor::blackColor(), 2, 0, 0, 0, 1},
        {"white", UIColor::whiteColor(), 2, 1, 1, 1, 1},
        {"clear", UIColor::clearColor(), 2, 0, 0, 0, 0},
        {"light grey", UIColor::lightGrayColor(), 2, 2.0 / 3, 2.0 / 3, 2.0 / 3, 1},
        {"grey", UIColor::grayColor(), 2, 0.5, 0.5, 0.5, 1},
        {"dark grey", UIColor::darkGrayColor(), 2, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1},
        {"red", UIColor::redColor(), 4, 1, 0, 0, 1},
        {"green", UIColor::greenColor(), 4, 0, 1, 0, 1},
        {"blue", UIColor::blueColor(), 4, 0, 0, 1, 1},
        {"system red", UIColor::systemRedColor(), 4, 1, 59.0 / 255, 48.0 / 255, 1},
        {"rgb", UIColor::colorWithRed(0.1, 0.2, 0.3, 0.4), 4, 0.1, 0.2, 0.3, 0.4},
        {"init rgb", UIColor(0.5, 0.6, 0.7, 1), 4, 0.5, 0.6, 0.7, 1},
        {"white level", UIColor::colorWithWhite(0.25, 0.5), 2, 0.25, 0.25, 0.25, 0.5},
    };
    for (const auto& c : cases) {
        CGColor cg = c.color.CGColor();
        EXPECT_EQ(CGColorGetNumberOfComponents(cg), c.components) << c.name;
        // Grey colours carry a level and alpha, two components; RGB ones carry three channels and
        // alpha, four.
        EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(cg)),
                  c.components == 2 ? CGColorSpaceModel::Monochrome : CGColorSpaceModel::RGB)
            << c.name;
        EXPECT_DOUBLE_EQ(CGColorGetAlpha(cg), c.a) << c.name;
        // No component can be -1, so a value the getter failed to write stands out.
        CGFloat r = -1, g = -1, b = -1, a = -1;
        EXPECT_TRUE(c.color.getRed(&r, &g, &b, &a)) << c.name;
        EXPECT_DOUBLE_EQ(r, c.r) << c.name;
        EXPECT_DOUBLE_EQ(g, c.g) << c.name;
        EXPECT_DOUBLE_EQ(b, c.b) << c.name;
        EXPECT_DOUBLE_EQ(a, c.a) << c.name;
        CGFloat w = -1, wa = -1;
        // getRed works for both models, repeating a grey's level in each channel, but getWhite
        // refuses an RGB colour, even one whose channels are equal.
        EXPECT_EQ(c.color.getWhite(&w, &wa), c.components == 2) << c.name;
        if (c.components == 2) {
            EXPECT_DOUBLE_EQ(w, c.r) << c.name;
            EXPECT_DOUBLE_EQ(wa, c.a) << c.name;
        } else {
            EXPECT_EQ(w, -1) << c.name;  // left alone
        }
        EXPECT_EQ(UIColor::colorWithCGColor(cg), c.color) << c.name;
    }
}

TEST(UIColor, AlphaComponentKeepsModelAndColour) {
    UIColor grey = UIColor::blackColor().colorWithAlphaComponent(0.3);
    EXPECT_EQ(grey.model, UIColor::Model::Gray);
    EXPECT_EQ(grey.alpha(), 0.3);
    UIColor red = UIColor::redColor().colorWithAlphaComponent(0.5);
    // Only the alpha changes: red stays 1 and is not multiplied down to 0.5.
    EXPECT_EQ(red.CGColor(), CGColor::rgb(1, 0, 0, 0.5));
    EXPECT_EQ(UIColor::redColor().alpha(), 1);  // values are immutable
    // Equal-looking colours of different models are different values.
    EXPECT_NE(UIColor::blackColor(), UIColor::colorWithRed(0, 0, 0, 1));
}

TEST(UIColor, SetPaintsWithTheCurrentContext) {
    CGContextRef ctx = makeRGBA(2, 1);
    // Without a current context nothing happens.
    UIColor::redColor().set();
    // Still the context's initial black: it exists but has not been pushed, so set had nowhere to
    // go.
    EXPECT_EQ(ctx->fillColor(), CGColor::gray(0, 1));

    UIGraphicsPushContext(ctx);
    UIColor::redColor().setFill();
    UIColor::blueColor().setStroke();
    EXPECT_EQ(ctx->fillColor(), CGColor::rgb(1, 0, 0, 1));
    EXPECT_EQ(ctx->strokeColor(), CGColor::rgb(0, 0, 1, 1));
    // Sets both colours at once. The stroke is read from the context, the fill is proved by the
    // green pixel painted below.
    UIColor::greenColor().set();
    EXPECT_EQ(ctx->strokeColor(), CGColor::rgb(0, 1, 0, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    UIGraphicsPopContext();
    EXPECT_EQ(rgbaAt(ctx, 0, 0), kGreen);
}

}  // namespace
