// The drawing entry points of the layer and view libraries, reached through
// the hooks the renderer installs.
#include "Render/RenderHooks.h"

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CoreGraphics/CGBitmapContext.h"
#include "RenderTestSupport.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace rendertest;

namespace {

// Lets a unique_ptr own a cairo surface, so that it is destroyed on each way out of a test, an
// early return from a failed ASSERT included.
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// The PNG at `path`, or null when it is missing or not a PNG.
Surface readPNG(const std::string& path) {
    // On failure cairo hands back a surface in an error state rather than a null pointer, so the
    // status has to be asked for. Returning null then still destroys that error surface through
    // the owner.
    Surface s(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return s;
}

Ref<UIView> coloredView(CGRect frame, const RGBA& color) {
    auto v = alloc<UIView>();
    v->initWithFrame(frame);
    v->setBackgroundColor(UIColor::colorWithCGColor(colorOf(color)));
    return v;
}

class RenderHooks : public RenderTest {
  protected:
    // GoogleTest builds a new fixture for each test, so every test of this class starts with the
    // renderer's hooks in place.
    RenderHooks() { platform::render::install(); }
    std::string file(const std::string& name) const { return harness_.home() + "/" + name; }
};

TEST_F(RenderHooks, RenderInContextDrawsTheLayerTree) {
    // Placed away from the origin: the layer's own bounds fill the context.
    auto layer = makeLayer(CGRectMake(10, 10, 4, 4), kGreen);
    layer->addSublayer(makeLayer(CGRectMake(0, 0, 4, 1), kRed));

    // A UIKit image context: top-left origin, 2 pixels per point.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), false, 2);
    // The layer is 4 points wide and the context has 2 pixels per point, hence the 8 pixel width
    // below. The frame's offset of 10 must not shift the drawing, or the small context would stay
    // empty.
    layer->renderInContext(*UIGraphicsGetCurrentContext());
    CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 8u);
    // Pixels lie row by row, 8 to a row. The red sublayer is 1 point high and so fills rows 0 and
    // 1: index 1 * 8 + 7 is its last pixel, and index 2 * 8 starts the first green row.
    const auto& px = image->argb32();
    EXPECT_EQ(unpremultiply(px[0]), kRed) << "the sublayer along the top";
    EXPECT_EQ(unpremultiply(px[1 * 8 + 7]), kRed);
    EXPECT_EQ(unpremultiply(px[2 * 8]), kGreen) << "the background below it";
    EXPECT_EQ(unpremultiply(px[7 * 8 + 7]), kGreen);

    // A plain bitmap context: the background covers it, byte for byte.
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, 3, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(bitmap);
    auto blue = makeLayer(CGRectMake(0, 0, 3, 2), kBlue);
    blue->renderInContext(*bitmap);
    const auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(bitmap));
    // The context was created with 0 bytes per row and chooses its own stride, which may be more
    // than 3 * 4, so rows are stepped by the stride it reports.
    const size_t stride = CGBitmapContextGetBytesPerRow(bitmap);
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 3; ++x) {
            // With alpha last, the four bytes read as red, green, blue, alpha. The blue is opaque,
            // so premultiplying leaves its values as they are.
            const uint8_t* p = bytes + y * stride + x * 4;
            EXPECT_EQ((RGBA{p[0], p[1], p[2], p[3]}), kBlue) << x << "," << y;
        }
}

TEST_F(RenderHooks, ViewSnapshotIsTheViewSizeTimesTheScreenScale) {
    // The view is 30 by 20 points: 60 by 40 pixels at scale 2, and 90 by 60 at scale 3.
    struct Case {
        const platform::ScreenPreset& preset;
        int width, height;
    } cases[] = {
        {platform::Screen375x667, 60, 40},
        {platform::Screen375x812, 90, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset.name));
        platform::testing::setScreen(c.preset);
        // The frame's origin plays no part; a subview shows where it lies.
        auto view = coloredView(CGRectMake(5, 5, 30, 20), kRed);
        // Covers x from 20 to 30, the right third of the view, so the last pixel is blue at either
        // scale while the first stays red.
        view->addSubview(coloredView(CGRectMake(20, 0, 10, 20), kBlue));
        const std::string path = file(std::string(c.preset.name) + ".png");
        ASSERT_TRUE(view->snapshotPNG(path));
        Surface png = readPNG(path);
        ASSERT_TRUE(png);
        EXPECT_EQ(cairo_image_surface_get_width(png.get()), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(png.get()), c.height);
        EXPECT_EQ(pixel(png.get(), 0, 0), kRed);
        EXPECT_EQ(pixel(png.get(), c.width - 1, c.height - 1), kBlue);
    }
    // A folder that does not exist: nothing written, and it says so.
    auto view = coloredView(CGRectMake(0, 0, 4, 4), kRed);
    EXPECT_FALSE(view->snapshotPNG(file("missing/folder/v.png")));
}

