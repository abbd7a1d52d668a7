// Pixel-exact checks of the layer walk on tiny surfaces at scale 1: what
// each layer property draws, and in which order.
#include <cmath>

#include "CoreGraphics/CGPath.h"
#include "QuartzCore/CAShapeLayer.h"
#include "RenderTestSupport.h"

using namespace rendertest;

namespace {

// One pixel to look at, counted from the top-left corner, and its colour with alpha not multiplied
// in: red at half strength is {255, 0, 0, 128}, not {128, 0, 0, 128}.
struct Probe {
    int x, y;
    RGBA expected;
};

// The ASSERT returns from this helper only, so after a missing surface the calling test goes on
// with its next case. The surface is borrowed: callers may pass render(...).get() directly, since
// the temporary owner lives until the call has ended.
void expectPixels(cairo_surface_t* s, const std::vector<Probe>& probes, const std::string& what) {
    ASSERT_TRUE(s) << what;
    for (const Probe& p : probes)
        EXPECT_TRUE(near(pixel(s, p.x, p.y), p.expected))
            << what << " at (" << p.x << "," << p.y << "): " << pixel(s, p.x, p.y) << " wanted "
            << p.expected;
}

}  // namespace

class LayerDrawing : public RenderTest {};

TEST_F(LayerDrawing, SurfaceIsBoundsTimesScale) {
    auto layer = makeLayer(CGRectMake(0, 0, 5, 3), kRed);
    // At scale 2 the 5 by 3 layer gives 10 by 6 pixels, and the last one, (9, 5), must be red, so
    // the drawing is scaled along with the surface.
    for (CGFloat scale : {1.0, 2.0, 3.0}) {
        auto s = render(layer, scale);
        ASSERT_TRUE(s);
        EXPECT_EQ(cairo_image_surface_get_width(s.get()), int(5 * scale));
        EXPECT_EQ(cairo_image_surface_get_height(s.get()), int(3 * scale));
        EXPECT_EQ(pixel(s.get(), int(5 * scale) - 1, int(3 * scale) - 1), kRed);
    }
    EXPECT_FALSE(render(makeLayer(CGRectMake(0, 0, 0, 3), kRed))) << "no pixels, no surface";
    EXPECT_FALSE(render(nullptr));
}

TEST_F(LayerDrawing, MasksToBoundsClipsSublayersToTheRoundedBounds) {
    struct Case {
        bool masks;
        RGBA corner;
    };
    for (const Case& c : {Case{true, kClear}, Case{false, kGreen}}) {
        auto root = makeLayer(CGRectMake(0, 0, 12, 12));
        auto card = makeLayer(CGRectMake(1, 1, 10, 10), kRed);
        // A radius of 5 on a 10 by 10 card makes a circle around (6, 6) in the root. The corner
        // pixel (1, 1) comes no nearer to that centre than about 5.7, so it lies wholly outside
        // and needs no allowance for a softened edge.
        card->setCornerRadius(5);
        card->setMasksToBounds(c.masks);
        // The sublayer is square and covers the whole card. Unmasked, its green therefore shows in
        // the corners where the card's own rounded background does not reach.
        card->addSublayer(makeLayer(CGRectMake(0, 0, 10, 10), kGreen));
        root->addSublayer(card);
        auto s = render(root);
        expectPixels(s.get(),
                     {{1, 1, c.corner},
                      {10, 1, c.corner},
                      {1, 10, c.corner},
                      {10, 10, c.corner},
                      {6, 6, kGreen},
                      {6, 2, kGreen},
                      {0, 6, kClear}},
                     c.masks ? "masked" : "unmasked");
    }
}

TEST_F(LayerDrawing, BackgroundFollowsTheCornerRadiusWithoutClipping) {
    auto root = makeLayer(CGRectMake(0, 0, 10, 10));
    auto card = makeLayer(CGRectMake(0, 0, 10, 10), kBlue);
    card->setCornerRadius(100);  // clamped to half the side: a circle
    root->addSublayer(card);
    // Nothing here turns on masksToBounds, so the clear corners come from the rounded shape of the
    // background alone.
    expectPixels(render(root).get(),
                 {{0, 0, kClear}, {9, 9, kClear}, {5, 5, kBlue}, {5, 1, kBlue}, {1, 5, kBlue}},
                 "circle");
}

