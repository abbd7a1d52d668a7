// Shadows, drawn content, text, views, windows and PNG output.
#include <array>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "CoreGraphics/CGPath.h"
#include "Foundation/NSTimeZone.h"
#include "QuartzCore/CATextLayer.h"
#include "Render/ShadowPainter.h"
#include "Render/Snapshot.h"
#include "Render/StatusBar.h"
#include "RenderTestSupport.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace rendertest;

namespace {

// The box of every pixel with some ink in a column range, or -1s.
struct Ink {
    // The bounds are inclusive. While the box is empty they stay at -1, so a test must check minX
    // or minY against 0 before it relies on the others.
    int minX = -1, maxX = -1, minY = -1, maxY = -1;
};
// Scans the whole surface row by row and widens the box at each pixel whose alpha is not zero.
// Faint antialiased edges count as ink too, so the box can be a pixel wider than the solid shape.
Ink inkOf(cairo_surface_t* s) {
    Ink ink;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (pixel(s, x, y).a == 0) continue;
            // The minimums need the `< 0` test because no coordinate is smaller than the starting
            // -1. The maximums need no such test, since any coordinate is greater than -1.
            if (ink.minX < 0 || x < ink.minX) ink.minX = x;
            if (x > ink.maxX) ink.maxX = x;
            if (ink.minY < 0 || y < ink.minY) ink.minY = y;
            if (y > ink.maxY) ink.maxY = y;
        }
    return ink;
}

// The view counterpart of makeLayer. The frame goes through initWithFrame, which has to run before
// the background is set on the view. Without a background the view keeps what its initialiser gave
// it.
template <class T = UIView>
Ref<T> makeView(CGRect frame, std::optional<RGBA> background = std::nullopt) {
    auto v = alloc<T>();
    v->initWithFrame(frame);
    if (background) v->setBackgroundColor(UIColor::colorWithCGColor(colorOf(*background)));
    return v;
}

// Changes the scale alone and leaves the other options at their defaults. Tests pass 1 so that
// points and pixels have the same numbers.
RenderOptions atScale(CGFloat scale) {
    RenderOptions o;
    o.scale = scale;
    return o;
}

}  // namespace

// ---- Shadows ----

TEST(ShadowBlur, SpreadsAPointLikeAGaussianKeepingItsMass) {
    // The centre has 30 pixels on every side. The block reaches 2 of them, which leaves 28, more
    // than four times the widest sigma of 6, so hardly any coverage can fall off the edge and
    // upset the mass.
    constexpr int n = 61, c = 30;
    for (double sigma : {1.0, 3.0, 6.0}) {
        SCOPED_TRACE(sigma);
        std::vector<uint8_t> plane(n * n, 0);
        // A 5 × 5 block of full coverage, so rounding stays small.
        for (int y = c - 2; y <= c + 2; ++y)
            for (int x = c - 2; x <= c + 2; ++x) plane[y * n + x] = 255;
        platform::detail::boxBlurApproximatingGaussian(plane.data(), n, n, n, sigma);
        // Sums the coverage and its second moment in x about the known centre `c`. Dividing the
        // second by the first gives the variance, with no need to measure a mean because the block
        // is centred.
        double mass = 0, varX = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                mass += plane[y * n + x];
                varX += plane[y * n + x] * double(x - c) * (x - c);
            }
        // A blur moves coverage about without adding or removing any. The sum should stay near 25
        // × 255 = 6375, and 3% (about 191) is allowed for rounding to whole bytes.
        EXPECT_NEAR(mass, 25 * 255, 25 * 255 * 0.03);
        // The block's own variance (2) plus the blur's.
        EXPECT_NEAR(varX / mass, 2 + sigma * sigma, 0.2 * (2 + sigma * sigma));
        // Walks outward from the centre along its row and column. The fall-off check allows equal
        // neighbours, because with a small sigma the far pixels are all zero.
        for (int k = 1; k < 12; ++k) {
            EXPECT_EQ(plane[c * n + c + k], plane[c * n + c - k]) << "symmetric left-right";
            EXPECT_EQ(plane[(c + k) * n + c], plane[c * n + c + k]) << "the same both ways";
            EXPECT_LE(plane[c * n + c + k], plane[c * n + c + k - 1]) << "falls off";
        }
    }
    std::vector<uint8_t> untouched{0, 255, 0, 7};
    platform::detail::boxBlurApproximatingGaussian(untouched.data(), 4, 1, 4, 0);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{0, 255, 0, 7})) << "no radius, no blur";
}