TEST_F(RenderHooks, ApplicationSnapshotComposesTheVisibleWindows) {
    auto window = alloc<UIWindow>();
    window->init();
    window->setBackgroundColor(UIColor::colorWithCGColor(colorOf(kGreen)));
    window->addSubview(coloredView(CGRectMake(0, 0, 10, 10), kRed));
    window->makeKeyAndVisible();

    // Without a scale the picture is 750 by 1334 pixels, twice the 375 by 667 that an explicit
    // scale of 1 gives.
    struct Case {
        std::optional<CGFloat> scale;
        int width, height;
    } cases[] = {{std::nullopt, 750, 1334}, {1, 375, 667}};
    for (const auto& c : cases) {
        // The width in the name gives each case its own file, so the second cannot pass by reading
        // the picture of the first.
        const std::string path = file("screen" + std::to_string(c.width) + ".png");
        ASSERT_TRUE(UIApplication::sharedApplication()->snapshotPNG(path, {c.scale}));
        Surface png = readPNG(path);
        ASSERT_TRUE(png);
        EXPECT_EQ(cairo_image_surface_get_width(png.get()), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(png.get()), c.height);
        EXPECT_EQ(pixel(png.get(), 0, 0), kRed);
        EXPECT_EQ(pixel(png.get(), c.width - 1, c.height - 1), kGreen);
    }
}

// Puts the renderer back when a test that removed it ends.
struct Reinstall {
    // Being a destructor, this also runs when an ASSERT leaves the test early; otherwise the null
    // hooks would outlive the test.
    ~Reinstall() { platform::render::install(); }
};

TEST_F(RenderHooks, WithoutTheRendererNothingIsDrawnAndTheCallsSaySo) {
    Reinstall reinstall;
    // The three entry points have separate hooks, and each must be cleared for the three calls
    // below to find no renderer.
    platform::detail::setLayerRenderHook(nullptr);
    platform::detail::setViewSnapshotHook(nullptr);
    platform::detail::setApplicationSnapshotHook(nullptr);

    CGContextRef bitmap = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(bitmap);
    auto view = coloredView(CGRectMake(0, 0, 2, 2), kRed);
    const std::string path = file("never.png");

    ::testing::internal::CaptureStderr();
    view->layer()->renderInContext(*bitmap);
    EXPECT_FALSE(view->snapshotPNG(path));
    EXPECT_FALSE(UIApplication::sharedApplication()->snapshotPNG(path));
    // Capturing ends before the first assertion, because a failing ASSERT returns at once and
    // would leave stderr redirected.
    const std::string err = ::testing::internal::GetCapturedStderr();

    const auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(bitmap));
    // Two rows of the full stride, so any padding at the end of a row is checked as well.
    for (size_t i = 0; i < 2 * CGBitmapContextGetBytesPerRow(bitmap); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NE(err.find("CALayer.renderInContext"), std::string::npos) << err;
    EXPECT_NE(err.find("snapshotPNG needs the renderer"), std::string::npos) << err;
    EXPECT_NE(err.find("UIApplication.snapshotPNG"), std::string::npos) << err;

    // Installing again brings the drawing back.
    platform::render::install();
    view->layer()->renderInContext(*bitmap);
    // The pointer still refers to the same context's memory, and its first byte, the red channel,
    // was 0 until this second drawing.
    EXPECT_EQ(bytes[0], 255);
}

}  // namespace