TEST_F(LayerDrawing, BorderLiesInsideTheBoundsAboveTheSublayers) {
    auto layer = makeLayer(CGRectMake(0, 0, 8, 8), kWhite);
    layer->setBorderWidth(2);
    layer->setBorderColor(colorOf(kBlue));
    // The red covers columns 0 to 3 and the border takes the outer 2 pixels on each side. Pixels
    // (0, 0) and (1, 4) are thus blue over red, (2, 2) is the first red one inside the border, and
    // (4, 4) shows the white background.
    layer->addSublayer(makeLayer(CGRectMake(0, 0, 4, 8), kRed));
    expectPixels(render(layer).get(),
                 {{0, 0, kBlue},
                  {1, 4, kBlue},
                  {7, 7, kBlue},
                  {6, 3, kBlue},
                  {4, 0, kBlue},
                  {2, 2, kRed},
                  {3, 5, kRed},
                  {4, 4, kWhite},
                  {5, 5, kWhite}},
                 "border");

    // A border wider than half the layer covers it whole.
    auto thick = makeLayer(CGRectMake(0, 0, 4, 4), kWhite);
    // 3 from each side makes 6 across a width of 4, so no inner area is left; the probe at (2, 2)
    // would show white if the border were drawn as a ring.
    thick->setBorderWidth(3);
    thick->setBorderColor(colorOf(kBlue));
    expectPixels(render(thick).get(), {{0, 0, kBlue}, {2, 2, kBlue}, {3, 3, kBlue}}, "thick");
}

TEST_F(LayerDrawing, OpacityCompositesTheSubtreeAsOneGroup) {
    // Blue over red inside a half-transparent parent: the overlap shows
    // blue only, at half strength, as on the device (no red through it).
    auto root = makeLayer(CGRectMake(0, 0, 6, 2));
    auto parent = makeLayer(CGRectMake(0, 0, 6, 2));
    // The parent has no colour of its own, so only its sublayers are seen. Applying 0.5 to each of
    // them separately would let red through at (3, 0): alpha 0.75 and about {85, 0, 170, 191}
    // instead of {0, 0, 255, 128}.
    parent->setOpacity(0.5f);
    parent->addSublayer(makeLayer(CGRectMake(0, 0, 4, 2), kRed));
    parent->addSublayer(makeLayer(CGRectMake(2, 0, 4, 2), kBlue));
    root->addSublayer(parent);
    expectPixels(render(root).get(),
                 {{0, 0, {255, 0, 0, 128}}, {3, 0, {0, 0, 255, 128}}, {5, 1, {0, 0, 255, 128}}},
                 "group");
}

TEST_F(LayerDrawing, SublayersDrawByZPositionKeepingInsertionOrderAmongEquals) {
    // For z values {0, 2, 1} the drawing order is red, blue, green, so green ends on top. For {1,
    // 1, 0} blue goes first, then red and green in the order they were added. An unstable sort
    // could swap such a pair.
    struct Case {
        const char* name;
        std::vector<CGFloat> z;  // of red, green, blue, added in that order
        RGBA top;
    };
    const std::vector<Case> cases = {
        {"all level: last added on top", {0, 0, 0}, kBlue},
        {"first raised", {1, 0, 0}, kRed},
        {"middle raised", {0, 2, 1}, kGreen},
        {"last lowered", {0, 0, -1}, kGreen},
        {"equal raised pair keeps order", {1, 1, 0}, kGreen},
    };
    for (const Case& c : cases) {
        auto root = makeLayer(CGRectMake(0, 0, 3, 3));
        const RGBA colors[] = {kRed, kGreen, kBlue};
        for (int i = 0; i < 3; ++i) {
            // Each layer covers the whole root, so any one pixel shows just the layer drawn last.
            auto l = makeLayer(CGRectMake(0, 0, 3, 3), colors[i]);
            l->setZPosition(c.z[i]);
            root->addSublayer(l);
        }
        expectPixels(render(root).get(), {{1, 1, c.top}}, c.name);
    }
}