// The layer covers pixels 4 to 7 both ways at scale 1. The root has no background, so what shows
// outside those pixels comes from the shadow. The layer is attached in the constructor, and tests
// change its properties before rendering the root.
class Shadows : public RenderTest {
  protected:
    // A red 4 × 4 layer at (4, 4) in a 16 × 16 root.
    Ref<CALayer> root = makeLayer(CGRectMake(0, 0, 16, 16));
    Ref<CALayer> layer = makeLayer(CGRectMake(4, 4, 4, 4), kRed);
    Shadows() { root->addSublayer(layer); }
};

// One layer serves all the cases in turn, so the loop sets every shadow property each time and
// nothing carries over from the case before.
TEST_F(Shadows, OffsetOpacityPathAndClipping) {
    struct Case {
        const char* name;
        float opacity;
        CGSize offset;
        CGRect path;  // empty: the layer's own shape
        bool masks;
        std::vector<std::pair<CGPoint, RGBA>> probes;
    };
    // Probes are root pixels, while a shadow path is in the layer's own coordinates. Offset (4, 4)
    // moves the shadow to pixels 8 to 11, so (11, 11) is black and (12, 12) clear. Offset (0, -3)
    // puts its top row at y = 1. The path from -2 to 6 lands on root pixels 2 to 9, so (9, 9) is
    // the last black one on the diagonal.
    const std::vector<Case> cases = {
        {"offset down-right",
         1,
         {4, 4},
         CGRectNull,
         false,
         {{{9, 9}, kBlack},
          {{11, 11}, kBlack},
          {{5, 5}, kRed},
          {{12, 12}, kClear},
          {{2, 2}, kClear}}},
        {"half opacity", 0.5f, {4, 4}, CGRectNull, false, {{{9, 9}, {0, 0, 0, 128}}}},
        {"the default offset lifts it",
         1,
         {0, -3},
         CGRectNull,
         false,
         {{{5, 2}, kBlack}, {{5, 1}, kBlack}, {{5, 0}, kClear}, {{5, 6}, kRed}}},
        {"a shadow path replaces the shape",
         1,
         {0, 0},
         CGRectMake(-2, -2, 8, 8),
         false,
         {{{3, 3}, kBlack}, {{9, 9}, kBlack}, {{10, 10}, kClear}, {{5, 5}, kRed}}},
        {"masksToBounds cuts it off",
         1,
         {4, 4},
         CGRectNull,
         true,
         {{{9, 9}, kClear}, {{5, 5}, kRed}}},
    };
    for (const Case& c : cases) {
        layer->setShadowOpacity(c.opacity);
        // With no blur the shadow has hard edges, so a probe one pixel past the edge can expect a
        // fully clear pixel.
        layer->setShadowRadius(0);
        layer->setShadowOffset(c.offset);
        layer->setMasksToBounds(c.masks);
        if (!CGRectIsNull(c.path)) {
            auto path = CGPathCreateMutable();
            CGPathAddRect(path, nullptr, c.path);
            layer->setShadowPath(path);
        } else {
            // Clearing the path matters: the masksToBounds case comes right after the one with a
            // path and would otherwise inherit it.
            layer->setShadowPath(nullptr);
        }
        auto s = render(root);
        ASSERT_TRUE(s);
        for (const auto& [at, want] : c.probes)
            EXPECT_TRUE(near(pixel(s.get(), int(at.x), int(at.y)), want))
                << c.name << " at " << at.x << "," << at.y << ": "
                << pixel(s.get(), int(at.x), int(at.y));
    }
}

