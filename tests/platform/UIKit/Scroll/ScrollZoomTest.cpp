// Zooming from code: only with a view to zoom, kept within the limits, the
// content following the zoomed view, and an animated change framed by the
// zooming callbacks.
#include "ScrollTestSupport.h"

using namespace scrolltest;

namespace {

class ScrollZoom : public ScrollTest {
  protected:
    // The content size starts out equal to the image's. Even at the largest scale, 2, it is 200 by
    // 100 and still fits the 200 by 200 view. The delegate does not offer the image for zooming
    // until a test sets zoomView.
    ScrollZoom() {
        image->initWithFrame(CGRectMake(0, 0, 100, 50));
        image->setAccessibilityIdentifier("image");
        scroll->addSubview(image);
        scroll->setContentSize(CGSizeMake(100, 50));
        scroll->setMinimumZoomScale(0.5);
        scroll->setMaximumZoomScale(2);
    }
    Ref<UIView> image = alloc<UIView>();
};

TEST_F(ScrollZoom, WithoutAViewToZoomTheScaleStaysOne) {
    struct Case {
        const char* name;
        // An empty optional means the delegate gives no answer, while an optional holding a null
        // reference means it answers with no view. Both must leave the scale alone.
        std::optional<Ref<UIView>> answer;
    } cases[] = {{"no answer", std::nullopt}, {"answered with nothing", Ref<UIView>()}};
    for (const auto& c : cases) {
        delegate->zoomView = c.answer;
        scroll->setZoomScale(2);
        EXPECT_EQ(scroll->zoomScale(), 1) << c.name;
        EXPECT_EQ(scroll->contentSize(), CGSizeMake(100, 50)) << c.name;
    }
    // The log is not cleared between the cases, so one check at the end covers both: a refused
    // zoom reports nothing.
    EXPECT_EQ(delegate->log, Strings{});
}

TEST_F(ScrollZoom, TheScaleStaysWithinItsLimitsAndSizesTheContent) {
    delegate->zoomView = image;
    struct Case {
        CGFloat asked;
        CGFloat scale;
    } cases[] = {{1.5, 1.5}, {3, 2}, {0.2, 0.5}, {1, 1}};
    // Each size is worked out from the original 100 by 50, not from the size the previous round
    // left: going from 1.5 to 2 gives 200 by 100.
    for (const auto& c : cases) {
        scroll->setZoomScale(c.asked);
        EXPECT_EQ(scroll->zoomScale(), c.scale) << c.asked;
        EXPECT_EQ(image->frame(), CGRectMake(0, 0, 100 * c.scale, 50 * c.scale)) << c.asked;
        EXPECT_EQ(scroll->contentSize(), CGSizeMake(100 * c.scale, 50 * c.scale)) << c.asked;
    }
    // The delegate hears the scale after limiting, so asking for 3 reports 2 and asking for 0.2
    // reports 0.5.
    EXPECT_EQ(delegate->log, (Strings{"didZoom(1.5)", "didZoom(2)", "didZoom(0.5)", "didZoom(1)"}));
}

TEST_F(ScrollZoom, AnAnimatedZoomStepsEachFrameBetweenBeginAndEnd) {
    delegate->zoomView = image;
    scroll->setZoomScale(2, true);
    EXPECT_EQ(scroll->zoomScale(), 1) << "nothing changes before the first frame";
    // The zoom counts as under way from the call on, even though the scale has not changed yet.
    EXPECT_TRUE(scroll->isZooming());
    settle();
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_EQ(scroll->zoomScale(), 2);
    // Guards the indexing below, which needs a begin, at least one step and an end. With fewer
    // than two entries, size() - 2 would wrap around.
    ASSERT_GE(delegate->log.size(), 3u);
    EXPECT_EQ(delegate->log.front(), "willBeginZooming image");
    EXPECT_EQ(delegate->log[delegate->log.size() - 2], "didZoom(2)");
    EXPECT_EQ(delegate->log.back(), "didEndZooming image 2");
    // One step a frame over the scroll animation's duration.
    EXPECT_EQ(delegate->log.size() - 2,
              static_cast<size_t>(UIScrollView::kScrollAnimationDuration * 60 + 0.5));
}

}  // namespace