TEST_F(LayerDrawing, MaskKeepsWhereItsAlphaIs) {
    struct Case {
        const char* name;
        float maskOpacity;
        float layerOpacity;
        RGBA kept;
    };
    // The mask's alpha and the layer's opacity both scale the result: 1 × 0.5 and 0.5 × 1 each
    // give 127.5, rounded to 128.
    for (const Case& c :
         {Case{"opaque mask", 1, 1, kRed}, Case{"faint mask", 0.5f, 1, {255, 0, 0, 128}},
          Case{"mask and opacity", 1, 0.5f, {255, 0, 0, 128}}}) {
        auto root = makeLayer(CGRectMake(0, 0, 10, 4));
        auto layer = makeLayer(CGRectMake(0, 0, 10, 4), kRed);
        layer->setOpacity(c.layerOpacity);
        // The mask sits in the layer's space; only its alpha counts.
        auto mask = makeLayer(CGRectMake(0, 0, 5, 4), kBlue);
        mask->setOpacity(c.maskOpacity);
        layer->setMask(mask);
        root->addSublayer(layer);
        // The mask is 5 wide, so column 4 is the last one kept and column 5 the first one cleared.
        // Its blue must not appear anywhere.
        expectPixels(render(root).get(),
                     {{0, 0, c.kept}, {4, 3, c.kept}, {5, 0, kClear}, {9, 3, kClear}}, c.name);
    }
}

TEST_F(LayerDrawing, ContentsArePlacedByGravity) {
    // A 2 × 2 image of four colours; and one whose columns differ, for the
    // scaled cases, sampled where pixel centres meet texel centres.
    const RGBA y{255, 255, 0, 255};
    // Rows are listed from the top: red and green above blue and yellow.
    auto quad = imageOf({{kRed, kGreen}, {kBlue, y}});
    // For resizeAspectFill the 6 by 6 picture runs from y = -2 to 4, so both visible rows lie near
    // the seam between the two texel rows. Equal rows keep vertical blending from changing the
    // colour there.
    auto columns = imageOf({{kRed, kBlue}, {kRed, kBlue}});
    struct Case {
        const char* gravity;
        CGImageRef image;
        CGSize size;
        std::vector<Probe> probes;
    };
    // Unscaled cases: "center" starts at (6 - 2) / 2 = 2 and covers pixels 2 and 3, while
    // "bottomRight" starts at 4. In the scaled ones a texel is 3 pixels wide, with centres at 1.5
    // and 4.5, which are the centres of pixels 1 and 4, so smoothing does not mix neighbours.
    // "resizeAspect" starts at row (12 - 6) / 2 = 3, which moves those samples to rows 4 and 7.
    const std::vector<Case> cases = {
        {"topLeft", quad, {6, 6}, {{0, 0, kRed}, {1, 1, y}, {2, 0, kClear}, {0, 2, kClear}}},
        {"center", quad, {6, 6}, {{2, 2, kRed}, {3, 3, y}, {1, 2, kClear}, {4, 3, kClear}}},
        {"bottomRight", quad, {6, 6}, {{4, 4, kRed}, {5, 5, y}, {3, 5, kClear}}},
        {"top", quad, {6, 6}, {{2, 0, kRed}, {3, 1, y}, {2, 2, kClear}}},
        {"left", quad, {6, 6}, {{0, 2, kRed}, {1, 3, y}, {2, 2, kClear}}},
        {"bottom", quad, {6, 6}, {{2, 4, kRed}, {3, 5, y}, {2, 3, kClear}}},
        {"right", quad, {6, 6}, {{4, 2, kRed}, {5, 3, y}, {3, 2, kClear}}},
        {"resize", quad, {6, 6}, {{1, 1, kRed}, {4, 1, kGreen}, {1, 4, kBlue}, {4, 4, y}}},
        // Fit: scaled by 3 to 6 × 6, centred in 6 × 12.
        {"resizeAspect", quad, {6, 12}, {{1, 1, kClear}, {1, 4, kRed}, {4, 7, y}, {4, 10, kClear}}},
        // Fill: scaled by 3 to 6 × 6, centred on 6 × 2 and spilling over.
        {"resizeAspectFill",
         columns,
         {6, 2},
         {{1, 0, kRed}, {1, 1, kRed}, {4, 0, kBlue}, {4, 1, kBlue}}},
    };
    for (const Case& c : cases) {
        // The layer gets no background, so a pixel the image does not reach stays clear.
        auto layer = makeLayer(CGRectMake(0, 0, c.size.width, c.size.height));
        layer->setContents(c.image);
        layer->setContentsGravity(c.gravity);
        expectPixels(render(layer).get(), c.probes, c.gravity);
    }
}

