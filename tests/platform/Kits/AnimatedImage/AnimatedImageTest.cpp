// Animated images from GIF and WebP data, and the view that plays them on
// the virtual clock only while it is in a window.
#include <gtest/gtest.h>

#include "../RemoteImage/ImageFixtures.h"
#include "Kits/AnimatedImage/AnimatedImage.h"
#include "Kits/AnimatedImage/AnimatedImageView.h"
#include "Render/Snapshot.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UIWindow.h"

namespace animatedimage_test {
namespace {

using namespace remoteimage_test;
using platform::testing::advance;

// Checks how GIF and WebP bytes become animated images and how a view plays them. The fixtures
// hold a harness, and the view tests add a window and a view that starts outside it. Time moves
// only when a test calls advance, so each expected frame index follows from the sum of the
// advances and the frame delays. Image tests run tables of encoded data through the factories,
// while view tests step through playback and check index, loop count and animating state together.
NSData dataOf(const std::string& s) {
    return NSData::fromString(s);
}

// The harness is a base member, so it exists before the view fixture's constructor makes its
// window and is destroyed after the window is released.
class AnimatedImageTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(AnimatedImageTest, OnlyGifAndWebPWithTwoOrMoreFramesAreAnimated) {
    struct Case {
        const char* name;
        std::string data;
        // Doubles as the expected size of images() for the general factory, which is 0 for a
        // still.
        size_t frames;  // 0: no animated image
        int loops;
        bool still;  // the still-or-animated factory gives an image
    };
    const std::vector<Case> cases = {
        {"GIF, 3 frames, forever", gifOf(3, 4, 4, 10, 0), 3, 0, true},
        {"GIF, 2 frames, twice", gifOf(2, 4, 4, 10, 2), 2, 2, true},
        {"GIF, 1 frame", gifOf(1), 0, 0, true},
        {"WebP, 2 frames", animatedWebPOf({0xFFFF0000u, 0xFF0000FFu}, 50, 3), 2, 3, true},
        {"PNG", pngOf(solidFrame(3, 3, 0xFFFFFFFFu)), 0, 0, true},
        {"JPEG", jpegOf(solidFrame(3, 3, 0xFFFFFFFFu)), 0, 0, true},
        {"not an image", "GIF89a but nothing after", 0, 0, false},
        {"empty", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The strict factory returns null for stills and for unreadable data, which the next line
        // counts as 0 frames.
        auto image = AnimatedImage::imageWithData(dataOf(c.data), 2);
        EXPECT_EQ(image ? image->animatedImageFrameCount() : 0u, c.frames);
        // The lenient factory also accepts a still, so it gives null only for the rows that are no
        // image at all.
        auto any = AnimatedImage::stillOrAnimatedImageWithData(dataOf(c.data), 2);
        EXPECT_EQ(any != nullptr, c.still);
        if (any) {
            EXPECT_EQ(any->images().size(), c.frames);
        }
        // The checks below concern playback data, which only the animated rows have.
        if (!image) continue;
        EXPECT_EQ(image->animatedImageLoopCount(), c.loops);
        // The image keeps the complete encoded file, not just its decoded frames.
        EXPECT_EQ(image->animatedImageData().length(), c.data.size());
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->posterImage()->size().width, 2);  // 4 pixels at 2x
        // The frame count is one past the last valid index; asking there gives null and a zero
        // duration instead of failing.
        EXPECT_EQ(image->animatedImageFrameAtIndex(c.frames), nullptr);
        EXPECT_EQ(image->animatedImageDurationAtIndex(c.frames), 0);
        // An animated image is its own decoded form, so the same object comes back.
        EXPECT_EQ(image->decodedImage().get(), image.get());
    }
}

TEST_F(AnimatedImageTest, FrameDelaysComeFromTheFileWithAFloorForTooShortOnes) {
    struct Case {
        const char* name;
        std::string data;
        double delay;
    };
    // Delays of 0 and 1 cs are replaced by the default. 30 cs and 70 ms are long enough to be
    // kept, as 0.3 s and 0.07 s.
    const std::vector<Case> cases = {
        {"GIF 30 cs", gifOf(2, 4, 4, 30), 0.3},
        {"GIF 0 cs", gifOf(2, 4, 4, 0), AnimatedImage::kDefaultFrameDelay},
        {"GIF 1 cs", gifOf(2, 4, 4, 1), AnimatedImage::kDefaultFrameDelay},
        {"WebP 70 ms", animatedWebPOf({0xFFFF0000u, 0xFF0000FFu}, 70), 0.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = AnimatedImage::imageWithData(dataOf(c.data));
        ASSERT_TRUE(image);
        EXPECT_NEAR(image->animatedImageDurationAtIndex(0), c.delay, 1e-9);
        EXPECT_NEAR(image->animatedImageDurationAtIndex(1), c.delay, 1e-9);
    }
}

// The window is on screen, but the view is left out of it; each test adds the view when playback
// should be possible.
class AnimatedImageViewTest : public AnimatedImageTest {
  protected:
    AnimatedImageViewTest() {
        window = alloc<UIWindow>();
        window->initWithFrame(CGRectMake(0, 0, 50, 50));
        window->makeKeyAndVisible();
        view = alloc<AnimatedImageView>();
        view->initWithFrame(CGRectMake(0, 0, 20, 20));
    }
    Ref<UIWindow> window;
    Ref<AnimatedImageView> view;
};

TEST_F(AnimatedImageViewTest, FramesAdvanceOnTheClockOnlyWhileInAWindow) {
    struct Case {
        const char* name;
        std::string data;
        double delay;
    };
    const std::vector<Case> cases = {
        {"GIF", gifOf(3, 4, 4, 20), 0.2},
        {"WebP", animatedWebPOf({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, 200), 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is reused between rows, so it has to leave the window again before the check
        // that nothing moves outside one.
        view->removeFromSuperview();
        auto image = AnimatedImage::imageWithData(dataOf(c.data));
        ASSERT_TRUE(image);
        view->setAnimatedImage(image);
        // The first frame shows as soon as the image is set, even with no window.
        EXPECT_EQ(view->image(), image->animatedImageFrameAtIndex(0));

        // Not in a window: nothing moves.
        advance(1);
        EXPECT_EQ(view->currentAnimatedImageIndex(), 0u);
        EXPECT_FALSE(view->isAnimating());

        window->addSubview(view);
        EXPECT_TRUE(view->isAnimating());
        // With a delay of 0.2 s the clock stands at 0.19 and then 0.21, on either side of the
        // first change. Further steps reach 0.41 for frame 2 and 0.61 for the return to frame 0.
        advance(c.delay - 0.01);
        EXPECT_EQ(view->currentAnimatedImageIndex(), 0u);
        advance(0.02);
        EXPECT_EQ(view->currentAnimatedImageIndex(), 1u);
        EXPECT_EQ(view->image(), image->animatedImageFrameAtIndex(1));
        advance(c.delay);
        EXPECT_EQ(view->currentAnimatedImageIndex(), 2u);
        advance(c.delay);
        EXPECT_EQ(view->currentAnimatedImageIndex(), 0u);  // loops forever
        EXPECT_EQ(view->loopsPlayed(), 1u);

        // Leaving the window pauses on the frame on show.
        advance(c.delay);
        view->removeFromSuperview();
        EXPECT_FALSE(view->isAnimating());
        advance(5);
        EXPECT_EQ(view->currentAnimatedImageIndex(), 1u);
        window->addSubview(view);
        // A full delay and a little more reaches frame 2 whether or not the 0.01 s already spent
        // on frame 1 is counted.
        advance(c.delay + 0.001);
        EXPECT_EQ(view->currentAnimatedImageIndex(), 2u);
    }
}

TEST_F(AnimatedImageViewTest, PlaybackControls) {
    window->addSubview(view);
    struct Case {
        const char* name;
        std::function<void()> act;
        size_t expectedIndex;  // 0.35 s later
        bool animating;
    };
    auto image = AnimatedImage::imageWithData(dataOf(gifOf(3, 4, 4, 10, 2)));  // plays twice
    ASSERT_TRUE(image);
    // Two loops of three 0.1 s frames: the last frame stays once the second
    // loop has run out at 0.6 s.
    view->setAnimatedImage(image);
    // At 0.55 s the sixth and last frame is showing; at 0.65 s its time is over and playback has
    // stopped.
    advance(0.55);
    EXPECT_TRUE(view->isAnimating());
    advance(0.1);
    EXPECT_EQ(view->currentAnimatedImageIndex(), 2u);
    EXPECT_EQ(view->loopsPlayed(), 2u);
    EXPECT_FALSE(view->isAnimating());
    advance(1);
    EXPECT_EQ(view->currentAnimatedImageIndex(), 2u);

    // The rows run in order on one view, each starting from the state the row before it left, so
    // they cannot be reordered or run alone.
    const std::vector<Case> cases = {
        {"start again after the last loop", [&] { view->startAnimating(); }, 2, true},
        {"stop", [&] { view->stopAnimating(); }, 2, false},
        {"no auto play",
         [&] {
             view->setAutoPlayAnimatedImage(false);
             // Setting the image again returns the view to frame 0, and with auto play off it
             // stays there.
             view->setAnimatedImage(image);
         },
         0, false},
        {"start by hand", [&] { view->startAnimating(); }, 0, true},
        {"a still image ends the animation",
         [&] {
             view->setImage(UIImage::imageWithData(dataOf(pngOf(solidFrame(2, 2, 0xFFFFFFFFu)))));
         },
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        advance(0.35);
        // 0.35 s is three frames and a half: a playing view has come round
        // to the frame it showed.
        EXPECT_EQ(view->currentAnimatedImageIndex(), c.expectedIndex);
        EXPECT_EQ(view->isAnimating(), c.animating);
    }
    // Setting a still in the last row also dropped the animated image.
    EXPECT_FALSE(view->animatedImage());
}

}  // namespace
}  // namespace animatedimage_test

namespace animatedimage_test {
namespace {

TEST_F(AnimatedImageViewTest, PicturesOfTwoFramesOfAPlayingView) {
    window->setBackgroundColor(UIColor::whiteColor());
    // Leaves a 5 pt white border in the 50 pt window, with the 8×8 pixel frames enlarged to 40 pt.
    view->setFrame(CGRectMake(5, 5, 40, 40));
    window->addSubview(view);
    auto image = AnimatedImage::imageWithData(
        dataOf(animatedWebPOf({0xFFE03030u, 0xFF3060E0u}, 100, 0, 8, 8)));
    ASSERT_TRUE(image);
    view->setAnimatedImage(image);
    struct Shot {
        const char* file;
        double after;
        size_t index;
    };
    // The times add up: the first shot is taken at 0 s and the second at 0.1 s, just when frame 1
    // is due. The index is checked before each picture, so a file holds the frame it is named for.
    for (const Shot& s :
         {Shot{"animated_image_frame0.png", 0, 0}, Shot{"animated_image_frame1.png", 0.1, 1}}) {
        advance(s.after);
        EXPECT_EQ(view->currentAnimatedImageIndex(), s.index);
        ASSERT_TRUE(
            platform::render::snapshotPNG(window, platform::testing::testOutputPath(s.file)));
    }
}

}  // namespace
}  // namespace animatedimage_test