TEST_F(Shadows, RadiusBlursEvenlyAndScalesWithThePixels) {
    layer->setShadowOpacity(1);
    layer->setShadowOffset(CGSizeMake(0, 0));
    layer->setShadowRadius(1);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        auto s = render(root, scale);
        ASSERT_TRUE(s);
        // The layer spans pixels [4 × scale, 8 × scale) both ways; `k`
        // pixels out from each of its sides, the shadow is the same.
        const int lo = 4 * scale, hi = 8 * scale, mid = 6 * scale;
        // Returns the shadow's alpha left, right, above and below the layer. `hi` is already the
        // first pixel outside, whereas `lo` is the first one inside, hence the extra -1. At scale
        // 1 with k = 0 the left and right samples are x = 3 and x = 8.
        auto sides = [&](int k) {
            return std::array<int, 4>{
                pixel(s.get(), lo - 1 - k, mid).a, pixel(s.get(), hi + k, mid).a,
                pixel(s.get(), mid, lo - 1 - k).a, pixel(s.get(), mid, hi + k).a};
        };
        const auto first = sides(0), second = sides(1);
        // The pixel next to the layer must be partly covered: clearly more than nothing, yet short
        // of the full 255 that an unblurred shadow beneath the edge would give.
        EXPECT_GT(first[0], 20);
        EXPECT_LT(first[0], 255);
        EXPECT_LT(second[0], first[0]) << "fades with distance";
        // Side 0 is the reference, so the loop starts at 1. One level of difference is allowed for
        // rounding.
        for (int i = 1; i < 4; ++i) {
            EXPECT_NEAR(first[i], first[0], 1);
            EXPECT_NEAR(second[i], second[0], 1);
        }
        EXPECT_EQ(pixel(s.get(), 0, mid).a, 0) << "four radii away";
        EXPECT_EQ(pixel(s.get(), mid, mid), kRed) << "the layer covers its shadow";
    }
}

TEST_F(Shadows, FollowTheAlphaOfWhatTheLayerDraws) {
    // No background: the shadow is cast by the image in the top-left
    // quarter only.
    layer->setBackgroundColor(std::nullopt);
    // The image is 2 × 2 in a 4 × 4 layer, so it paints pixels 4 and 5 both ways. Shifted by 2,
    // its shadow covers x = 6 and 7 in rows 4 and 5.
    layer->setContents(imageOf({{kGreen, kGreen}, {kGreen, kGreen}}));
    // Keeps the image at its own size in the corner. Stretched over the whole layer, it would cast
    // the same shadow as the full shape and the test could not tell the two apart.
    layer->setContentsGravity(kCAGravityTopLeft);
    layer->setShadowOpacity(1);
    layer->setShadowRadius(0);
    layer->setShadowOffset(CGSizeMake(2, 0));
    auto s = render(root);
    EXPECT_EQ(pixel(s.get(), 4, 4), kGreen);
    EXPECT_EQ(pixel(s.get(), 6, 4), kBlack);
    EXPECT_EQ(pixel(s.get(), 7, 4), kBlack);
    EXPECT_EQ(pixel(s.get(), 8, 4), kClear);
    // A shadow made from the layer's bounds would cover this pixel, since the bounds shifted by 2
    // span x 6 to 9 and y 4 to 7. Clear here means the drawn alpha was used.
    EXPECT_EQ(pixel(s.get(), 6, 6), kClear) << "nothing drawn there, no shadow";
}

// ---- Views that draw ----