TEST_F(LayerDrawing, ContentsScaleSetsTheNaturalSize) {
    // Four pixels at contentsScale 2 are two points: at scale 2 they map 1:1.
    auto layer = makeLayer(CGRectMake(0, 0, 4, 4));
    layer->setContents(imageOf({{kRed, kGreen}, {kBlue, kWhite}}));
    layer->setContentsScale(2);
    layer->setContentsGravity(kCAGravityTopLeft);
    // The surface is 8 by 8 pixels and the image fills just the first 2 by 2. At contentsScale 1
    // each texel would spread over 2 by 2 pixels and (2, 0) would no longer be clear.
    expectPixels(render(layer, 2).get(),
                 {{0, 0, kRed}, {1, 0, kGreen}, {0, 1, kBlue}, {1, 1, kWhite}, {2, 0, kClear}},
                 "contentsScale");
}

TEST_F(LayerDrawing, ShapeLayerFillsByItsRuleAndStrokes) {
    // Both rectangles run in the same direction, so the middle is enclosed twice: a winding count
    // of 2 is filled by the non-zero rule and left open by the even-odd rule.
    auto rings = [] {
        auto path = CGPathCreateMutable();
        CGPathAddRect(path, nullptr, CGRectMake(0, 0, 9, 9));
        CGPathAddRect(path, nullptr, CGRectMake(3, 3, 3, 3));
        return path;
    };
    struct Case {
        CAShapeLayerFillRule rule;
        RGBA centre;
    };
    for (const Case& c : {Case{kCAFillRuleNonZero, kRed}, Case{kCAFillRuleEvenOdd, kClear}}) {
        // No size: a shape layer still draws its path.
        auto root = makeLayer(CGRectMake(0, 0, 9, 9));
        // With an empty frame at the origin, path coordinates equal root coordinates, so the
        // probes can be read straight off the path.
        auto shape = make<CAShapeLayer>(CGRectMake(0, 0, 0, 0));
        shape->setPath(rings());
        shape->setFillColor(colorOf(kRed));
        shape->setFillRule(c.rule);
        root->addSublayer(shape);
        expectPixels(render(root).get(), {{1, 1, kRed}, {4, 4, c.centre}}, std::string(c.rule));
    }

    auto line = CGPathCreateMutable();
    CGPathMoveToPoint(line, nullptr, 2, 2);
    CGPathAddLineToPoint(line, nullptr, 6, 2);
    struct Cap {
        CAShapeLayerLineCap cap;
        RGBA beyondEnd;
    };
    // The line runs along y = 2 with width 2 and so covers rows 1 and 2, leaving row 3 clear. It
    // ends at x = 6; a square cap adds half the width, reaching x = 7 and filling pixel 6, while a
    // butt cap stops short of it.
    for (const Cap& c : {Cap{kCALineCapButt, kClear}, Cap{kCALineCapSquare, kGreen}}) {
        auto shape = make<CAShapeLayer>(CGRectMake(0, 0, 9, 5));
        shape->setPath(line);
        // No fill colour, so the probes see the stroke alone.
        shape->setFillColor(std::nullopt);
        shape->setStrokeColor(colorOf(kGreen));
        shape->setLineWidth(2);
        shape->setLineCap(c.cap);
        expectPixels(render(shape).get(),
                     {{3, 1, kGreen}, {3, 2, kGreen}, {6, 1, c.beyondEnd}, {3, 3, kClear}},
                     std::string(c.cap));
    }
}

