// Image view sizing, touches passing through it, and what the renderer
// draws of its image under each content mode.
#include <thread>

#include "Core/NSAssertionHandler.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIWindow.h"
#include "ViewsTestSupport.h"

using namespace viewstest;

namespace {

// A `width` × `height` pixel image of one colour at `scale`.
UIImageRef solid(size_t width, size_t height, RGBA colour, CGFloat scale = 1) {
    // The outer vector holds the rows and the inner one the pixels of a row, so height comes
    // before width here. scale is pixels per point.
    return UIImage::imageWithCGImage(
        imageOf(std::vector<std::vector<RGBA>>(height, std::vector<RGBA>(width, colour))), scale);
}

// Four two-pixel stripes, two rows high: green, red, blue, white.
UIImageRef stripes() {
    // The same row given twice makes the image 8 × 2 pixels.
    const std::vector<RGBA> row{kGreen, kGreen, kRed, kRed, kBlue, kBlue, kWhite, kWhite};
    return UIImage::imageWithCGImage(imageOf({row, row}));
}

}  // namespace

class ImageViewSizing : public ViewsTest {};

TEST_F(ImageViewSizing, TakesTheShownImagesSizeInPoints) {
    struct Case {
        const char* name;
        UIImageRef image;
        CGSize expected;
    };
    // Points are pixels divided by scale: 30 × 20 pixels at scale 2 give 15 × 10 points, and 60 ×
    // 30 at scale 3 give 20 × 10.
    const Case cases[] = {
        {"scale 1", solid(30, 20, kRed), CGSizeMake(30, 20)},
        {"scale 2 is half its pixels", solid(30, 20, kRed, 2), CGSizeMake(15, 10)},
        {"scale 3", solid(60, 30, kRed, 3), CGSizeMake(20, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = alloc<UIImageView>();
        view->initWithImage(c.image);
        EXPECT_EQ(view->frame(), CGRectMake(0, 0, c.expected.width, c.expected.height));
        EXPECT_EQ(view->intrinsicContentSize(), c.expected);
        // The offered 1 × 1 is far too small on purpose: the answer is the image's size whatever
        // is offered.
        EXPECT_EQ(view->sizeThatFits(CGSizeMake(1, 1)), c.expected);
        // Shrinks the view first; otherwise the frame from initWithImage would already be right
        // and sizeToFit would prove nothing.
        view->setFrame(CGRectMake(0, 0, 5, 5));
        view->sizeToFit();
        EXPECT_EQ(view->frame().size, c.expected);
    }
}

TEST_F(ImageViewSizing, HighlightedImageAndNoImage) {
    auto view = makeView<UIImageView>(CGRectMake(10, 10, 50, 50));
    EXPECT_EQ(view->frame(), CGRectMake(10, 10, 50, 50));
    // Having no image is told in two ways: the intrinsic size says there is no metric, while
    // sizeThatFits answers zero.
    EXPECT_EQ(view->intrinsicContentSize(),
              CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
    EXPECT_EQ(view->sizeThatFits(CGSizeMake(100, 100)), CGSizeZero);

    view->setImage(solid(10, 10, kRed));
    view->setHighlightedImage(solid(40, 20, kBlue));
    // A highlighted image alone changes nothing; its 40 × 20 counts only once the view is
    // highlighted.
    EXPECT_EQ(view->intrinsicContentSize(), CGSizeMake(10, 10));
    view->setHighlighted(true);
    EXPECT_EQ(view->intrinsicContentSize(), CGSizeMake(40, 20));
    // Highlighted without a highlighted image shows the normal one.
    view->setHighlightedImage(nullptr);
    EXPECT_EQ(view->intrinsicContentSize(), CGSizeMake(10, 10));
    // The frame stays as it was set.
    EXPECT_EQ(view->frame(), CGRectMake(10, 10, 50, 50));
}

TEST_F(ImageViewSizing, TapsPassToTheSuperviewUnlessTurnedOn) {
    auto parent = makeView<UIView>(CGRectMake(0, 0, 100, 100));
    auto view = alloc<UIImageView>();
    view->initWithImage(solid(40, 40, kRed));
    parent->addSubview(view);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    // The point lies inside the 40 × 40 image view, so the parent is hit only because the view on
    // top declines touches.
    EXPECT_EQ(parent->hitTest(CGPointMake(20, 20), nullptr), parent);
    view->setUserInteractionEnabled(true);
    EXPECT_EQ(parent->hitTest(CGPointMake(20, 20), nullptr), view);
}

TEST_F(ImageViewSizing, MutatorsOffTheMainThreadAreDropped) {
    auto view = alloc<UIImageView>();
    auto image = solid(10, 10, kRed);
    view->initWithImage(image);
    // join() comes before the checks, so they read the view after both calls have finished.
    std::thread([&] {
        view->setImage(nullptr);
        view->setHighlighted(true);
    }).join();
    EXPECT_EQ(view->image(), image);
    EXPECT_FALSE(view->isHighlighted());
    EXPECT_FALSE(NSAssertionHandler::current().recordedFailures().empty());
    // Removes the failures this test caused on purpose, so they do not stay recorded in the
    // handler.
    NSAssertionHandler::current().clearRecorded();
}

// ---- Drawing ----

class ImageViewDrawing : public ViewsTest {};

// An 8 × 2 image of four two-pixel stripes (green, red, blue, white) in a
// 16 × 8 view: where each stripe lands. Probes keep off the edges a scaled
// image blends.
TEST_F(ImageViewDrawing, ContentModePlacesTheImage) {
    struct Probe {
        int x, y;
        RGBA colour;
    };
    struct Case {
        const char* name;
        UIViewContentMode mode;
        std::vector<Probe> probes;
    };
    // Fill stretches 8 × 2 by 2 across and 4 down, so each stripe is 4 points wide and red covers
    // x 4 to 7. Aspect fit scales by 2 to 16 × 4, leaving rows 0, 1, 6 and 7 clear. Aspect fill
    // scales by 4 to 32 × 8, which starts at x -8, so green and white fall outside and only red
    // and blue show. Centre puts the unscaled image at x 4 to 11, y 3 to 4; bottom right puts it
    // at x 8 to 15, y 6 to 7.
    const Case cases[] = {
        {"scale to fill stretches over the whole view",
         UIViewContentMode::ScaleToFill,
         {{1, 0, kGreen}, {5, 7, kRed}, {10, 0, kBlue}, {14, 7, kWhite}}},
        {"aspect fit is as wide as the view, centred vertically",
         UIViewContentMode::ScaleAspectFit,
         {{1, 3, kGreen}, {14, 4, kWhite}, {1, 1, kClear}, {14, 6, kClear}}},
        {"aspect fill is as high as the view, its outer stripes cut off",
         UIViewContentMode::ScaleAspectFill,
         {{2, 0, kRed}, {5, 7, kRed}, {10, 0, kBlue}, {13, 7, kBlue}}},
        {"centre keeps the natural size in the middle",
         UIViewContentMode::Center,
         {{4, 3, kGreen},
          {5, 4, kGreen},
          {11, 3, kWhite},
          {3, 3, kClear},
          {12, 4, kClear},
          {6, 2, kClear},
          {6, 5, kClear}}},
        {"top left keeps the natural size in the corner",
         UIViewContentMode::TopLeft,
         {{0, 0, kGreen}, {7, 1, kWhite}, {8, 0, kClear}, {0, 2, kClear}}},
        {"bottom right keeps the natural size in the corner",
         UIViewContentMode::BottomRight,
         {{8, 6, kGreen}, {15, 7, kWhite}, {7, 7, kClear}, {15, 5, kClear}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView<UIImageView>(CGRectMake(0, 0, 16, 8));
        view->setContentMode(c.mode);
        view->setImage(stripes());
        // At scale 1 a pixel is a point, so the probes can be read as view coordinates.
        auto s = Renderer::renderView(view, atScale(1));
        ASSERT_TRUE(s);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(pixel(s.get(), p.x, p.y), p.colour, 2))
                << "(" << p.x << "," << p.y << ") " << pixel(s.get(), p.x, p.y);
    }
}

TEST_F(ImageViewDrawing, HighlightShowsTheHighlightedImage) {
    auto view = makeView<UIImageView>(CGRectMake(0, 0, 4, 4));
    view->setImage(solid(2, 2, kRed));
    view->setHighlightedImage(solid(2, 2, kGreen));
    view->setHighlighted(true);
    // The 4 × 4 view becomes 8 × 8 pixels at scale 2, so (7, 7) is its last pixel; it is green
    // only if the 2 × 2 image is stretched over the whole view.
    auto s = Renderer::renderView(view, atScale(2));
    ASSERT_TRUE(s);
    EXPECT_TRUE(near(pixel(s.get(), 7, 7), kGreen, 2));
    view->setHighlighted(false);
    s = Renderer::renderView(view, atScale(2));
    EXPECT_TRUE(near(pixel(s.get(), 0, 0), kRed, 2));
}

// A @2x image shown at its natural size covers half its pixels in points.
TEST_F(ImageViewDrawing, NaturalSizeUsesTheImagesScale) {
    auto view = makeView<UIImageView>(CGRectMake(0, 0, 10, 10));
    view->setContentMode(UIViewContentMode::TopLeft);
    // Four pixels at scale 2 are two points, which the scale 2 render turns back into four pixels:
    // (3, 3) is the last one covered and (4, 4) the first one clear.
    view->setImage(solid(4, 4, kBlue, 2));
    auto s = Renderer::renderView(view, atScale(2));
    ASSERT_TRUE(s);
    EXPECT_TRUE(near(pixel(s.get(), 3, 3), kBlue, 2));
    EXPECT_TRUE(near(pixel(s.get(), 4, 4), kClear, 2)) << pixel(s.get(), 4, 4);
}

// ---- Image sequences ----

class ImageViewSequence : public ViewsTest {
  protected:
    void SetUp() override {
        // Each frame has its own shade and is its own image, so shown() can tell them apart.
        for (int i = 0; i < 8; ++i) frames.push_back(solid(2, 2, RGBA{i * 30, 0, 0, 255}));
        view = alloc<UIImageView>();
        view->initWithImage(still);
        view->setAnimationImages(frames);
        view->setAnimationDuration(0.8);
    }
    // Which frame the layer shows: its index, -1 for the still image, -2
    // for anything else.
    int shown() const {
        const auto& contents = view->layer()->contents();
        if (contents == still->CGImage()) return -1;
        for (size_t i = 0; i < frames.size(); ++i)
            if (contents == frames[i]->CGImage()) return int(i);
        return -2;
    }
    // The caller must hold the returned window: a subview does not keep its superview alive, and
    // without a window the sequence does not play.
    Ref<UIWindow> inWindow() {
        auto window = makeView<UIWindow>(CGRectMake(0, 0, 100, 100));
        window->addSubview(view);
        return window;
    }

    UIImageRef still = solid(2, 2, kBlue);
    std::vector<UIImageRef> frames;
    Ref<UIImageView> view;
};

// Eight frames in 0.8 s: a tenth of a second each, round and round.
TEST_F(ImageViewSequence, FramesAdvanceOnTheClockInAWindow) {
    auto window = inWindow();
    EXPECT_EQ(shown(), -1);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    // The times fall in the middle of a frame, away from the changes at each tenth. Past 0.8 s the
    // count wraps: 0.85 is 0.05 into the second round, frame 0, and 1.25 is 0.45 into it, frame 4.
    const struct {
        double at;
        int frame;
    } steps[] = {{0.05, 0}, {0.15, 1}, {0.45, 4}, {0.75, 7}, {0.85, 0}, {1.25, 4}};
    double now = 0;
    for (const auto& s : steps) {
        // The steps are times since the start but the clock takes an interval, so the time already
        // passed is subtracted.
        platform::testing::advance(s.at - now);
        now = s.at;
        EXPECT_EQ(shown(), s.frame) << "at " << s.at;
    }
    view->stopAnimating();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(shown(), -1);
    // Running the clock on shows that no frame change is still pending after the stop.
    platform::testing::advance(0.5);
    EXPECT_EQ(shown(), -1);
}

TEST_F(ImageViewSequence, NothingPlaysOutsideAWindow) {
    view->startAnimating();
    // If time counted outside a window, frame 4 would be showing by now.
    platform::testing::advance(0.45);
    EXPECT_EQ(shown(), -1);
    // Put in a window, it starts from its first frame.
    auto window = inWindow();
    EXPECT_EQ(shown(), 0);
    platform::testing::advance(0.25);
    // Counted from the moment it entered the window: 0.25 s is frame 2. Had the earlier 0.45 s
    // counted, it would be frame 7.
    EXPECT_EQ(shown(), 2);
    // Taken out, it pauses on the still image.
    view->removeFromSuperview();
    EXPECT_EQ(shown(), -1);
    platform::testing::advance(0.3);
    EXPECT_EQ(shown(), -1);
}

TEST_F(ImageViewSequence, RepeatCountEndsOnTheStillImage) {
    auto window = inWindow();
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    // Two rounds last 1.6 s. At 1.55 the second round is 0.75 s in, on frame 7; the next 0.1 s
    // passes the end.
    platform::testing::advance(1.55);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(shown(), 7);
    platform::testing::advance(0.1);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(shown(), -1);
}