namespace {
// Fills its top half with red and counts its drawings.
class HalfRed : public UIView {
    PF_CLASS(HalfRed, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    int draws = 0;
    // Sizes the fill from the rect it is handed, so a 4 × 4 view gets rows 0 and 1 in red and the
    // rest untouched. The count goes up before anything can fail.
    void drawRect(CGRect rect) override {
        ++draws;
        CGContextRef ctx = UIGraphicsGetCurrentContext();
        // A failed ASSERT returns from drawRect alone, not from the test that asked for the
        // rendering. It compiles here because the method returns void.
        ASSERT_TRUE(ctx);
        ctx->setFillColorWithColor(CGColor::rgb(1, 0, 0, 1));
        ctx->fillRect(CGRectMake(0, 0, rect.size.width, rect.size.height / 2));
    }
};

// Puts its one subview in its right half when laid out.
class RightHalf : public UIView {
    PF_CLASS(RightHalf, UIView)
  public:
    // Moves the first subview and leaves the others where they are. It needs at least one subview,
    // as front() on an empty list is undefined. For 8 × 4 bounds the subview gets the frame (4, 0,
    // 4, 4).
    void layoutSubviews() override {
        const CGRect b = bounds();
        subviews().front()->setFrame(
            CGRectMake(b.size.width / 2, 0, b.size.width / 2, b.size.height));
    }
};
}  // namespace

class Views : public RenderTest {};

// Red in rows 0 and 1 and clear in rows 2 and 3 would swap places if the content were upside down.
// The later renders discard their surfaces, since they matter just for the drawing count.
TEST_F(Views, DrawRectContentIsDrawnUprightAndKeptUntilMarked) {
    auto view = makeView<HalfRed>(CGRectMake(0, 0, 4, 4));
    auto s = Renderer::renderView(view, atScale(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(pixel(s.get(), 0, 0), kRed);
    EXPECT_EQ(pixel(s.get(), 3, 1), kRed);
    EXPECT_EQ(pixel(s.get(), 0, 2), kClear);
    EXPECT_EQ(pixel(s.get(), 3, 3), kClear);
    Renderer::renderView(view, atScale(1));
    EXPECT_EQ(view->draws, 1) << "the backing store is reused";
    view->setNeedsDisplay();
    Renderer::renderView(view, atScale(1));
    EXPECT_EQ(view->draws, 2);
}

TEST_F(Views, RenderingLaysOutFirstAndHonoursViewFlags) {
    auto view = makeView<RightHalf>(CGRectMake(0, 0, 8, 4), kWhite);
    // Has to be added first, because layoutSubviews places the front subview. It starts as one
    // pixel at the origin, so blue at (4, 0) can come only from a layout pass made during
    // rendering.
    view->addSubview(makeView(CGRectMake(0, 0, 1, 1), kBlue));
    auto hidden = makeView(CGRectMake(0, 0, 2, 2), kRed);
    hidden->setHidden(true);
    view->addSubview(hidden);
    auto faint = makeView(CGRectMake(0, 2, 2, 2), kRed);
    // Half-transparent red over white keeps red at 255 and brings green and blue to 127.5, which
    // is why the check below uses a tolerance instead of equality.
    faint->setAlpha(0.5);
    view->addSubview(faint);
    auto s = Renderer::renderView(view, atScale(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(pixel(s.get(), 0, 0), kWhite) << "hidden view";
    EXPECT_TRUE(near(pixel(s.get(), 0, 3), {255, 127, 127, 255})) << pixel(s.get(), 0, 3);
    EXPECT_EQ(pixel(s.get(), 4, 0), kBlue) << "laid out before drawing";
    EXPECT_EQ(pixel(s.get(), 7, 3), kBlue);
    EXPECT_EQ(pixel(s.get(), 3, 0), kWhite);
}

TEST_F(Views, RenderLayerDrawsIntoAUIKitContextTopLeft) {
    // The frame's origin (10, 10) lies outside the 4 × 4 context made below. Red at the first
    // pixel therefore shows that renderLayer draws from the layer's own corner, not at its
    // position.
    auto layer = makeLayer(CGRectMake(10, 10, 4, 4));
    layer->addSublayer(makeLayer(CGRectMake(0, 0, 4, 1), kRed));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), false, 2);
    Renderer::renderLayer(layer, *UIGraphicsGetCurrentContext());
    // The image must be taken while the context is still current, before the End call that pairs
    // with the Begin above.
    CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 8u);
    // Four points at scale 2 make rows of 8 pixels, so row r starts at index r × 8. The red strip
    // is one point tall and fills rows 0 and 1; index 15 is its last pixel and index 16 the first
    // clear one.
    EXPECT_EQ(unpremultiply(image->argb32()[0]), kRed) << "first row at the top";
    EXPECT_EQ(unpremultiply(image->argb32()[1 * 8 + 7]), kRed);
    EXPECT_EQ(unpremultiply(image->argb32()[2 * 8]), kClear);
    EXPECT_EQ(unpremultiply(image->argb32()[7 * 8]), kClear);
}

TEST_F(Views, WindowsAreComposedInTheirOrderWhenVisible) {
    auto back = makeView<UIWindow>(CGRectMake(0, 0, 375, 667), kRed);
    back->makeKeyAndVisible();
    auto front = makeView<UIWindow>(CGRectMake(10, 20, 10, 10), kGreen);
    front->setHidden(false);
    // Created but not shown, so it stays out of the composed screen. The end of the test renders
    // this same window by itself.
    auto unseen = makeView<UIWindow>(CGRectMake(100, 100, 10, 10), kBlue);
    auto s = Renderer::renderApplication(atScale(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(cairo_image_surface_get_width(s.get()), 375);
    EXPECT_EQ(cairo_image_surface_get_height(s.get()), 667);
    EXPECT_EQ(pixel(s.get(), 15, 25), kGreen) << "a later window in front, at its frame";
    EXPECT_EQ(pixel(s.get(), 9, 25), kRed);
    EXPECT_EQ(pixel(s.get(), 105, 105), kRed) << "a hidden window is not drawn";

    // The screen preset's size and scale by default.
    auto full = Renderer::renderApplication();
    // With no options the surface uses the screen's own scale: 375 × 667 points at 2 give 750 ×
    // 1334, and after the switch 375 × 812 at 3 give 1125 × 2436.
    EXPECT_EQ(cairo_image_surface_get_width(full.get()), 750);
    EXPECT_EQ(cairo_image_surface_get_height(full.get()), 1334);
    platform::testing::setScreen(platform::Screen375x812);
    auto tall = Renderer::renderApplication();
    EXPECT_EQ(cairo_image_surface_get_width(tall.get()), 1125);
    EXPECT_EQ(cairo_image_surface_get_height(tall.get()), 2436);
    // A window on its own is drawn even before it is shown.
    auto alone = Renderer::renderWindow(unseen, atScale(1));
    ASSERT_TRUE(alone);
    // The surface has the window's size and starts at its corner, so its middle is (5, 5) and not
    // (105, 105).
    EXPECT_EQ(cairo_image_surface_get_width(alone.get()), 10);
    EXPECT_EQ(pixel(alone.get(), 5, 5), kBlue);
}

// The pixels of a box whose colour differs from `ground` by more than a
// faint edge would.
int inkedPixels(cairo_surface_t* s, CGRect box, const RGBA& ground) {
    // The right and bottom edges of the box are excluded. The box must lie inside the surface,
    // because pixel() does no bounds check. A pixel counts as soon as one channel is more than 60
    // away from the ground.
    int n = 0;
    for (int y = int(box.origin.y); y < int(CGRectGetMaxY(box)); ++y)
        for (int x = int(box.origin.x); x < int(CGRectGetMaxX(box)); ++x)
            if (!near(pixel(s, x, y), ground, 60)) ++n;
    return n;
}

TEST_F(Views, TheStatusBarShowsTheClocksTimeInTheInkItsStyleAsks) {
    // Fixes the zone first, so the expected times do not depend on the machine's own setting.
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    // Mid-grey lies about as far from white as from black, well beyond the threshold of 60, so one
    // ground reveals both inks.
    constexpr RGBA kGrey{128, 128, 128, 255};
    auto window = makeView<UIWindow>(CGRectMake(0, 0, 375, 667), kGrey);
    window->makeKeyAndVisible();
    auto app = UIApplication::sharedApplication();
    // The virtual clock starts at 10:00 in that zone.
    EXPECT_EQ(platform::render::statusBarTime(), "10:00");
    // 95 minutes in seconds, which takes 10:00 to 11:35 and changes both the hour and the minutes.
    platform::testing::advance(95 * 60);
    EXPECT_EQ(platform::render::statusBarTime(), "11:35");

    // The time's box is centred on the 375-point width (160 to 215, middle 187.5), and the
    // battery's box ends at the right edge.
    const CGRect time = CGRectMake(160, 0, 55, 20), battery = CGRectMake(330, 0, 45, 20);
    const CGRect below = CGRectMake(0, 20, 375, 20);
    struct Case {
        UIStatusBarStyle style;
        bool hidden;
        RGBA ink;
    };
    for (const Case& c : {Case{UIStatusBarStyle::LightContent, false, kWhite},
                          Case{UIStatusBarStyle::Default, false, kBlack},
                          Case{UIStatusBarStyle::DarkContent, false, kBlack},
                          Case{UIStatusBarStyle::LightContent, true, kGrey}}) {
        SCOPED_TRACE(int(c.style) * 10 + c.hidden);
        app->setStatusBarStyle(c.style);
        app->setStatusBarHidden(c.hidden);
        auto s = Renderer::renderApplication(atScale(1));
        ASSERT_TRUE(s);
        EXPECT_EQ(inkedPixels(s.get(), below, kGrey), 0) << "nothing below the bar";
        // With the bar hidden the whole strip must match the window. The loop then moves on, so
        // this case's ink colour is not used.
        if (c.hidden) {
            EXPECT_EQ(inkedPixels(s.get(), CGRectMake(0, 0, 375, 20), kGrey), 0);
            continue;
        }
        EXPECT_GT(inkedPixels(s.get(), time, kGrey), 40) << "the time's digits";
        EXPECT_GT(inkedPixels(s.get(), battery, kGrey), 60) << "the battery";
        // Counts pixels close to the ink itself. Glyph edges blend with the grey and fall outside
        // the tolerance, so a small number of solid pixels is enough.
        int inkOfStyle = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 160; x < 215; ++x)
                if (near(pixel(s.get(), x, y), c.ink, 40)) ++inkOfStyle;
        EXPECT_GT(inkOfStyle, 10) << "drawn in the style's ink";
    }
    // Shows the bar again, so that the empty strip in the lone window cannot be put down to the
    // hidden flag, and the taller screen has a bar to draw.
    app->setStatusBarHidden(false);

    // A window alone is drawn without it: the bar belongs to the screen.
    auto alone = Renderer::renderWindow(window, atScale(1));
    EXPECT_EQ(inkedPixels(alone.get(), CGRectMake(0, 0, 375, 20), kGrey), 0);
    // On a screen with a sensor housing the bar is 44 points tall and the
    // time sits in its lower part.
    platform::testing::setScreen(platform::Screen375x812);
    window->setFrame(CGRectMake(0, 0, 375, 812));
    auto tall = Renderer::renderApplication(atScale(1));
    EXPECT_EQ(inkedPixels(tall.get(), CGRectMake(0, 0, 375, 22), kGrey), 0);
    EXPECT_GT(inkedPixels(tall.get(), CGRectMake(160, 24, 55, 20), kGrey), 40);
}

TEST_F(Views, SnapshotsWritePNGsThatReadBack) {
    auto view = makeView(CGRectMake(0, 0, 6, 3), kBlue);
    const std::string path = outputPath("render_snapshot_view.png");
    // Removes a picture left by an earlier run, which could otherwise be read back in place of a
    // new one.
    std::filesystem::remove(path);
    ASSERT_TRUE(platform::render::snapshotPNG(view, path, atScale(2)));
    cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // checked before the size and pixels are read.
    ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(back), 12);
    EXPECT_EQ(cairo_image_surface_get_height(back), 6);
    EXPECT_EQ(pixel(back, 11, 5), kBlue);
    // This surface comes straight from cairo, so the test owns the reference and must release it.
    cairo_surface_destroy(back);

    EXPECT_TRUE(
        platform::render::snapshotPNG(view->layer(), outputPath("render_snapshot_layer.png")));
    // An empty reference and a folder that does not exist both have to be reported as false.
    EXPECT_FALSE(platform::render::snapshotPNG(Ref<UIView>(), outputPath("render_nothing.png")));
    EXPECT_FALSE(platform::render::snapshotPNG(view, "/nonexistent-folder/x/view.png"));
}

// ---- Text layers ----

class TextLayers : public RenderTest {
  protected:
    // Skipping in SetUp keeps the test body from running, so no test of this fixture needs its own
    // check.
    void SetUp() override {
        if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    }
};

TEST_F(TextLayers, DrawInTheirColourAlignedInTheirBounds) {
    struct Case {
        CATextLayerAlignmentMode mode;
        bool (*placed)(const Ink& ink);
    };
    // The text is narrower than the 120-pixel layer, so each mode leaves its gap in a different
    // place. Centred text must have its middle within 3 pixels of 60, and minX > 10 rules out ink
    // that simply fills the width.
    const std::vector<Case> cases = {
        {kCAAlignmentLeft, [](const Ink& i) { return i.minX <= 4 && i.maxX < 80; }},
        {kCAAlignmentNatural, [](const Ink& i) { return i.minX <= 4 && i.maxX < 80; }},
        {kCAAlignmentRight, [](const Ink& i) { return i.maxX >= 114 && i.minX > 40; }},
        {kCAAlignmentCenter,
         [](const Ink& i) { return std::abs((i.minX + i.maxX) / 2 - 60) <= 3 && i.minX > 10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode));
        auto text = make<CATextLayer>(CGRectMake(0, 0, 120, 30));
        text->setString("Hi 你好");
        text->setFontSize(20);
        text->setForegroundColor(colorOf(kBlue));
        text->setAlignmentMode(c.mode);
        auto s = render(text);
        ASSERT_TRUE(s);
        const Ink ink = inkOf(s.get());
        // An empty box must stop the test here: its -1s would satisfy the left-aligned condition
        // without any text.
        ASSERT_GE(ink.minX, 0) << "some text is drawn";
        EXPECT_TRUE(c.placed(ink)) << ink.minX << ".." << ink.maxX;
        // The strongest ink is the foreground colour.
        RGBA best;
        // Glyph edges are partly transparent, so the pixel with the highest alpha is the one that
        // shows the text colour most faithfully.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                if (pixel(s.get(), x, y).a > best.a) best = pixel(s.get(), x, y);
        EXPECT_TRUE(near(best, kBlue, 2)) << best;
    }
}

TEST_F(TextLayers, LinesEndOnlyAtLineBreaks) {
    struct Case {
        const char* text;
        CATextLayerAlignmentMode mode;
        int lines;
    };
    for (const Case& c : {Case{"A string far wider than its layer", kCAAlignmentLeft, 1},
                          Case{"A string far wider than its layer", kCAAlignmentCenter, 1},
                          Case{"two\nlines", kCAAlignmentRight, 2}}) {
        SCOPED_TRACE(c.text);
        // At 60 points wide the long string would have to wrap if lines broke at words, and 80
        // points leave room for the extra lines to show up in the ink box.
        auto text = make<CATextLayer>(CGRectMake(0, 0, 60, 80));
        text->setString(c.text);
        text->setFontSize(16);
        text->setAlignmentMode(c.mode);
        auto s = render(text);
        const Ink ink = inkOf(s.get());
        // The line count below comes from the lowest ink row, rounded: (maxY + 12) / 23 is 1 for
        // rows 11 to 33 and 2 for rows 34 to 56.
        ASSERT_GE(ink.minY, 0);
        // A 16-point line is about 23 points high.
        EXPECT_EQ((ink.maxY + 12) / 23, c.lines) << ink.minY << ".." << ink.maxY;
    }
}

TEST_F(TextLayers, AreCutAtTheirBounds) {
    // 40-point glyphs reach below 30 points from the top.
    for (CGFloat height : {30.0, 80.0}) {
        SCOPED_TRACE(height);
        // The root is taller than the shorter text layer, so ink that escaped its bounds would
        // have somewhere to show. The 80-point case proves that the glyphs do reach past row 29
        // when nothing cuts them.
        auto root = makeLayer(CGRectMake(0, 0, 100, 80));
        auto text = make<CATextLayer>(CGRectMake(0, 0, 100, height));
        text->setString("Tall 高");
        text->setFontSize(40);
        root->addSublayer(text);
        auto s = render(root);
        const Ink ink = inkOf(s.get());
        ASSERT_GE(ink.minY, 0);
        if (height < 80)
            EXPECT_EQ(ink.maxY, 29);
        else
            EXPECT_GT(ink.maxY, 35);
    }
}
