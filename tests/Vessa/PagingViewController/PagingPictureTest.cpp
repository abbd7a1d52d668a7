// The pages mid-drag at 375 × 667, drawn by the real renderer for people to
// look at: the current page slides out as the next one slides in, side by
// side with no gap.
#include "PagingTestSupport.h"
#include "Render/Renderer.h"

namespace pagingtest {
namespace {

TEST_F(PagingTest, MidDragTheNextPageSlidesInBesideTheCurrentOne) {
    auto o = options();
    o->page = 2;
    showPaging(5, o);
    finger.touchDown(CGPointMake(300, 400));
    for (int i = 1; i <= 10; ++i) {
        platform::testing::advance(1.0 / 60);
        finger.touchMove(CGPointMake(300 - 15.0 * i, 400));
    }
    window->layoutIfNeeded();
    // The content follows the finger: page 2 is partly out to the left,
    // page 3 partly in.
    const CGFloat offset = offsetX();
    EXPECT_NEAR(offset, kWidth + 150, 15);
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("paging-mid-drag.png")));

    RenderOptions options;
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    // Left of the seam page 2's colour, right of it page 3's.
    const int seam = int(2 * kWidth - offset);
    EXPECT_TRUE(
        rendertest::near(rendertest::pixel(surface.get(), seam - 5, 100), {115, 199, 128, 255}, 2));
    EXPECT_TRUE(
        rendertest::near(rendertest::pixel(surface.get(), seam + 5, 100), {89, 158, 230, 255}, 2));
    finger.touchUp();
    settle();
    EXPECT_EQ(paging->currentPage(), 3);
}

}  // namespace
}  // namespace pagingtest