TEST_F(LayerDrawing, GeometryPlacesSublayers) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; they get all they
        // change through the two references.
        void (*setUp)(CALayer& parent, CALayer& child);
        std::vector<Probe> probes;
    };
    // The child is 4 × 4 red in a 16 × 8 parent.
    const std::vector<Case> cases = {
        {"frame",
         [](CALayer&, CALayer& c) { c.setFrame(CGRectMake(2, 1, 4, 4)); },
         {{2, 1, kRed}, {5, 4, kRed}, {1, 1, kClear}, {6, 4, kClear}}},
        {"anchor at the top-left corner",
         [](CALayer&, CALayer& c) {
             // With the anchor at the corner, the position names the top-left instead of the
             // centre: 8, 2 covers columns 8 to 11 and rows 2 to 5.
             c.setBounds(CGRectMake(0, 0, 4, 4));
             c.setAnchorPoint(CGPointMake(0, 0));
             c.setPosition(CGPointMake(8, 2));
         },
         {{8, 2, kRed}, {11, 5, kRed}, {7, 2, kClear}, {12, 5, kClear}}},
        {"parent's bounds origin scrolls its sublayers",
         [](CALayer& p, CALayer& c) {
             c.setFrame(CGRectMake(6, 2, 4, 4));
             // The sublayer's place is its frame minus the parent's bounds origin: (6 - 4, 2 - 2)
             // = (2, 0).
             p.setBounds(CGRectMake(4, 2, 16, 8));
         },
         {{2, 0, kRed}, {5, 3, kRed}, {6, 0, kClear}}},
        {"scale about the centre",
         [](CALayer&, CALayer& c) {
             // The frame is set while the transform is still the identity, so the bounds stay 4 by
             // 4. The scale then widens the layer about its centre, x = 8, to the span from 4 to
             // 12.
             c.setFrame(CGRectMake(6, 2, 4, 4));
             c.setAffineTransform(CGAffineTransformMakeScale(2, 1));
         },
         {{4, 2, kRed}, {11, 5, kRed}, {3, 2, kClear}, {12, 2, kClear}}},
        {"a y-rotation draws as an x-scale by its cosine",
         [](CALayer&, CALayer& c) {
             c.setFrame(CGRectMake(4, 2, 8, 4));
             // The cosine of 60 degrees is 0.5, so the 8 wide layer shrinks to 4 about its centre
             // at x = 8 and covers columns 6 to 9.
             c.setTransform(CATransform3DMakeRotation(M_PI / 3, 0, 1, 0));
         },
         {{6, 3, kRed}, {9, 3, kRed}, {5, 3, kClear}, {10, 3, kClear}}},
        {"collapsed to no width draws nothing, and drawing goes on after it",
         [](CALayer& p, CALayer& c) {
             c.setFrame(CGRectMake(4, 2, 8, 4));
             // This matrix has no inverse. A cairo context that is given such a matrix enters an
             // error state and draws nothing more, which would show as a missing green square,
             // since that is drawn later.
             c.setAffineTransform(CGAffineTransformMakeScale(0, 1));
             p.addSublayer(makeLayer(CGRectMake(0, 0, 2, 2), kGreen));
         },
         {{8, 3, kClear}, {1, 1, kGreen}}},
        {"edge-on draws nothing, and drawing goes on after it",
         [](CALayer& p, CALayer& c) {
             c.setFrame(CGRectMake(4, 2, 8, 4));
             // In floating point the cosine of a quarter turn comes out near 6e-17 rather than 0,
             // so this covers an almost collapsed matrix, which a test for exactly zero would
             // miss.
             c.setTransform(CATransform3DMakeRotation(M_PI / 2, 0, 1, 0));
             p.addSublayer(makeLayer(CGRectMake(0, 0, 2, 2), kGreen));
         },
         {{8, 3, kClear}, {1, 1, kGreen}}},
    };
    for (const Case& c : cases) {
        auto parent = makeLayer(CGRectMake(0, 0, 16, 8));
        auto child = makeLayer(CGRectMake(0, 0, 4, 4), kRed);
        parent->addSublayer(child);
        // Runs once the child is in the tree, so any layer added here comes after it and is drawn
        // after it.
        c.setUp(*parent, *child);
        expectPixels(render(parent).get(), c.probes, c.name);
    }
}

TEST_F(LayerDrawing, SkipsHiddenFaintAndEmptyLayers) {
    struct Case {
        const char* name;
        void (*setUp)(CALayer& layer);
        RGBA seen;
    };
    const std::vector<Case> cases = {
        {"plain", [](CALayer&) {}, kRed},
        {"hidden", [](CALayer& l) { l.setHidden(true); }, kClear},
        {"fainter than 0.01", [](CALayer& l) { l.setOpacity(0.009f); }, kClear},
        {"zero size", [](CALayer& l) { l.setBounds(CGRectMake(0, 0, 0, 0)); }, kClear},
    };
    for (const Case& c : cases) {
        // The layer is red and holds a green sublayer beside it.
        auto root = makeLayer(CGRectMake(0, 0, 8, 4));
        auto layer = makeLayer(CGRectMake(0, 0, 4, 4), kRed);
        // Anchoring at the corner keeps the layer's origin at (0, 0) when the zero-size case
        // shrinks its bounds. With the default centre anchor the origin would move to (2, 2),
        // taking the green sublayer away from the probe at (5, 1).
        layer->setAnchorPoint(CGPointMake(0, 0));
        layer->setPosition(CGPointMake(0, 0));
        layer->addSublayer(makeLayer(CGRectMake(4, 0, 4, 4), kGreen));
        root->addSublayer(layer);
        c.setUp(*layer);
        // Hiding a layer or making it too faint takes its sublayers with it, but an empty one that
        // does not clip still shows them. The case is recognised by its name, so the text here and
        // in the table must stay the same.
        const bool subtreeShown = c.seen == kRed || std::string(c.name) == "zero size";
        expectPixels(render(root).get(), {{1, 1, c.seen}, {5, 1, subtreeShown ? kGreen : kClear}},
                     c.name);
    }
    // A zero-size layer that clips shows nothing below it either.
    auto root = makeLayer(CGRectMake(0, 0, 8, 4));
    auto clipper = makeLayer(CGRectMake(0, 0, 0, 0));
    // The clip region is empty, so the green sublayer, which would otherwise cover (1, 1), is cut
    // away entirely.
    clipper->setMasksToBounds(true);
    clipper->addSublayer(makeLayer(CGRectMake(0, 0, 4, 4), kGreen));
    root->addSublayer(clipper);
    expectPixels(render(root).get(), {{1, 1, kClear}}, "clipping zero size");
}

TEST_F(LayerDrawing, RootDrawsInItsOwnSpaceWhateverItsPlacement) {
    // The surface comes from the root's own 4 by 4 bounds: neither its position nor the threefold
    // scale, which would make it 12 wide, has a say, and even its hidden flag is ignored. The same
    // flag on a sublayer removes it.
    auto root = makeLayer(CGRectMake(50, 50, 4, 4), kRed);
    root->setAffineTransform(CGAffineTransformMakeScale(3, 3));
    root->setHidden(true);
    root->addSublayer(makeLayer(CGRectMake(2, 0, 2, 4), kGreen));
    auto s = render(root);
    ASSERT_TRUE(s);
    EXPECT_EQ(cairo_image_surface_get_width(s.get()), 4);
    expectPixels(s.get(), {{0, 0, kRed}, {3, 3, kGreen}}, "root");
}

TEST_F(LayerDrawing, OutlandishValuesDrawNothingOddAndSpoilNothingAfter) {
    struct Case {
        const char* name;
        void (*setUp)(CALayer& layer);
    };
    // Each entry puts an infinity or a NaN into a different part of the drawing: shadow, bounds,
    // transform, rounded clip with border, or image scale.
    const std::vector<Case> cases = {
        {"infinite shadow radius",
         [](CALayer& l) {
             l.setShadowOpacity(1);
             l.setShadowRadius(INFINITY);
         }},
        {"shadow offset not a number",
         [](CALayer& l) {
             l.setShadowOpacity(1);
             l.setShadowOffset(CGSizeMake(NAN, 0));
         }},
        {"bounds not a number", [](CALayer& l) { l.setBounds(CGRectMake(0, 0, NAN, 4)); }},
        {"transform not a number",
         [](CALayer& l) { l.setAffineTransform(CGAffineTransformMakeScale(NAN, 1)); }},
        {"infinite corner radius and border",
         [](CALayer& l) {
             l.setCornerRadius(INFINITY);
             l.setBorderWidth(INFINITY);
             l.setMasksToBounds(true);
         }},
        {"contents scale not a number",
         [](CALayer& l) {
             l.setContents(imageOf({{kBlue}}));
             l.setContentsScale(NAN);
         }},
    };
    for (const Case& c : cases) {
        auto root = makeLayer(CGRectMake(0, 0, 8, 8));
        auto odd = makeLayer(CGRectMake(0, 0, 4, 4), kRed);
        c.setUp(*odd);
        root->addSublayer(odd);
        root->addSublayer(makeLayer(CGRectMake(6, 6, 2, 2), kGreen));
        // The probe lies in the green sibling, outside the odd layer's original 4 by 4 and drawn
        // after it. A drawing context left in an error state or with a leftover clip would lose
        // this pixel.
        expectPixels(render(root).get(), {{7, 7, kGreen}}, c.name);
    }
}
